// Companion.cfg: the service root the tools send the API key to.
#include "FuzzSupport.h"
#include "common/ToolRun.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    refusalIsFine([&] { (void)parseCompanionSettings(inputBytes(data, size)); });
    return 0;
}
