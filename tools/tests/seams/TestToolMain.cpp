// The main of the tools' test builds: the same program as the shipped tool, with two seams a test sets
// through the environment. Only the test builds (build/test-tools) hold this file.
//   QUORVANE_TOOL_TIME_OFFSET=<seconds>  the tools' clock runs that far ahead, to run "ten minutes later"
//   QUORVANE_BUYER_HOLD=<step>           the real buyer stops itself (SIGSTOP) at that step, so that a test
//                                        can kill it exactly there
//   QUORVANE_TOOL_LC_SPACING_MS=<ms>     Lending Club's requests this far apart, not a second
//   QUORVANE_TOOL_LC_PATIENCE_MS=<ms>    how long the real buyer waits for a passing Lending Club loan
//   QUORVANE_TOOL_LOCK_WAIT_MS=<ms>      how long the test buyer waits for a running buyer
#include "common/ToolRun.h"

#include <QDateTime>
#include <algorithm>
#include <csignal>
#include <optional>

namespace {

std::optional<qint64> millisecondsFrom(const char *name)
{
    bool ok = false;
    const qint64 ms = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && ms >= 0 ? std::optional<qint64>(ms) : std::nullopt;
}

class OffsetClock final : public WallClock
{
public:
    explicit OffsetClock(qint64 seconds) : seconds_(seconds) {}
    QDateTime now() const override { return QDateTime::currentDateTime().addSecs(seconds_); }

private:
    qint64 seconds_;
};

} // namespace

int main(int argc, char **argv)
{
    const OffsetClock clock(qEnvironmentVariableIntValue("QUORVANE_TOOL_TIME_OFFSET"));
    const QByteArray hold = qgetenv("QUORVANE_BUYER_HOLD");
    ToolSeams seams;
    seams.clock = &clock;
    if (!hold.isEmpty()) {
        seams.reachedStep = [hold](const char *step) {
            if (hold == step)
                std::raise(SIGSTOP);
        };
    }
    seams.lendingClubSpacingMs = millisecondsFrom("QUORVANE_TOOL_LC_SPACING_MS");
    if (const std::optional<qint64> patience = millisecondsFrom("QUORVANE_TOOL_LC_PATIENCE_MS"))
        seams.lendingClubListingPatienceMs = int(std::min<qint64>(*patience, 600000));
    if (const std::optional<qint64> lockWait = millisecondsFrom("QUORVANE_TOOL_LOCK_WAIT_MS"))
        seams.testBuyerLockWaitMs = int(std::min<qint64>(*lockWait, 600000));
    return runCompanionTool(argc, argv, kToolProgram.tool, kToolProgram.work, kToolProgram.locking, seams);
}
