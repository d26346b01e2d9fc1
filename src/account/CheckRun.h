// A checking tool's run as the checks see it: whether the tool started, and whether its result is new.
#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <optional>

// What became of starting a tool.
struct ToolStart
{
    bool missing = false;           // no file of that name; the user has been told
    std::optional<QString> failure; // the system's reason when the file could not be started
    qint64 pid = 0;                 // the process started, when known
    bool child = false;             // a child of ours, whose end must be watched (ProcessEndWatch reaps it)

    bool started() const { return !missing && !failure; }
};

// A result file that this run did not write is an earlier run's, whatever it says.
enum class ResultAge { None, New, Earlier };

// Compares the result file's identity before the tool was started with the one after the wait.
ResultAge resultAge(const FileIdentity &before, const FileIdentity &after);

struct CheckRun
{
    QByteArray toolName;
    ToolStart start;
    ResultAge result = ResultAge::None;
    QDateTime earlierResultTime; // when the earlier result was written

    bool resultIsNew() const { return result == ResultAge::New; }

    // The lines shown below the result: why the tool did not start, and that the result is old.
    QStringList notes() const;
};
