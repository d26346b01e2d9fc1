// Whether an AddressSanitizer build reports this fault signal itself: its handler, kept behind the
// program's crash line, then ends the process with an exit code instead of the signal.
#pragma once

#include <csignal>

inline bool sanitizerReportsFault(int signalNumber)
{
#if defined(__SANITIZE_ADDRESS__)
    return signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE;
#else
    (void)signalNumber;
    return false;
#endif
}
