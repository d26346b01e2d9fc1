// SIGTERM, SIGINT and SIGHUP handed to the event loop.
#pragma once

#include <functional>
#include <initializer_list>

class QCoreApplication;

// From now on SIGTERM and SIGINT quit the application's event loop, so that it ends through its
// destructors (a database closed cleanly) instead of at once. False when it cannot be set up.
bool quitOnTerminationSignals(QCoreApplication &app);

// From now on each of these signals runs handled(signal number) from the application's event loop
// (also inside a modal dialog's loop) instead of ending the program at once. False when it cannot be set
// up; the signals then keep their default action.
bool handleTerminationSignals(QCoreApplication &app, std::initializer_list<int> signalNumbers,
                              std::function<void(int)> handled);

// The signal's usual name, "SIGTERM".
const char *terminationSignalName(int signalNumber);
