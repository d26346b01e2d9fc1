// The shipped main of every companion tool: the tool's own program, with no seams.
#include "common/ToolRun.h"

int main(int argc, char **argv)
{
    return runCompanionTool(argc, argv, kToolProgram.tool, kToolProgram.work, kToolProgram.locking);
}
