// The program's seams, all fakes, in a temporary program and working folder: what a window test builds on.
#pragma once

#include "FakeSeams.h"
#include "account/ToolRunner.h"

#include <QDir>
#include <QTemporaryDir>

struct FakeRig : FakeSeams
{
    QTemporaryDir root;
    Directories dirs{root.path() + "/prog/", root.path() + "/work/"};
    RecordingLauncher launcher;
    FakeProcessList processes;
    Services services = servicesWith(dirs, launcher, processes);
    ToolRunner runner{dirs, launcher, processes, sleeper, dialogs};

    FakeRig()
    {
        QDir().mkpath(dirs.program);
        QDir().mkpath(dirs.working);
    }
};
