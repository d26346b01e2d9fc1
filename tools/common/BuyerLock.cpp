// The buyers' lock file: opened close-on-exec, so no tool started later inherits the lock.
#include "BuyerLock.h"

#include "platform/AppError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void unusable(const QString &path, int err)
{
    throw AppError(QStringLiteral("Cannot use the buyers' lock file %1: %2")
                       .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(err))));
}

} // namespace

BuyerLock::BuyerLock(const QString &directory) : path_(QDir(directory).filePath(kBuyerLockFile))
{
    const QByteArray name = QFile::encodeName(path_);
    // Without blocking and without following a link: a FIFO or a link of that name is refused below.
    do {
        fd_ =
            ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        unusable(path_, errno);
    struct stat info; // filled by fstat
    if (::fstat(fd_, &info) != 0) {
        const int err = errno;
        ::close(fd_);
        unusable(path_, err);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw AppError(QStringLiteral("Cannot use the buyers' lock file %1: it is not a plain file")
                           .arg(QDir::toNativeSeparators(path_)));
    }
}

BuyerLock::~BuyerLock()
{
    if (fd_ >= 0)
        ::close(fd_); // lets go of the lock
}

bool BuyerLock::take(int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (true) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            unusable(path_, errno);
        if (waited.elapsed() >= waitMs)
            return false;
        QThread::msleep(
            static_cast<unsigned long>(qMin<qint64>(kBuyerLockPollMs, waitMs - waited.elapsed())));
    }
}
