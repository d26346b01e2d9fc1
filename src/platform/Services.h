// Everything the windows reach outside the program through, handed to them at construction.
#pragma once

#include "Directories.h"
#include "Seams.h"

struct Services
{
    Directories dirs;
    WallClock &clock;
    Sleeper &sleeper;
    FileAttributes &attributes;
    ProcessLauncher &launcher;
    ProcessList &processes;
    UserDialogs &dialogs;
    PageOpener &pages;
};
