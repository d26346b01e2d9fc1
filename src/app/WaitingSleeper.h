// The tool runner's pauses: the thread still blocks, but the waiting line counts up while it does.
#pragma once

#include "platform/Seams.h"

#include <QThread>
#include <functional>

class WaitingSleeper : public Sleeper
{
public:
    static constexpr int kSliceMs = 250;

    // Called after every slice with the milliseconds slept so far in this pause.
    std::function<void(int sleptMs)> onSlice;

    void sleep(int milliseconds) override
    {
        int slept = 0;
        while (slept < milliseconds) {
            const int slice = qMin(kSliceMs, milliseconds - slept);
            QThread::msleep(static_cast<unsigned long>(slice));
            slept += slice;
            if (onSlice)
                onSlice(slept);
        }
    }
};
