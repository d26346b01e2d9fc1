// The tools' wall clock: the system's, moved by QUORVANE_TOOL_TIME_OFFSET seconds when that is set, so
// that a test can run a buyer "ten minutes later" without waiting. Unset outside the tests.
#pragma once

#include "platform/Seams.h"

class ToolClock final : public WallClock
{
public:
    ToolClock() : offsetSeconds_(qEnvironmentVariableIntValue("QUORVANE_TOOL_TIME_OFFSET")) {}
    QDateTime now() const override { return QDateTime::currentDateTime().addSecs(offsetSeconds_); }

private:
    qint64 offsetSeconds_;
};
