// What the program tells as it starts: all of it in one box, so that no box opens over another.
#pragma once

#include "platform/Seams.h"

#include <QString>

struct StartNotices
{
    QString logProblem; // the activity log cannot be kept
    QString guide;      // the first-run guide
    QString endNotice;  // the last session ended unexpectedly, or its lock was left behind
};

// One box with each text that is there, a blank line between them: an error box through `logged`, not
// waited for, when the log cannot be kept, else an information box through `shown` (the notice is in the log
// already). Nothing is shown when there is nothing to tell.
void tellStartNotices(const StartNotices &notices, UserDialogs &logged, UserDialogs &shown);
