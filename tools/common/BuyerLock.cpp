// Taking a buyers' lock, with or without waiting for it.
#include "BuyerLock.h"

#include "platform/AppError.h"
#include "platform/FileSystem.h"
#include "platform/LockFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <cerrno>

BuyerLock::BuyerLock(const QString &path) : path_(path), fd_(openBuyerLockFile(path)) {}

BuyerLock::~BuyerLock()
{
    if (fd_ >= 0)
        closeLockFile(fd_); // lets go of the lock
}

// A return of 0 means the lock is taken, `EWOULDBLOCK` means another holder has it, and any other
// error throws. With waitMs 250, tries come at about 0, 100, 200 and 250 ms (the last sleep is cut
// to 50), then it gives false.
bool BuyerLock::take(int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (true) {
        const int err = tryLockExclusive(fd_);
        if (err == 0)
            return true;
        if (err != EWOULDBLOCK)
            throw AppError(QStringLiteral("Cannot use the buyers' lock file %1: %2")
                               .arg(QDir::toNativeSeparators(path_), systemErrorText(err)));
        if (waited.elapsed() >= waitMs)
            return false;
        QThread::msleep(
            static_cast<unsigned long>(qMin<qint64>(kBuyerLockPollMs, waitMs - waited.elapsed())));
    }
}
