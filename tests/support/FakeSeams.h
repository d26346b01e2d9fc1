// The seams every window test fakes alike (clock, sleeping, file attributes, dialogs, help page); a rig
// adds its folders and the process seams of its choice, and builds the program's Services from them.
#pragma once

#include "Fakes.h"
#include "platform/Services.h"

#include <QLatin1Char>
#include <QTemporaryDir>

struct FakeSeams
{
    FakeClock clock;
    RecordingSleeper sleeper;
    RecordingAttributes attributes;
    FakeDialogs dialogs;
    RecordingPageOpener pages;

    Services servicesWith(const Directories &dirs, ProcessLauncher &launcher, ProcessList &processes)
    {
        return {dirs, clock, sleeper, attributes, launcher, processes, dialogs, pages};
    }
};

// One temporary folder as both the program and the working directory.
inline Directories sameFolder(const QTemporaryDir &dir)
{
    return {dir.path() + QLatin1Char('/'), dir.path() + QLatin1Char('/')};
}
