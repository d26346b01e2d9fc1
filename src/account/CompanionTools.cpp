// The contract with the four companion tools: their names, their arguments and the result file each leaves.
#include "CompanionTools.h"

QStringList toolArguments()
{
    return {QString::fromLatin1(kToolParameter1), QString::fromLatin1(kToolParameter2)};
}

QString CompanionTool::resultPath(const Directories &dirs) const
{
    const QString file = QString::fromLatin1(resultFile);
    return resultPlace == ResultPlace::WorkingDirectory ? dirs.workingFile(file) : dirs.programFile(file);
}
