// SIGTERM and SIGINT as a quit of the event loop.
#pragma once

class QCoreApplication;

// From now on SIGTERM and SIGINT quit the application's event loop, so that it ends through its
// destructors (a database closed cleanly) instead of at once. False when it cannot be set up.
bool quitOnTerminationSignals(QCoreApplication &app);
