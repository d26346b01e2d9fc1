// A lock file's descriptor and the flock(2) taken on it.
#pragma once

#include <QString>

struct LockFileOpen
{
    enum class Failure { None, Link, NotRegular, Open };
    int fd = -1; // None: the open descriptor, for tryLockExclusive and closeLockFile
    Failure failure = Failure::None;
    int error = 0; // Open: the errno
};

// Opens (or creates, 0600) a lock file: never through a link, without waiting on a FIFO, and closed on
// exec so that no program started later inherits the lock. Anything but a plain file is refused.
LockFileOpen openLockFile(const QString &path);

// One try at an exclusive flock, without waiting. Taken: 0; held by another: EWOULDBLOCK; else the errno.
int tryLockExclusive(int fd);

// Closing the descriptor lets go of its lock.
void closeLockFile(int fd);
