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

} // namespace market
