// A session bus of the test's own (dbus-run-session), so that what the test starts on it meets neither a
// desktop's own services nor those of another test.
#pragma once

// Whether this process runs under the bus runUnderPrivateBus gave it.
bool underPrivateBus();

// Starts this test program again under a session bus of its own, in place of this process. Returns
// without starting anything where it already runs under one or dbus-run-session is not installed;
// ends the process with 1 where dbus-run-session cannot be started.
void runUnderPrivateBus(int argc, char *argv[]);
