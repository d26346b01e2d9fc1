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

// A desktop notice: a short title and the details under it.
struct RunNotice
{
    QString summary;
    QString body;

    bool isEmpty() const { return summary.isEmpty(); }
    bool operator==(const RunNotice &) const = default;
};

// "Bought 4 notes" with "$100.00 invested at the 09:00:20 trigger" (amounts as the windows show them,
// "$12,500.00"), counting the notes of the run's orders
// (those sent at or after runStart) that were invested in, and those of an earlier run's order named by
// the service (Prosper's) that this run settled; ", $75.00 pending on 3 listings" follows where bids of the
// run's orders are still pending. Without a note bought: "Bids pending" with "$75.00 on 3 listings" (the
// requested dollars of the pending bids); else "Buy failed" with the reason (the first line of
// LoansBought.txt without its "Error:", or the first failed order's error) when the run failed; else
// none: a run that bought nothing is not worth a notice. loansBought is LoansBought.txt as the run left
// it, or empty when the file is older than the run. journal: the orders of the last kOrderMemoryDays
// days at least, so that the earlier orders a run settled are among them.
RunNotice runNotice(const QList<JournalEntry> &journal, const QDateTime &runStart,
                    const QByteArray &loansBought);

// The first trigger time after now, today or (wrapping) tomorrow; none when no trigger is a valid time.
std::optional<QTime> nextTriggerTime(const TriggerValues &values, const QTime &now);
