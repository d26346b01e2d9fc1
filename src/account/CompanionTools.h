// The contract with the four companion tools: their names, their arguments and the result file each leaves.
#pragma once

#include "platform/Directories.h"

#include <QByteArray>
#include <QStringList>

// Every tool is started with exactly these two arguments and nothing else.
inline constexpr char kToolParameter1[] = "param1";
inline constexpr char kToolParameter2[] = "param2";
QStringList toolArguments();

enum class ResultPlace { ProgramDirectory, WorkingDirectory };

struct CompanionTool
{
    const char *name;       // program file in the program directory; also its name in the process list
    const char *resultFile; // written afresh by every run; the program never deletes it
    ResultPlace resultPlace;
    bool waitedFor; // the checks wait for their tool; the real buyer runs on unwatched

    QByteArray toolName() const { return QByteArray(name); }
    QString resultPath(const Directories &dirs) const;
};

inline constexpr CompanionTool kSummaryTool{"Mysummary.exe", "Mysummary.txt", ResultPlace::ProgramDirectory,
                                            true};
inline constexpr CompanionTool kPortfoliosTool{"Myportfolios.exe", "Myportfolios.txt",
                                               ResultPlace::ProgramDirectory, true};
// The test buy's result is read by bare name, so from the working directory the tools inherit.
inline constexpr CompanionTool kTestBuyTool{"Mytestbuy.exe", "LoansBought.txt", ResultPlace::WorkingDirectory,
                                            true};
inline constexpr CompanionTool kRealBuyTool{"Myrealbuy.exe", "LoansBought.txt", ResultPlace::ProgramDirectory,
                                            false};
