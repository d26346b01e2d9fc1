// Writing and reading LC_Config.cfg.
#include "TriggerSchedule.h"

#include "platform/IntegerRule.h"
#include "platform/TextFile.h"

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

QList<QByteArray> readTriggerFileLines(const Directories &dirs)
{
    QList<QByteArray> lines =
        splitAnyLineEnds(readWholeFile(dirs.programFile(kTriggerFileName), FileErrors::Stream));
    lines.resize(kTimeFieldCount);
    return lines;
}

bool triggerFileExists(const Directories &dirs)
{
    return fileExists(dirs.programFile(kTriggerFileName));
}

int triggerFieldValue(int field, const QByteArray &line)
{
    return clampField(field, strToInt(line));
}
