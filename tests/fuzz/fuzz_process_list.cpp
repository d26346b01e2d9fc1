// The /proc reader: one process entry of a /proc of our own making, whatever its files hold, asked
// whether a program of a given name runs.
//
// Input layout: the program name on line 1; the exe link's target on line 2 (empty: exe is a plain
// file, as for a process we may not look into); then the cmdline bytes up to a line "===", the stat
// bytes after it.
#include "FuzzSupport.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <unistd.h>

namespace {

const QByteArray kSeparator = "\n===\n";
QTemporaryDir *scratch = nullptr; // one folder for the whole run

QByteArray takeLine(QByteArray &rest)
{
    const qsizetype end = rest.indexOf('\n');
    const QByteArray line = end < 0 ? rest : rest.left(end);
    rest = end < 0 ? QByteArray() : rest.mid(end + 1);
    return line;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    scratch = new QTemporaryDir; // kept until exit
    if (!scratch->isValid() || !QDir(scratch->path()).mkpath(QStringLiteral("4242")) ||
        !QDir(scratch->path()).mkpath(QStringLiteral("self")))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = inputBytes(data, size);
    const QByteArray name = takeLine(rest);
    QByteArray target = takeLine(rest);
    target.replace('\0', '_'); // a link's target cannot hold one
    const qsizetype split = rest.indexOf(kSeparator);
    const QByteArray cmdline = split < 0 ? rest : rest.left(split);
    const QByteArray stat = split < 0 ? QByteArray() : rest.mid(split + kSeparator.size());

    const QString entry = scratch->filePath(QStringLiteral("4242/"));
    const QByteArray exe = QFile::encodeName(entry + QStringLiteral("exe"));
    ::unlink(exe.constData());
    if (target.isEmpty() || target.size() >= 4096)
        writeFile(entry + QStringLiteral("exe"), {});
    else if (::symlink(target.constData(), exe.constData()) != 0)
        std::abort();
    writeFile(entry + QStringLiteral("cmdline"), cmdline);
    writeFile(entry + QStringLiteral("stat"), stat);

    (void)ProcProcessList(QFile::encodeName(scratch->path())).isRunning(name);
    (void)sameProgramName(name, lastPathComponent(target));
    (void)commNamesScript(name, cmdline);
    return 0;
}
