// Starts a companion tool from the program directory and, for the checks, waits for it by the process list.
#pragma once

#include "CheckRun.h"
#include "CompanionTools.h"

#include "platform/Directories.h"
#include "platform/Seams.h"

#include <QByteArray>
#include <functional>

constexpr int kToolWaitPause = 2000; // ms between process-list tests
constexpr int kToolWaitTests = 31;   // so a wait never lasts more than 62 s

class ToolRunner
{
public:
    ToolRunner(const Directories &dirs, ProcessLauncher &launcher, ProcessList &processes, Sleeper &sleeper,
               UserDialogs &dialogs);

    // Tells whether the tool was missing or could not be started; the wait runs all the same.
    ToolStart RunCompanionTool(const QByteArray &toolName, bool waitForEnd);

    // A checking tool's run with its wait, and whether the result file it leaves is new: its identity
    // is noted before the start and compared after the wait.
    CheckRun runCheck(const CompanionTool &tool);

    bool IsProgramRunning(const QByteArray &programName) const;

    // Called before the wait and after every pause with the milliseconds waited so far, so that the
    // window can show what it waits for.
    std::function<void(const QByteArray &toolName, int waitedMs)> onWaitProgress;

private:
    Directories dirs_;
    ProcessLauncher &launcher_;
    ProcessList &processes_;
    Sleeper &sleeper_;
    UserDialogs &dialogs_;
};
