// Keeps the two buyers of one program directory from running at the same time: an flock(2) on a file of
// ours, so the kernel lets go of it when the holder ends, however it ends.
#pragma once

#include <QString>

inline const QString kBuyerLockFile = QStringLiteral("Buyer.lock");
constexpr int kBuyerLockPollMs = 100;

class BuyerLock
{
public:
    // Opens (or creates) the lock file in the directory; a file that cannot be used throws an AppError.
    explicit BuyerLock(const QString &directory);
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
