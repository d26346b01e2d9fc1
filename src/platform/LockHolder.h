// Which process holds an flock(2) on a file, found in /proc without ever trying the lock.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

struct LockHolder
{
    qint64 pid = 0;
    QDateTime started; // local time; invalid when /proc no longer tells
};

// The holder of an flock on the plain file at path (a link is not followed), from the file's device and
// inode in <procRoot>/locks. Nothing when the file is not there or nobody holds a lock on it. Trying the
// lock instead, even for a moment, could make a buyer that starts in that moment end at once.
std::optional<LockHolder> flockHolder(const QString &path, const QByteArray &procRoot = "/proc");

// The parts, for the tests: the pid of the holder of an flock on that device and inode in the text of
// /proc/locks (waiters and other kinds of lock are passed over), and when a process started, from its
// <procRoot>/<pid>/stat and the boot time in <procRoot>/stat.
std::optional<qint64> flockHolderPid(const QByteArray &procLocks, quint32 major, quint32 minor,
                                     quint64 inode);
std::optional<QDateTime> processStartTime(const QByteArray &procRoot, qint64 pid);
