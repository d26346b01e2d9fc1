// The rules that keep a loan from being ordered twice.
#include "EarlierOrders.h"

#include <algorithm>

namespace {

bool isRecent(const JournalEntry &entry, const QDateTime &now)
{
    // An intent whose time cannot be read is kept: forgetting it could order its loans again.
    return !entry.time.isValid() || entry.time >= orderMemoryStart(now);
}

bool investedIn(const JournalEntry &entry, qint64 loanId)
{
    for (const JournalConfirmation &c : entry.confirmations) {
        if (c.loanId == loanId && c.investedAmount.isPositive())
            return true;
    }
    return false;
}

// The order settled by what the notes hold of its loans, or left open while a loan is not among them and
// the notes may still lag behind the order.
EarlierOrder settleFromNotes(EarlierOrder found, const JournalEntry &entry,
                             const QList<const JournalEntry *> &before, const QHash<qint64, Decimal> &held,
                             const QDateTime &notesReadAt)
{
    const bool lagOver = entry.time.isValid() && entry.time.secsTo(notesReadAt) >= qint64(kNotesLagSeconds);
    for (const JournalOrder &order : entry.orders) {
        const Decimal holds = std::max(Decimal(), held.value(order.loanId));
        if (!holds.isPositive() && !lagOver) {
            found.confirmations.clear();
            return found;
        }
        bool boughtBefore = false;
        for (const JournalEntry *earlier : before)
            boughtBefore = boughtBefore || investedIn(*earlier, order.loanId);
        JournalConfirmation c{
            order.loanId, order.requestedAmount, std::min(holds, order.requestedAmount), {}};
        c.heldBefore = boughtBefore || holds > order.requestedAmount;
        found.confirmations << c;
    }
    found.finding = EarlierOrder::Finding::Settled;
    return found;
}

} // namespace

QDateTime orderMemoryStart(const QDateTime &now)
{
    return now.addDays(-kOrderMemoryDays);
}

bool isOurs(const JournalEntry &entry, const QString &account, const QString &service)
{
    return entry.account == account && (entry.service.isEmpty() || entry.service == service);
}

QList<qint64> loansOf(const JournalEntry &entry)
{
    QList<qint64> loans;
    for (const JournalOrder &order : entry.orders)
        loans << order.loanId;
    return loans;
}

EarlierOrder openOrder(const JournalEntry &entry, const QDateTime &at)
{
    EarlierOrder order;
    order.key = entry.key;
    order.loans = loansOf(entry);
    order.account = entry.account;
    order.service = entry.service;
    order.at = at;
    return order;
}

QSet<qint64> heldLoans(const QHash<qint64, Decimal> &held)
{
    QSet<qint64> loans;
    for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
        if (it.value() > Decimal())
            loans.insert(it.key());
    }
    return loans;
}

EarlierOrders judgeEarlierOrders(const QList<JournalEntry> &recent, const QHash<qint64, Decimal> &held,
                                 const QDateTime &notesReadAt, const QString &account, const QString &service)
{
    QList<const JournalEntry *> kept;
    for (const JournalEntry &entry : recent) {
        if (isRecent(entry, notesReadAt))
            kept << &entry;
    }
    EarlierOrders result;
    result.leftOut = heldLoans(held);
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const JournalEntry &entry = *kept.at(i);
        if (entry.status == JournalStatus::answered || entry.status == JournalStatus::settled) {
            for (const JournalConfirmation &c : entry.confirmations) {
                if (c.investedAmount.isPositive())
                    result.leftOut.insert(c.loanId);
            }
            continue;
        }
        if (entry.status == JournalStatus::failed)
            continue; // surely not executed
        const QList<qint64> loans = loansOf(entry);
        EarlierOrder found = openOrder(entry, notesReadAt);
        const bool ours = isOurs(entry, account, service);
        if (entry.status != JournalStatus::left && ours)
            found = settleFromNotes(found, entry, kept.mid(0, i), held, notesReadAt);
        else if (entry.status != JournalStatus::left)
            found.finding = EarlierOrder::Finding::Left;
        if (found.finding == EarlierOrder::Finding::Settled) {
            for (const JournalConfirmation &c : found.confirmations) {
                if (c.investedAmount.isPositive())
                    result.leftOut.insert(c.loanId);
            }
        } else {
            // Nobody here knows what it bought: none of its loans is ordered again.
            for (qint64 loan : loans)
                result.leftOut.insert(loan);
        }
        if (entry.status != JournalStatus::left)
            result.toSettle << found;
    }
    return result;
}
