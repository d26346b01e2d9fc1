// The program directory (beside the executable) and the working directory, both ending in '/'.
#pragma once

#include <QString>

struct Directories
{
    QString program; // companion tools, Filter.txt, LC_Config.cfg, LcLastFilter.cfg, result files
    QString working; // config.txt and the test buy's LoansBought.txt, by bare name; tools inherit it

    QString programFile(const QString &name) const { return program + name; }
    QString workingFile(const QString &name) const { return working + name; }

    // The executable's directory and the process's current directory.
    static Directories ofProcess();
    static QString withSeparator(QString dir);
};
