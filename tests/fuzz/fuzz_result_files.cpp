// The companion tools' result files as the program reads them back: shown in a pane and judged by the
// account checks. The amounts from config.txt are judged the same way, so the input is tried as one too,
// and the money reading must agree with the settings files' integer rule wherever no hexadecimal prefix
// could be read.
#include "FuzzSupport.h"
#include "account/AccountChecks.h"
#include "account/MoneyAmount.h"
#include "platform/IntegerRule.h"
#include "platform/ui/PaneText.h"

#include <cstdlib>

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
    refusalIsFine([&] { (void)judgePortfolios("2345", bytes, true, bytes, "500"); });
    refusalIsFine([&] { (void)judgeAmount(bytes); });
    const MoneyAmount money = readMoneyAmount(bytes);
    const std::optional<qint32> integer = parseInteger(bytes);
    const bool hexPossible = bytes.contains('$') || bytes.contains('x') || bytes.contains('X');
    if (money.reading == MoneyReading::Read ? integer != money.value : integer && !hexPossible)
        std::abort();
    return 0;
}
