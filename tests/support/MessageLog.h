// The messages logged through Qt while a test runs, kept so that the test can check what went into the
// log (no secret, say); each is passed on to the handler before.
#pragma once

#include <QStringList>

// Starts recording; once per test program.
void recordMessages();

// The messages recorded since the last call, forgotten here.
QStringList takeRecordedMessages();
