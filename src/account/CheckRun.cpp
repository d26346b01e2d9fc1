// A checking tool's run as the checks see it.
#include "CheckRun.h"

#include "platform/Text.h"

ResultAge resultAge(const FileIdentity &before, const FileIdentity &after)
{
    // No result after the wait gives None, even if one existed before.
    if (!after.exists)
        return ResultAge::None;
    // A changed identity, or a file that did not exist before, counts as New.
    return after == before ? ResultAge::Earlier : ResultAge::New;
}

QStringList CheckRun::notes() const
{
    QStringList lines;
    const QString tool = toUi(toolName);
    // Both lines can appear together, the start failure first.
    if (start.failure)
        lines << QStringLiteral("%1 could not be started: %2").arg(tool, *start.failure);
    if (result == ResultAge::Earlier)
        lines << QStringLiteral("This result is from an earlier run (%1); %2 left no new one")
                     .arg(earlierResultTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), tool);
    return lines;
}
