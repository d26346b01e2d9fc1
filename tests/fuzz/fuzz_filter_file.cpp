// The .flt loader on arbitrary bytes, into a grid of the program's starting shape.
#include "FuzzSupport.h"
#include "filter/FilterFile.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    GridCells cells;
    refusalIsFine([&] { readFilterFile(inputBytes(data, size), cells); });
    // Whatever was read must write out again: the program saves what it loaded.
    (void)filterFileBytes(cells);
    return 0;
}
