// The buyer's settle step and the result lines that say what became of each order of an earlier run.
#include "Settling.h"

#include "EarlierOrders.h"
#include "LoanService.h"
#include "platform/AppError.h"

namespace {

QByteArray idList(const QList<qint64> &ids)
{
    QList<QByteArray> texts;
    for (qint64 id : ids)
        texts << QByteArray::number(id);
    return texts.join(", ");
}

// "none of its loans" or "loans <ids>", of the loans the confirmations show bought.
QByteArray boughtLoans(const QList<JournalConfirmation> &confirmations)
{
    QList<qint64> bought;
    for (const JournalConfirmation &c : confirmations) {
        if (c.investedAmount.isPositive())
            bought << c.loanId;
    }
    return bought.isEmpty() ? QByteArray("none of its loans") : "loans " + idList(bought);
}

QByteArray leftOutOfThisOrder(const QList<qint64> &loans)
{
    return "; its loans are left out of this order: " + idList(loans);
}

QByteArray notSettledLine(const EarlierOrder &order, const QString &why)
{
    return "The order " + order.key.toLatin1() + " of an earlier run could not be settled (" + why.toUtf8() +
           ")" + leftOutOfThisOrder(order.loans);
}

// The result line that says what became of an order of an earlier run.
QByteArray settlingLine(const EarlierOrder &order)
{
    const QByteArray theOrder = "The order " + order.key.toLatin1() + " of an earlier run";
    const QByteArray named = " (" + order.orderId.toLatin1() + ")";
    if (!order.error.isEmpty())
        return notSettledLine(order, order.error);
    if (order.finding == EarlierOrder::Finding::Left)
        return theOrder + " went to account " + order.account.toLatin1() +
               (order.service.isEmpty() ? QByteArray() : " at " + order.service.toLatin1()) +
               "; it is left to that account, and its loans are left out of this order: " +
               idList(order.loans);
    if (order.finding == EarlierOrder::Finding::Open) {
        if (order.pending)
            return theOrder + named + " still has bids pending" + leftOutOfThisOrder(order.loans);
        if (order.from == SettledFrom::Notes)
            return theOrder +
                   " has no known outcome yet; until the account's notes show its loans, they are left "
                   "out of every order for fourteen days after it was sent: " +
                   idList(order.loans);
        return theOrder + " has no known outcome yet" + leftOutOfThisOrder(order.loans);
    }
    if (order.from != SettledFrom::Notes) {
        if (order.orderId.isEmpty())
            return theOrder + " is not among the account's orders: it was never placed";
        return theOrder + named + " is settled by the service: " + boughtLoans(order.confirmations) +
               " bought";
    }
    if (order.correction)
        return theOrder + " was settled by the account's notes; they now show " +
               boughtLoans(order.confirmations) + " bought";
    QList<qint64> heldBefore;
    for (const JournalConfirmation &c : order.confirmations) {
        if (c.heldBefore)
            heldBefore << c.loanId;
    }
    return theOrder + " had no known outcome; the account's notes show " + boughtLoans(order.confirmations) +
           " bought" +
           (heldBefore.isEmpty() ? QByteArray()
                                 : " (the account held loans " + idList(heldBefore) + " before this order)");
}

// The journal line a finding calls for: none while the order stays open, unless it is newly pending.
void journalFinding(const BuyerJournal &journal, const EarlierOrder &order)
{
    if (order.finding == EarlierOrder::Finding::Settled)
        journal.settled({order.key, order.at, order.confirmations, order.from, order.orderId});
    else if (order.finding == EarlierOrder::Finding::Left)
        journal.left({order.key, order.at});
    else if (order.pending && !order.journaledPending)
        journal.pending({order.key, order.at, order.orderId, order.confirmations});
}

} // namespace

SettlingRun settlingRun(const ToolContext &context)
{
    // Prosper's orders were once journaled under config.txt's account number: they are still ours.
    const QString number = QString::fromLatin1(context.settings.investorId);
    return {context.account, context.service, context.clock, context.account != number ? number : QString()};
}

QSet<qint64> settleEarlierOrders(ToolContext &context, const BuyerJournal &journal,
                                 const QList<JournalEntry> &recent, const QSet<QString> &placedSince)
{
    QSet<qint64> unwritten; // a finding the journal does not keep leaves the order open for the next run
    const auto found = [&](const EarlierOrder &order) {
        try {
            journalFinding(journal, order);
        } catch (const AppError &error) {
            unwritten.unite(QSet<qint64>(order.loans.begin(), order.loans.end()));
            context.lines << notSettledLine(order, error.text());
            return;
        }
        context.lines << settlingLine(order);
    };
    SettlingRun run = settlingRun(context);
    run.placedSince = placedSince;
    return context.market.settleEarlierOrders(recent, run, found).unite(unwritten);
}
