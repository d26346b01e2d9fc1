// Who holds a buyer's lock, from a /proc of our own making: the lines of /proc/locks, the holder's stat
// and the boot time in /proc/stat, whatever they hold.
//
// Input layout: the text of locks up to a line "===", the holder's stat up to the next such line, the
// system's stat after it. "@FILE" in locks stands for the lock file's device and inode as the kernel
// writes them; the holder's entry is /proc/4242.
#include "FuzzSupport.h"
#include "platform/LockHolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

const QByteArray kSeparator = "\n===\n";
constexpr qint64 kLatestMsecs = 253402300799999; // the end of year 9999 UTC
QTemporaryDir *scratch = nullptr;                // one folder for the whole run
QString lockFile;
QByteArray lockFileId; // "fe:00:5310849"
struct stat lockInfo;

QByteArray takePart(QByteArray &rest)
{
    const qsizetype end = rest.indexOf(kSeparator);
    const QByteArray part = end < 0 ? rest : rest.left(end);
    rest = end < 0 ? QByteArray() : rest.mid(end + kSeparator.size());
    return part;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// A start time is a time a process could have started at, or none.
void checkStarted(const std::optional<QDateTime> &started)
{
    if (started && (!started->isValid() || started->toMSecsSinceEpoch() < 0 ||
                    started->toMSecsSinceEpoch() > kLatestMsecs))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    scratch = new QTemporaryDir; // kept until exit
    if (!scratch->isValid() || !QDir(scratch->path()).mkpath(QStringLiteral("proc/4242")))
        std::abort();
    lockFile = scratch->filePath(QStringLiteral("Buyer.lock"));
    writeFile(lockFile, {});
    if (::lstat(QFile::encodeName(lockFile).constData(), &lockInfo) != 0)
        std::abort();
    lockFileId = QByteArray::number(::major(lockInfo.st_dev), 16).rightJustified(2, '0') + ':' +
                 QByteArray::number(::minor(lockInfo.st_dev), 16).rightJustified(2, '0') + ':' +
                 QByteArray::number(quint64(lockInfo.st_ino));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = inputBytes(data, size);
    QByteArray locks = takePart(rest);
    const QByteArray processStat = takePart(rest);
    const QByteArray systemStat = rest;
    locks.replace("@FILE", lockFileId);

    const QString proc = scratch->filePath(QStringLiteral("proc"));
    writeFile(proc + QStringLiteral("/locks"), locks);
    writeFile(proc + QStringLiteral("/4242/stat"), processStat);
    writeFile(proc + QStringLiteral("/stat"), systemStat);

    (void)flockHolderPid(locks, 0xfe, 0, 5310849);
    if (const std::optional<qint64> pid = flockHolderPid(locks, ::major(lockInfo.st_dev),
                                                         ::minor(lockInfo.st_dev), quint64(lockInfo.st_ino));
        pid && *pid <= 0)
        std::abort(); // no process of ours
    const QByteArray root = QFile::encodeName(proc);
    checkStarted(processStartTime(root, 4242));
    if (const std::optional<LockHolder> holder = flockHolder(lockFile, root)) {
        if (holder->pid <= 0)
            std::abort();
        checkStarted(holder->started.isValid() ? std::optional<QDateTime>(holder->started) : std::nullopt);
    }
    return 0;
}
