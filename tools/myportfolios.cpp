// Myportfolios.exe: the account's portfolios, number and name a line, in Myportfolios.txt beside the program.
#include "common/ToolRun.h"

const ToolProgram kToolProgram{
    kPortfoliosTool, [](ToolContext &context) { context.lines << context.market.portfolioLines(); }};
