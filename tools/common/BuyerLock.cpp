// Taking a buyers' lock, with or without waiting for it.
#include "BuyerLock.h"

#include "platform/AppError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>

BuyerLock::BuyerLock(const QString &path) : path_(path), fd_(openBuyerLockFile(path)) {}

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
            throw AppError(
                QStringLiteral("Cannot use the buyers' lock file %1: %2")
                    .arg(QDir::toNativeSeparators(path_), QString::fromLocal8Bit(std::strerror(errno))));
        if (waited.elapsed() >= waitMs)
            return false;
        QThread::msleep(
            static_cast<unsigned long>(qMin<qint64>(kBuyerLockPollMs, waitMs - waited.elapsed())));
    }
}
