// What a test build of a tool may change: the clock the tools read and a pause at a named step of the
// real buyer. The shipped tools pass none, so nothing outside the program can move their clock.
#pragma once

#include "platform/Seams.h"

#include <functional>

struct ToolSeams
{
    const WallClock *clock = nullptr;                  // null: the system's
    std::function<void(const char *step)> reachedStep; // empty: nothing happens at a step
};
