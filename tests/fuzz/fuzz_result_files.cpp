// The companion tools' result files as the program reads them back: shown in a pane and judged by the
// account checks. The amounts from config.txt are judged the same way, so the input is tried as one too.
#include "FuzzSupport.h"
#include "account/AccountChecks.h"
#include "platform/ui/PaneText.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = inputBytes(data, size);
    refusalIsFine([&] { (void)paneDisplayText(bytes); });
    refusalIsFine([&] { (void)summaryPasses(bytes); });
    refusalIsFine([&] { (void)judgePortfolios("2345", bytes, "25", "500"); });
    refusalIsFine([&] { (void)judgeAmount(bytes); });
    return 0;
}
