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

void ToolRunner::RunCompanionTool(const QByteArray &toolName, bool waitForEnd)
{
    const QString path = dirs_.programFile(toUi(toolName));
    if (!fileExists(path))
        dialogs_.showInformation(toUi(toolName) + QStringLiteral(" does not exist"));
    // Tested again: the user may have put the tool in place while the message was open.
    if (fileExists(path))
        launcher_.startDetached(path, toolArguments(), dirs_.working);
    if (!waitForEnd)
        return;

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
}

bool ToolRunner::IsProgramRunning(const QByteArray &programName) const
{
    return processes_.isRunning(programName);
}
