// LC_Config.cfg: the bytes through the file's parser, then every field as the investing window reads it.
#include "FuzzSupport.h"
#include "investing/TriggerSchedule.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    refusalIsFine([&] {
        const QList<QByteArray> lines =
            parseTriggerFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        for (int field = 1; field <= kTimeFieldCount && field <= lines.size(); ++field)
            refusalIsFine([&] { (void)triggerFieldValue(field, lines.at(field - 1)); });
    });
    return 0;
}
