// The reason a program ends by a fault, written to its log from inside the signal handler.
#pragma once

#include <QByteArray>

// From now on SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and an uncaught exception append one line to the
// log at logPath ("<local time> crash <reason>") before the program ends as it would have ended anyway
// (with the same signal, so a core dump and the exit status stay as they were; a handler installed
// before, such as a sanitizer's, gets the signal after the line). Installed once; the handler only opens,
// writes and closes, on a stack of its own, so a stack overflow is recorded too. utcOffsetSeconds is
// the local zone's offset for the time written; refresh it with setCrashTimeOffset.
void installCrashRecord(const QByteArray &logPath, int utcOffsetSeconds);
void setCrashTimeOffset(int utcOffsetSeconds);

// The line the handler writes for this signal at this moment (seconds since the epoch), for tests and
// for the reader of the log: the same bytes the handler builds, without a handler.
QByteArray crashLine(int signalNumber, long long epochSeconds, int utcOffsetSeconds);
