// The integer rule: both forms must agree on every text.
#include "FuzzSupport.h"
#include "platform/IntegerRule.h"

#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = inputBytes(data, size);
    const std::optional<qint32> parsed = parseInteger(text);
    std::optional<qint32> thrown;
    refusalIsFine([&] { thrown = strToInt(text); });
    if (parsed != thrown)
        std::abort(); // the two forms of one rule disagree
    return 0;
}
