// config.txt's line reader on arbitrary bytes.
#include "FuzzSupport.h"
#include "account/AccountSettings.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    refusalIsFine([&] { (void)parseAccountSettings(inputBytes(data, size)); });
    return 0;
}
