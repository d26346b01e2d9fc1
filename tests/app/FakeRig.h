// The program's seams, all fakes, in a temporary program and working folder: what a window test builds on.
#pragma once

#include "Fakes.h"
#include "account/ToolRunner.h"
#include "platform/Services.h"

#include <QDir>
#include <QTemporaryDir>

struct FakeRig
{
    QTemporaryDir root;
    Directories dirs{root.path() + "/prog/", root.path() + "/work/"};
    FakeClock clock;
    RecordingSleeper sleeper;
    RecordingAttributes attributes;
    RecordingLauncher launcher;
    FakeProcessList processes;
    FakeDialogs dialogs;
    RecordingPageOpener pages;
    Services services{dirs, clock, sleeper, attributes, launcher, processes, dialogs, pages};
    ToolRunner runner{dirs, launcher, processes, sleeper, dialogs};

    FakeRig()
    {
        QDir().mkpath(dirs.program);
        QDir().mkpath(dirs.working);
    }
};
