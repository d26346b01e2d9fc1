// OrderJournal.jsonl: every line the buyers, a power cut or an editor may have left, read back into orders.
#include "FuzzSupport.h"
#include "account/OrderJournal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    refusalIsFine([&] {
        for (const JournalEntry &entry : readOrderJournal(inputBytes(data, size)))
            (void)entry.settled();
    });
    return 0;
}
