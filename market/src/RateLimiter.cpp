// Lets each API key through at most once per interval.
#include "RateLimiter.h"

namespace market {

bool RateLimiter::admit(const QString &key, qint64 nowMs)
{
    const auto it = lastAdmitted_.constFind(key);
    if (it != lastAdmitted_.cend() && nowMs - *it < minIntervalMs_)
        return false;
    lastAdmitted_.insert(key, nowMs);
    return true;
}

} // namespace market
