// The service's daily release times of new loans, in US Pacific time.
#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <array>

namespace market {

constexpr std::array<int, 4> kReleaseHours{6, 10, 14, 18};

// America/Los_Angeles; a fixed UTC-8 when the system has no time zone data.
QTimeZone pacificZone();

// The first release time strictly after `after`.
QDateTime nextRelease(const QDateTime &after);

// Prosper lists new loans on weekdays at these hours, US Eastern time.
constexpr std::array<int, 2> kEasternReleaseHours{12, 18};

// America/New_York; a fixed UTC-5 when the system has no time zone data.
QTimeZone easternZone();

// The first Prosper release time (a weekday) strictly after `after`.
QDateTime nextEasternRelease(const QDateTime &after);

} // namespace market
