// Keeps two buyers from running at the same time: an flock(2) on a lock file, so the kernel lets go of it
// when the holder ends, however it ends. The buyers take two: their program directory's Buyer.lock and
// their account's lock (see account/BuyerLocks.h).
#pragma once

#include "account/BuyerLocks.h"

#include <QString>

constexpr int kBuyerLockPollMs = 100;

class BuyerLock
{
public:
    // Opens (or creates) the lock file; a file that cannot be used throws an AppError.
    explicit BuyerLock(const QString &path);
    ~BuyerLock();
    BuyerLock(const BuyerLock &) = delete;
    BuyerLock &operator=(const BuyerLock &) = delete;

    // Tries to take the lock, asking again every kBuyerLockPollMs until waitMs have passed (0: once).
    // True when this process holds it; it is held until this object goes.
    bool take(int waitMs);

    const QString &path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
};
