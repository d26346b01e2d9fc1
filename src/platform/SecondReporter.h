// The clock's reporting rule: each second of the wall clock is reported once, at the first reading
// that falls into it; seconds in which nobody read the clock are never reported.
#pragma once

#include <QDateTime>
#include <QTime>
#include <optional>

// A clock stepped back by up to this much (a time-service correction) repeats seconds that were
// reported already; they are not reported again, so no trigger second can fire twice. A larger
// step back is taken as a new setting of the clock, which the report follows at once.
constexpr qint64 kClockStepBackToleranceSecs = 60;

class SecondReporter
{
public:
    // The second of start counts as reported: the first report comes at the next second.
    explicit SecondReporter(const QDateTime &start);

    // The local date and time to report for the reading now (milliseconds dropped), or nothing when
    // now's second was reported already. The date travels with the time: in the hour that the end of
    // daylight time repeats, the same date and time of day are reported twice, an hour apart.
    std::optional<QDateTime> take(const QDateTime &now);

    // Milliseconds from now until the next second starts (1 .. 1000).
    static int msecsToNextSecond(const QDateTime &now);

private:
    static qint64 secondOf(const QDateTime &time);
    qint64
        lastSecond_; // seconds since the epoch: ordering by instant, so a change of daylight time is no step
};
