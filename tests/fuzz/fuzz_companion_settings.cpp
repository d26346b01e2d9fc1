// Companion.cfg: the service root the tools send the API key to.
#include "FuzzSupport.h"
#include "common/ToolRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Where the file goes when the tools can only read it by path; removed again when the fuzzer exits.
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
#ifdef QUORVANE_HAVE_COMPANION_PARSER
    refusalIsFine([&] { (void)parseCompanionSettings(inputBytes(data, size)); });
#else
    const QString dir = Directories::withSeparator(programDir().path());
    const Directories dirs{dir, dir};
    QFile file(dirs.programFile(kCompanionSettingsFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();
    refusalIsFine([&] { (void)serviceBase(dirs); });
#endif
    return 0;
}
