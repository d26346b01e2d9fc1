// Companion.cfg: the service and root the tools send their secrets to.
#include "FuzzSupport.h"
#include "common/ToolRun.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = inputBytes(data, size);
    refusalIsFine([&] { (void)parseCompanionSettings(bytes); });
    refusalIsFine([&] {
        const CompanionService service = parseCompanionService(bytes);
        // Whatever the file says, Prosper's secrets never go to a host in the clear.
        if (service.base.scheme() == QLatin1String("http") && !isLoopbackHost(service.base))
            __builtin_trap();
    });
    return 0;
}
