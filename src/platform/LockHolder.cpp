// Reading /proc/locks and a process's start time.
#include "LockHolder.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr qint64 kLatestSeconds = 253402300799; // 9999-12-31 23:59:59 UTC: a later start is no time at all

// /proc files report a size of 0, so they are read until their end.
std::optional<QByteArray> readProcText(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    QByteArray text;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(buffer, got);
    }
    ::close(fd);
    return text;
}

// "fe:00:10953356": major and minor in hex, the inode in decimal, as the kernel prints them.
bool sameFile(const QByteArray &token, quint32 major, quint32 minor, quint64 inode)
{
    const QList<QByteArray> parts = token.split(':');
    if (parts.size() != 3)
        return false;
    bool majorOk = false;
    bool minorOk = false;
    bool inodeOk = false;
    const quint32 tokenMajor = parts.at(0).toUInt(&majorOk, 16);
    const quint32 tokenMinor = parts.at(1).toUInt(&minorOk, 16);
    const quint64 tokenInode = parts.at(2).toULongLong(&inodeOk, 10);
    return majorOk && minorOk && inodeOk && tokenMajor == major && tokenMinor == minor && tokenInode == inode;
}

} // namespace

std::optional<qint64> flockHolderPid(const QByteArray &procLocks, quint32 major, quint32 minor, quint64 inode)
{
    // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:10953356 0 EOF"; a process waiting for the lock is listed
    // as "1: -> FLOCK ..." below the holder.
    for (const QByteArray &line : procLocks.split('\n')) {
        const QList<QByteArray> tokens = line.simplified().split(' ');
        if (tokens.size() < 4 || tokens.at(1) != "FLOCK")
            continue;
        for (qsizetype i = 3; i < tokens.size(); ++i) {
            if (!sameFile(tokens.at(i), major, minor, inode))
                continue;
            bool ok = false;
            const qint64 pid = tokens.at(i - 1).toLongLong(&ok);
            // An flock of a process outside our pid namespace shows no pid we could name.
            if (ok && pid > 0)
                return pid;
            break;
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> processStartTime(const QByteArray &procRoot, qint64 pid)
{
    const std::optional<QByteArray> stat = readProcText(procRoot + '/' + QByteArray::number(pid) + "/stat");
    const std::optional<QByteArray> system = readProcText(procRoot + "/stat");
    if (!stat || !system)
        return std::nullopt;
    // "pid (comm) S ppid ...": comm may hold blanks and ')', so fields are counted from the last ')'.
    // The start time is field 22 of the whole line, the 20th after comm, in clock ticks since boot.
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat->mid(close + 1).simplified().split(' ');
    constexpr qsizetype kStartTimeAfterComm = 19;
    if (fields.size() <= kStartTimeAfterComm)
        return std::nullopt;
    bool ticksOk = false;
    const quint64 ticks = fields.at(kStartTimeAfterComm).toULongLong(&ticksOk);

    std::optional<qint64> bootTime;
    for (const QByteArray &line : system->split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                bootTime = seconds;
        }
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!ticksOk || !bootTime || ticksPerSecond <= 0)
        return std::nullopt;
    // Refused before they could overflow the milliseconds.
    const quint64 perSecond = quint64(ticksPerSecond);
    if (*bootTime < 0 || *bootTime > kLatestSeconds ||
        ticks / perSecond > quint64(kLatestSeconds - *bootTime))
        return std::nullopt;
    const qint64 seconds = *bootTime + qint64(ticks / perSecond);
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + qint64(ticks % perSecond * 1000 / perSecond));
}

std::optional<LockHolder> flockHolder(const QString &path, const QByteArray &procRoot)
{
    struct stat info; // filled by lstat
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const std::optional<QByteArray> locks = readProcText(procRoot + "/locks");
    if (!locks)
        return std::nullopt;
    const std::optional<qint64> pid =
        flockHolderPid(*locks, ::major(info.st_dev), ::minor(info.st_dev), quint64(info.st_ino));
    if (!pid)
        return std::nullopt;
    LockHolder holder;
    holder.pid = *pid;
    holder.started = processStartTime(procRoot, *pid).value_or(QDateTime());
    return holder;
}
