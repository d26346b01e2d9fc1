// Companion.cfg: the service root the tools send the API key to.
#include "FuzzSupport.h"
#include "common/ToolRun.h"

#ifndef QUORVANE_HAVE_COMPANION_PARSER
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Without a reader of the file's bytes the tools read it by path, so each input is written there
// first; the directory goes again when the fuzzer exits.
const QTemporaryDir &programDir()
{
    static const QTemporaryDir dir;
    return dir;
}

} // namespace
#endif

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
#ifndef QUORVANE_HAVE_COMPANION_PARSER
    if (!programDir().isValid())
        std::abort();
#endif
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
