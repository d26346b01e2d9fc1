// Mysummary.exe: the account summary, one field a line, in Mysummary.txt beside the program.
#include "common/ToolRun.h"

const ToolProgram kToolProgram{kSummaryTool,
                               [](ToolContext &context) { context.lines << context.market.summaryLines(); }};
