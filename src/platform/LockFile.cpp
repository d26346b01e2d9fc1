// Lock files over open(2) and flock(2).
#include "LockFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

LockFileOpen openLockFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    // Without blocking and without following a link: a FIFO or a link of that name is refused below.
    do {
        fd =
            ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP)
        return {-1, LockFileOpen::Failure::Link, ELOOP};
    if (fd < 0)
        return {-1, LockFileOpen::Failure::Open, errno};
    struct stat info; // filled by fstat
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        return {-1, LockFileOpen::Failure::Open, err};
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return {-1, LockFileOpen::Failure::NotRegular, 0};
    }
    return {fd, LockFileOpen::Failure::None, 0};
}

int tryLockExclusive(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

void closeLockFile(int fd)
{
    ::close(fd);
}
