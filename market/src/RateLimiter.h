// Lets each API key through at most once per interval.
#pragma once

#include <QHash>
#include <QString>

namespace market {

constexpr int kDefaultMinIntervalMs = 1000;

class RateLimiter
{
public:
    explicit RateLimiter(int minIntervalMs = kDefaultMinIntervalMs) : minIntervalMs_(minIntervalMs) {}

    // True when `key` may be served at `nowMs` (a monotonic time); only requests let through start a new
    // interval, so a client that waits its interval after a refusal gets through.
    bool admit(const QString &key, qint64 nowMs);

private:
    int minIntervalMs_;
    QHash<QString, qint64> lastAdmitted_;
};

} // namespace market
