// The buyers' Filter.txt reader on arbitrary bytes.
#include "FuzzSupport.h"
#include "loanfilter/LoanFilter.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    refusalIsFine([&] {
        const LoanFilter filter = parseFilterText(inputBytes(data, size));
        // A filter that reads must also judge a loan.
        (void)loanPasses(filter, Loan{});
    });
    return 0;
}
