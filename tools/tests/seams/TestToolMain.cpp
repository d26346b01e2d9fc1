// The main of the tools' test builds: the same program as the shipped tool, with two seams a test sets
// through the environment. Only the test builds (build/test-tools) hold this file.
//   QUORVANE_TOOL_TIME_OFFSET=<seconds>  the tools' clock runs that far ahead, to run "ten minutes later"
//   QUORVANE_BUYER_HOLD=<step>           the real buyer stops itself (SIGSTOP) at that step, so that a test
//                                        can kill it exactly there
#include "common/ToolRun.h"

#include <QDateTime>
#include <csignal>

namespace {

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
    return runCompanionTool(argc, argv, kToolProgram.tool, kToolProgram.work, kToolProgram.locking, seams);
}
