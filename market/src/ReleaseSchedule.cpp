// The service's daily release times of new loans, in US Pacific time.
#include "ReleaseSchedule.h"

namespace market {

QTimeZone pacificZone()
{
    static const QTimeZone zone = [] {
        QTimeZone z("America/Los_Angeles");
        return z.isValid() ? z : QTimeZone(-8 * 3600);
    }();
    return zone;
}

QDateTime nextRelease(const QDateTime &after)
{
    const QTimeZone zone = pacificZone();
    const QDate today = after.toTimeZone(zone).date();
    // Two days cover every case: the last release of today may have passed.
    for (int day = 0; day < 2; ++day) {
        for (int hour : kReleaseHours) {
            const QDateTime candidate(today.addDays(day), QTime(hour, 0), zone);
            if (candidate > after)
                return candidate.toUTC();
        }
    }
    return QDateTime(today.addDays(2), QTime(kReleaseHours.front(), 0), zone).toUTC();
}

QTimeZone easternZone()
{
    static const QTimeZone zone = [] {
        QTimeZone z("America/New_York");
        return z.isValid() ? z : QTimeZone(-5 * 3600);
    }();
    return zone;
}

QDateTime nextEasternRelease(const QDateTime &after)
{
    const QTimeZone zone = easternZone();
    const QDate today = after.toTimeZone(zone).date();
    // A Friday evening's next release is on Monday: four days cover every case.
    for (int day = 0; day < 5; ++day) {
        const QDate date = today.addDays(day);
        if (date.dayOfWeek() > 5)
            continue;
        for (int hour : kEasternReleaseHours) {
            const QDateTime candidate(date, QTime(hour, 0), zone);
            if (candidate > after)
                return candidate.toUTC();
        }
    }
    return {};
}

} // namespace market
