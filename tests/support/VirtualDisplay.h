// A private virtual X display (Xvfb) for the tests that need a real X server: Qt's xcb platform, its
// accessibility bridge, its session management.
#pragma once

#include <QString>

// Whether Xvfb is installed at all (scripts/install-deps installs it).
bool virtualDisplayInstalled();

// Starts Xvfb on a free display number and sets DISPLAY for this process and what it starts. Empty when it
// runs, else why not. The display ends with the test, however the test ends.
QString startVirtualDisplay();
void stopVirtualDisplay();
