// LC_Config.cfg: the file is read by path, so each input is written to it in a private directory first,
// then every field is read as the investing window reads it.
#include "FuzzSupport.h"
#include "investing/TriggerSchedule.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Removed again when the fuzzer exits.
const QTemporaryDir &programDir()
{
    static const QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    if (!programDir().isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = Directories::withSeparator(programDir().path());
    const Directories dirs{dir, dir};
    QFile file(dirs.programFile(kTriggerFileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();

    refusalIsFine([&] {
        const QList<QByteArray> lines = readTriggerFileLines(dirs);
        for (int field = 1; field <= kTimeFieldCount && field <= lines.size(); ++field)
            refusalIsFine([&] { (void)triggerFieldValue(field, lines.at(field - 1)); });
    });
    return 0;
}
