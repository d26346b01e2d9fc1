// The start-and-wait sequence shared by the account checks and the buy step.
#include "ToolRunner.h"

#include "CompanionTools.h"

#include "platform/Text.h"
#include "platform/TextFile.h"

ToolRunner::ToolRunner(const Directories &dirs, ProcessLauncher &launcher, ProcessList &processes,
                       Sleeper &sleeper, UserDialogs &dialogs)
    : dirs_(dirs), launcher_(launcher), processes_(processes), sleeper_(sleeper), dialogs_(dialogs)
{
}

ToolStart ToolRunner::RunCompanionTool(const QByteArray &toolName, bool waitForEnd)
{
    ToolStart start;
    const QString path = dirs_.programFile(toUi(toolName));
    if (!fileExists(path))
        dialogs_.showInformation(toUi(toolName) + QStringLiteral(" does not exist"));
    // Tested again: the user may have put the tool in place while the message was open.
    if (fileExists(path)) {
        // A tool not waited for here is watched by its caller, who may then learn its exit code.
        const DetachedStart detached = waitForEnd
                                           ? launcher_.startDetached(path, toolArguments(), dirs_.working)
                                           : launcher_.startWatched(path, toolArguments(), dirs_.working);
        start.failure = detached.failure;
        start.pid = detached.pid;
        start.child = detached.child;
    } else
        start.missing = true;
    if (!waitForEnd)
        return start;

    int waited = 0;
    if (onWaitProgress)
        onWaitProgress(toolName, waited);
    for (int test = 0; test < kToolWaitTests; ++test) {
        sleeper_.sleep(kToolWaitPause);
        waited += kToolWaitPause;
        if (onWaitProgress)
            onWaitProgress(toolName, waited);
        if (!IsProgramRunning(toolName))
            break;
    }
    return start;
}

CheckRun ToolRunner::runCheck(const CompanionTool &tool)
{
    const QString result = tool.resultPath(dirs_);
    const FileIdentity before = fileIdentity(result);
    CheckRun run;
    run.toolName = tool.toolName();
    run.start = RunCompanionTool(run.toolName, true);
    const FileIdentity after = fileIdentity(result);
    run.result = resultAge(before, after);
    run.earlierResultTime = after.modified();
    return run;
}

bool ToolRunner::IsProgramRunning(const QByteArray &programName) const
{
    return processes_.isRunning(programName);
}
