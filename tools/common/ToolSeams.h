// What a test build of a tool may change: the clock the tools read, a pause at a named step of the
// real buyer, Lending Club's pace and the test buyer's wait for a running buyer. The shipped tools pass none,
// so nothing outside the program can move their clock.
#pragma once

#include "platform/Seams.h"

#include <QtGlobal>
#include <functional>
#include <optional>

struct ToolSeams
{
    const WallClock *clock = nullptr;                  // null: the system's
    std::function<void(const char *step)> reachedStep; // empty: nothing happens at a step
    // Lending Club's fixed pace, shortened for tests that are not about it (Prosper's comes from its
    // settings). Empty: one request a second, and thirty seconds of patience for a passing loan.
    std::optional<qint64> lendingClubSpacingMs;
    std::optional<int> lendingClubListingPatienceMs;
    std::optional<int> testBuyerLockWaitMs; // empty: forty seconds
};
