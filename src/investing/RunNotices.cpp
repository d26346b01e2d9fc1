// What the desktop is told about the real buyer.
#include "RunNotices.h"

#include "JournalSums.h"
#include "PurchaseHistory.h"

namespace {

// The buyer starts the first line of LoansBought.txt with this when its run ended in an error.
const QByteArray kErrorPrefix = QByteArrayLiteral("Error");

QString listingsText(int listings)
{
    return QStringLiteral("%1 %2").arg(listings).arg(listings == 1 ? QStringLiteral("listing")
                                                                   : QStringLiteral("listings"));
}

QByteArray firstLine(const QByteArray &text)
{
    qsizetype end = text.size();
    for (char c : {'\r', '\n'}) {
        const qsizetype at = text.indexOf(c);
        if (at >= 0 && at < end)
            end = at;
    }
    return text.left(end).trimmed();
}

// An earlier run's order that this run settled, where the service settles bids after the order: what it
// invested is learnt now. Only such a service names its orders by text.
bool settledInRun(const JournalEntry &entry, const QDateTime &runStart)
{
    return entry.status == JournalStatus::settled && !entry.orderId.isEmpty() &&
           entry.outcomeTime.isValid() && entry.outcomeTime >= runStart;
}

} // namespace

RunNotice runNotice(const QList<JournalEntry> &journal, const QDateTime &runStart,
                    const QByteArray &loansBought)
{
    int notes = 0, pendingBids = 0;
    DollarSum invested, pending;
    bool failed = false;
    QString journalError;
    for (const JournalEntry &entry : journal) {
        if (entry.time < runStart && !settledInRun(entry, runStart))
            continue;
        if (entry.status == JournalStatus::failed) {
            failed = true;
            if (journalError.isEmpty())
                journalError = entry.error;
        }
        if (entry.status != JournalStatus::answered && entry.status != JournalStatus::settled &&
            entry.status != JournalStatus::pending)
            continue;
        for (const JournalConfirmation &confirmation : entry.confirmations) {
            if (confirmation.investedAmount.isPositive()) {
                ++notes;
                invested += confirmation.investedAmount;
            }
        }
        for (const JournalOrder &order : entry.orders) {
            if (bidPending(entry, confirmationOf(entry, order.loanId))) {
                ++pendingBids;
                pending += order.requestedAmount;
            }
        }
    }
    if (notes > 0) {
        QString body = QStringLiteral("%1 invested at the %2 trigger")
                           .arg(dollarsShown(invested), runStart.time().toString(QStringLiteral("HH:mm:ss")));
        if (pendingBids > 0)
            body +=
                QStringLiteral(", %1 pending on %2").arg(dollarsShown(pending), listingsText(pendingBids));
        return {QStringLiteral("Bought %1 %2")
                    .arg(notes)
                    .arg(notes == 1 ? QStringLiteral("note") : QStringLiteral("notes")),
                body};
    }
    // Not failed: the service has the bids and settles them later.
    if (pendingBids > 0)
        return {QStringLiteral("Bids pending"),
                QStringLiteral("%1 on %2").arg(dollarsShown(pending), listingsText(pendingBids))};

    QByteArray line = firstLine(loansBought);
    if (line.startsWith(kErrorPrefix)) {
        failed = true;
        // The title says that it failed; the body gives the reason alone.
        line = line.mid(kErrorPrefix.size());
        while (line.startsWith(':') || line.startsWith(' '))
            line.remove(0, 1);
    }
    if (!failed)
        return {};
    QString why = line.isEmpty() ? journalError.trimmed() : QString::fromLocal8Bit(line);
    if (why.isEmpty())
        why = QStringLiteral("The buyer gave no reason");
    return {QStringLiteral("Buy failed"), why};
}

std::optional<QTime> nextTriggerTime(const TriggerValues &values, const QTime &now)
{
    std::optional<QTime> laterToday, earliest;
    for (int trigger = 1; trigger <= kTriggerCount; ++trigger) {
        const QTime time(values[hourField(trigger) - 1], values[minuteField(trigger) - 1],
                         values[secondField(trigger) - 1]);
        if (!time.isValid())
            continue;
        if (time > now && (!laterToday || time < *laterToday))
            laterToday = time;
        if (!earliest || time < *earliest)
            earliest = time;
    }
    return laterToday ? laterToday : earliest;
}
