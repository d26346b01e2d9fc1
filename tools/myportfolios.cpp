// Myportfolios.exe: the account's portfolios, number and name a line, in Myportfolios.txt beside the program.
#include "common/ServiceAnswers.h"
#include "common/ToolRun.h"

int main(int argc, char **argv)
{
    return runCompanionTool(argc, argv, kPortfoliosTool, [](ToolContext &context) {
        context.lines << portfolioLines(context.client.get(context.accountPath("portfolios")));
    });
}
