// What the desktop is told about the real buyer: the notice after a run and the next trigger time.
#pragma once

#include "TriggerSchedule.h"
#include "account/OrderJournal.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

// "Bought 4 notes, $100" from the notes of the run's orders (those sent at or after runStart) that were
// invested in; else "Buy failed: <first line>" when the run failed (an order of it failed, or the buyer
// left an error in LoansBought.txt); else empty: a run that bought nothing is not worth a notice.
// loansBought is LoansBought.txt as the run left it, or empty when the file is older than the run.
QString runNoticeText(const QList<JournalEntry> &journal, const QDateTime &runStart,
                      const QByteArray &loansBought);

// The first trigger time after now, today or (wrapping) tomorrow; none when no trigger is a valid time.
std::optional<QTime> nextTriggerTime(const TriggerValues &values, const QTime &now);
