// Mysummary.exe: the account summary, one field a line, in Mysummary.txt beside the program.
#include "common/ToolRun.h"

int main(int argc, char **argv)
{
    return runCompanionTool(argc, argv, kSummaryTool,
                            [](ToolContext &context) { context.lines << context.market.summaryLines(); });
}
