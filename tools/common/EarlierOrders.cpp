// The rules that keep a loan from being ordered twice.
#include "EarlierOrders.h"

#include "account/AccountJournal.h"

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

// Whether another of the recent orders shows the loan invested.
bool investedElsewhere(const QList<const JournalEntry *> &kept, const JournalEntry &entry, qint64 loanId)
{
    for (const JournalEntry *other : kept) {
        if (other != &entry && investedIn(*other, loanId))
            return true;
    }
    return false;
}

// The order settled by what the notes hold of its loans once they show any of them; while they show
// none it stays open, whatever time has passed: notes that lag, or a clock set wrong, prove nothing.
EarlierOrder settleFromNotes(EarlierOrder found, const JournalEntry &entry,
                             const QList<const JournalEntry *> &before, const QHash<qint64, Decimal> &held)
{
    QList<JournalConfirmation> confirmations;
    bool anyHeld = false;
    for (const JournalOrder &order : entry.orders) {
        const Decimal holds = std::max(Decimal(), held.value(order.loanId));
        anyHeld = anyHeld || holds.isPositive();
        bool boughtBefore = false;
        for (const JournalEntry *earlier : before)
            boughtBefore = boughtBefore || investedIn(*earlier, order.loanId);
        JournalConfirmation c{
            order.loanId, order.requestedAmount, std::min(holds, order.requestedAmount), {}};
        c.heldBefore = boughtBefore || holds > order.requestedAmount;
        confirmations << c;
    }
    if (!anyHeld)
        return found;
    found.confirmations = confirmations;
    found.finding = EarlierOrder::Finding::Settled;
    return found;
}

// An order settled by the notes, whose loans the notes showed only in part then: settled again when they
// now show more of them.
std::optional<EarlierOrder> correctFromNotes(const JournalEntry &entry,
                                             const QList<const JournalEntry *> &kept,
                                             const QHash<qint64, Decimal> &held, const QDateTime &at)
{
    QList<JournalConfirmation> confirmations = entry.confirmations;
    bool more = false;
    for (JournalConfirmation &c : confirmations) {
        c.executionStatus.clear(); // the notes say nothing of that
        const Decimal holds = std::max(Decimal(), held.value(c.loanId));
        if (c.investedAmount.isPositive() || !holds.isPositive() || investedElsewhere(kept, entry, c.loanId))
            continue;
        c.investedAmount = std::min(holds, c.requestedAmount);
        more = true;
    }
    if (!more)
        return std::nullopt;
    EarlierOrder found = openOrder(entry, at);
    found.finding = EarlierOrder::Finding::Settled;
    found.confirmations = confirmations;
    found.correction = true;
    return found;
}

} // namespace

QDateTime orderMemoryStart(const QDateTime &now)
{
    return now.addDays(-kOrderMemoryDays);
}

bool isOurs(const JournalEntry &entry, const QString &account, const QString &service)
{
    return sameAccount(entry.account, account) && (entry.service.isEmpty() || entry.service == service);
}

bool isOurs(const JournalEntry &entry, const SettlingRun &run)
{
    return isOurs(entry, run.account, run.service) ||
           (!run.formerAccount.isEmpty() && isOurs(entry, run.formerAccount, run.service));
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
        const QList<qint64> loans = loansOf(entry);
        const bool ours = isOurs(entry, account, service);
        if (entry.status == JournalStatus::answered) {
            // The order itself said what happened.
            for (const JournalConfirmation &c : entry.confirmations) {
                if (c.investedAmount.isPositive())
                    result.leftOut.insert(c.loanId);
            }
            continue;
        }
        if (entry.status == JournalStatus::failed)
            continue; // surely not executed
        if (entry.status == JournalStatus::settled) {
            // Settled by the notes: a loan they did not show may still show up, so none is ordered again.
            result.leftOut.unite(QSet<qint64>(loans.begin(), loans.end()));
            if (ours) {
                if (const std::optional<EarlierOrder> corrected =
                        correctFromNotes(entry, kept, held, notesReadAt))
                    result.toSettle << *corrected;
            }
            continue;
        }
        // Nobody here knows what it bought: none of its loans is ordered again.
        result.leftOut.unite(QSet<qint64>(loans.begin(), loans.end()));
        EarlierOrder found = openOrder(entry, notesReadAt);
        if (entry.status != JournalStatus::left && ours)
            found = settleFromNotes(found, entry, kept.mid(0, i), held);
        else if (entry.status != JournalStatus::left)
            found.finding = EarlierOrder::Finding::Left;
        if (entry.status != JournalStatus::left)
            result.toSettle << found;
    }
    return result;
}
