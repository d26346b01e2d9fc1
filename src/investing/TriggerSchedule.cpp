// Writing and reading LC_Config.cfg.
#include "TriggerSchedule.h"

#include "platform/IntegerRule.h"
#include "platform/TextFile.h"

// Writes the values in array order, field 1 first, without clamping; {9, 0, 20, ...} gives the
// lines "9", "0", "20" and so on, which writeTriggerFile then joins with CR LF.
QList<QByteArray> triggerFileLines(const TriggerValues &values)
{
    QList<QByteArray> lines;
    lines.reserve(kTimeFieldCount);
    for (const int value : values)
        lines.append(QByteArray::number(value));
    return lines;
}

void writeTriggerFile(const Directories &dirs, const QList<QByteArray> &lines)
{
    writeFileAtomic(dirs.programFile(kTriggerFileName), joinCrLf(lines), FileErrors::Stream);
}

QList<QByteArray> parseTriggerFile(const QByteArray &data)
{
    QList<QByteArray> lines = splitAnyLineEnds(data);
    // Always twelve lines: a file of five lines gets seven empty ones appended, and a thirteenth
    // line and any after it are dropped.
    lines.resize(kTimeFieldCount);
    return lines;
}

QList<QByteArray> readTriggerFileLines(const Directories &dirs)
{
    return parseTriggerFile(readWholeFile(dirs.programFile(kTriggerFileName), FileErrors::Stream));
}

bool triggerFileExists(const Directories &dirs)
{
    return fileExists(dirs.programFile(kTriggerFileName));
}

int triggerFieldValue(int field, const QByteArray &line)
{
    // The text is checked as an integer first, then clamped: an hour line of "0" gives 1, and a
    // minute line of "75" gives 59.
    return clampField(field, strToInt(line));
}
