// LcLastFilter.cfg's content turned into the caption text.
#include "FuzzSupport.h"
#include "filter/FilterDocument.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    refusalIsFine([&] { (void)lastFilterCaptionBytes(inputBytes(data, size)); });
    return 0;
}
