// The once-a-second reporting rule of the clock.
#include "SecondReporter.h"

SecondReporter::SecondReporter(const QDateTime &start) : lastSecond_(secondOf(start)) {}

qint64 SecondReporter::secondOf(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    // Floors instead of truncating for instants before the epoch: -1 ms gives (-1 - 999) / 1000 =
    // -1, not 0, so that second does not merge with second 0.
    return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

std::optional<QDateTime> SecondReporter::take(const QDateTime &now)
{
    const qint64 second = secondOf(now);
    if (second == lastSecond_)
        return std::nullopt;
    // Last 100, now 70: a 30-second step back stays silent; now 30 (70 back) is reported and
    // becomes the last.
    if (second < lastSecond_ && lastSecond_ - second <= kClockStepBackToleranceSecs)
        return std::nullopt;
    lastSecond_ = second;
    return now.addMSecs(-now.time().msec());
}

int SecondReporter::msecsToNextSecond(const QDateTime &now)
{
    return 1000 - now.time().msec();
}
