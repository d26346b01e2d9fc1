// Myportfolios.exe: the account's portfolios, number and name a line, in Myportfolios.txt beside the program.
#include "common/ToolRun.h"

int main(int argc, char **argv)
{
    return runCompanionTool(argc, argv, kPortfoliosTool,
                            [](ToolContext &context) { context.lines << context.market.portfolioLines(); });
}
