// The buyers' sequence of requests and their result lines.
#include "Buying.h"

#include "EarlierOrders.h"
#include "LoanService.h"
#include "MoneyRules.h"
#include "HttpTransport.h"
#include "account/OrderJournal.h"
#include "filter/BuyingFilter.h"
#include "loanfilter/LoanFilter.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

QByteArray timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
}

LoanFilter readFilter(const ToolContext &context)
{
    const QString path = context.dirs.programFile(kFilterFileName);
    if (!fileExists(path))
        throw AppError(QStringLiteral("There is no Filter.txt in %1").arg(context.dirs.program));
    return context.market.readFilter(readWholeFile(path, FileErrors::Stream));
}

// Asks for the cash and says how many notes the rules allow; nothing to buy ends the run here.
int allowedNotes(ToolContext &context, const MoneyRules &rules)
{
    const Decimal cash = context.market.availableCash();
    const int limit = noteLimit(rules, cash);
    context.lines << "Available cash " + numberText(cash.toDouble()) + ", " +
                         QByteArray::number(rules.amountPerNote) + " per note, at most " +
                         QByteArray::number(rules.maxPerSession) + " per session: up to " +
                         QByteArray::number(limit) + " notes";
    if (limit == 0)
        context.lines << "Nothing can be bought: the cash or the maximum per session is less than one note";
    return limit;
}

// The loans of the listing that could not be read, each said once however often it is listed again.
void noteSkipped(const Listing &listing, QList<QByteArray> &skipped)
{
    for (const QByteArray &line : listing.skipped) {
        if (!skipped.contains(line))
            skipped << line;
    }
}

void reportSkipped(ToolContext &context, const QList<QByteArray> &skipped)
{
    if (skipped.isEmpty())
        return;
    context.lines << QByteArray::number(skipped.size()) +
                         (skipped.size() == 1 ? " listed loan could not be read and was skipped:"
                                              : " listed loans could not be read and were skipped:");
    for (const QByteArray &line : skipped)
        context.lines << "Skipped " + line;
}

const QByteArray kUnknown = QByteArrayLiteral("unknown");

QByteArray shownNumber(const std::optional<double> &value)
{
    return value ? numberText(*value) : kUnknown;
}

QByteArray idList(const QList<qint64> &ids)
{
    QList<QByteArray> texts;
    for (qint64 id : ids)
        texts << QByteArray::number(id);
    return texts.join(", ");
}

// The order journal's recent orders; without them an earlier order whose outcome is unknown could be sent
// again, so a journal that cannot be read stops the run.
QList<JournalEntry> recentOrders(const ToolContext &context, const QString &journal)
{
    try {
        return readRecentOrderJournal(journal, orderMemoryStart(context.clock.now()));
    } catch (const AppError &error) {
        throw AppError(QStringLiteral("The order journal cannot be read, so no order is sent: ") +
                       error.text());
    }
}

// The portfolio is one of the account's, or nothing is ordered: the service would file the notes
// nowhere the user chose.
void checkPortfolio(ToolContext &context, qint64 portfolio)
{
    if (!context.market.portfolioIds().contains(portfolio))
        throw AppError(QStringLiteral("Portfolio %1 of config.txt is not one of the account's portfolios; "
                                      "nothing was ordered")
                           .arg(portfolio));
}

QByteArray settlingLine(const EarlierOrder &order)
{
    const QByteArray key = order.key.toLatin1();
    if (order.finding == EarlierOrder::Finding::Left)
        return "The order " + key + " of an earlier run went to account " + order.account.toLatin1() +
               (order.service.isEmpty() ? QByteArray() : " at " + order.service.toLatin1()) +
               "; it is left to that account, and its loans are left out of this order: " +
               idList(order.loans);
    if (order.finding == EarlierOrder::Finding::Open)
        return "The order " + key +
               " of an earlier run has no known outcome yet; until the account's notes " +
               "show its loans or ten minutes have passed since it was sent, they are left out of this "
               "order: " +
               idList(order.loans);
    QList<qint64> bought, heldBefore;
    for (const JournalConfirmation &c : order.confirmations) {
        if (c.investedAmount > 0)
            bought << c.loanId;
        if (c.heldBefore)
            heldBefore << c.loanId;
    }
    return "The order " + key + " of an earlier run had no known outcome; the account's notes show " +
           (bought.isEmpty() ? QByteArray("none of its loans") : "loans " + idList(bought)) + " bought" +
           (heldBefore.isEmpty() ? QByteArray()
                                 : " (the account held loans " + idList(heldBefore) + " before this order)");
}

QList<JournalConfirmation> journalConfirmations(const QList<OrderConfirmation> &confirmations)
{
    QList<JournalConfirmation> outcome;
    for (const OrderConfirmation &c : confirmations) {
        QStringList statuses;
        for (const QByteArray &status : c.executionStatus)
            statuses << QString::fromLatin1(status);
        outcome << JournalConfirmation{c.loanId, c.requestedAmount, c.investedAmount, statuses};
    }
    return outcome;
}

QList<qint64> loansOf(const JournalEntry &entry)
{
    QList<qint64> loans;
    for (const JournalOrder &order : entry.orders)
        loans << order.loanId;
    return loans;
}

// Settle, for a service that can say what became of an order: the open orders of earlier runs looked up
// by their names or among the account's recent orders. A loan of any recent order of ours is never
// ordered again, whatever came of it, except when the service refused that order whole.
QSet<qint64> settleByTheService(ToolContext &context, const QString &journal,
                                const QList<JournalEntry> &recent)
{
    QSet<qint64> leftOut;
    const QHash<qint64, double> held = context.market.heldByLoan();
    for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
        if (it.value() > 0)
            leftOut.insert(it.key());
    }
    const QString account = QString::fromLatin1(context.settings.investorId);
    const QDateTime since = orderMemoryStart(context.clock.now());
    for (const JournalEntry &entry : recent) {
        if (entry.time.isValid() && entry.time < since)
            continue;
        const QList<qint64> loans = loansOf(entry);
        if (entry.status != JournalStatus::failed)
            leftOut.unite(QSet<qint64>(loans.begin(), loans.end()));
        if (entry.settled())
            continue;
        const QByteArray key = entry.key.toLatin1();
        const QDateTime now = context.clock.now();
        const bool ours =
            entry.account == account && (entry.service.isEmpty() || entry.service == context.service);
        try {
            if (!ours) {
                leftOut.unite(QSet<qint64>(loans.begin(), loans.end()));
                appendJournalLine(journal, journalOutcomeLine(entry.key, now, JournalStatus::left, {}, {}));
                context.lines
                    << "The order " + key + " of an earlier run went to account " + entry.account.toLatin1() +
                           " at " + entry.service.toLatin1() +
                           "; it is left to that account, and its loans are left out of this order: " +
                           idList(loans);
                continue;
            }
            const OrderFinding finding = context.market.findOrder(entry.orderId, loans, entry.time);
            if (finding.kind == OrderFinding::Kind::Found) {
                const SentOrder &order = finding.order;
                const QString from =
                    entry.orderId.isEmpty() ? QStringLiteral("orders") : QStringLiteral("order");
                if (order.pending) {
                    if (entry.status != JournalStatus::pending)
                        appendJournalLine(journal,
                                          journalOutcomeLine(entry.key, now, JournalStatus::pending, {},
                                                             journalConfirmations(order.confirmations), {},
                                                             order.orderId));
                    context.lines << "The order " + key + " of an earlier run (" + order.orderId.toLatin1() +
                                         ") still has bids pending; its loans are left out of this order: " +
                                         idList(loans);
                    continue;
                }
                appendJournalLine(journal, journalOutcomeLine(entry.key, now, JournalStatus::settled, {},
                                                              journalConfirmations(order.confirmations), {},
                                                              order.orderId, from));
                QList<qint64> bought;
                for (const OrderConfirmation &c : order.confirmations) {
                    if (c.investedAmount > 0)
                        bought << c.loanId;
                }
                context.lines << "The order " + key + " of an earlier run (" + order.orderId.toLatin1() +
                                     ") is settled by the service: " +
                                     (bought.isEmpty() ? QByteArray("none of its loans")
                                                       : "loans " + idList(bought)) +
                                     " bought";
                continue;
            }
            if (finding.kind == OrderFinding::Kind::NotThere && entry.time.isValid() &&
                entry.time.secsTo(now) >= kNotesLagSeconds) {
                QList<JournalConfirmation> none;
                for (const JournalOrder &order : entry.orders)
                    none << JournalConfirmation{order.loanId, order.requestedAmount, 0, {}};
                appendJournalLine(journal, journalOutcomeLine(entry.key, now, JournalStatus::settled, {},
                                                              none, {}, {}, QStringLiteral("orders")));
                context.lines
                    << "The order " + key +
                           " of an earlier run is not among the account's orders: it was never placed";
                continue;
            }
            context.lines
                << "The order " + key +
                       " of an earlier run has no known outcome yet; its loans are left out of this order: " +
                       idList(loans);
        } catch (const AppError &error) {
            leftOut.unite(QSet<qint64>(loans.begin(), loans.end()));
            context.lines << "The order " + key + " of an earlier run could not be settled (" +
                                 error.text().toUtf8() +
                                 "); its loans are left out of this order: " + idList(loans);
        }
    }
    return leftOut;
}

// Settle: the open orders of earlier runs, judged by the account's notes, each finding written to the
// journal. Returns the loans this run must not order.
QSet<qint64> settleEarlierOrders(ToolContext &context, const QString &journal,
                                 const QList<JournalEntry> &recent)
{
    if (context.market.tracksOrders())
        return settleByTheService(context, journal, recent);
    const QHash<qint64, double> held = context.market.heldByLoan();
    const QDateTime readAt = context.clock.now();
    EarlierOrders earlier = judgeEarlierOrders(
        recent, held, readAt, QString::fromLatin1(context.settings.investorId), context.service);
    for (const EarlierOrder &order : earlier.toSettle) {
        try {
            if (order.finding == EarlierOrder::Finding::Settled)
                appendJournalLine(journal, journalOutcomeLine(order.key, readAt, JournalStatus::settled, {},
                                                              order.confirmations));
            else if (order.finding == EarlierOrder::Finding::Left)
                appendJournalLine(journal,
                                  journalOutcomeLine(order.key, readAt, JournalStatus::left, {}, {}));
        } catch (const AppError &error) {
            for (qint64 loan : order.loans)
                earlier.leftOut.insert(loan);
            context.lines << "The order " + order.key.toLatin1() +
                                 " of an earlier run could not be settled (" + error.text().toUtf8() +
                                 "); its loans are left out of this order: " + idList(order.loans);
            continue;
        }
        context.lines << settlingLine(order);
    }
    return earlier.leftOut;
}

// Choose: the listing, asked again once a second until a loan passes or the patience ends.
QList<Loan> chooseOrder(ToolContext &context, const LoanFilter &filter, const QSet<qint64> &leftOut,
                        int limit)
{
    QList<Loan> chosen;
    QList<QByteArray> skipped;
    QElapsedTimer patience;
    patience.start();
    while (true) {
        const Listing listing = context.market.listing(filter);
        noteSkipped(listing, skipped);
        chosen = chooseLoans(filter, listing.loans, leftOut, limit);
        if (!chosen.isEmpty() || patience.elapsed() + kListingAgainMs > context.market.listingPatienceMs())
            break;
    }
    reportSkipped(context, skipped);
    if (chosen.isEmpty())
        context.lines << "No listed loan passed the filter within " +
                             QByteArray::number(context.market.listingPatienceMs() / 1000) +
                             " seconds; nothing was ordered";
    return chosen;
}

// Journal: the intent, written down before the order is sent, so that a run that dies from here on
// leaves the order for the next to settle. Returns the order's key.
QString journalIntent(ToolContext &context, const QString &journal, const QList<Loan> &chosen,
                      const MoneyRules &rules, std::optional<qint64> portfolio)
{
    const QString key = newOrderKey(context.clock.now().toUTC(), QCoreApplication::applicationPid());
    QList<JournalOrder> intended;
    for (const Loan &loan : chosen) {
        intended << JournalOrder{loan.id,
                                 double(rules.amountPerNote),
                                 QString::fromLatin1(loan.grade.value_or(QByteArray())),
                                 QString::fromLatin1(loan.subGrade),
                                 QString::fromLatin1(loan.purpose.value_or(QByteArray())),
                                 loan.intRate,
                                 loan.term};
    }
    context.step("before-intent");
    try {
        appendJournalLine(journal, journalIntentLine(key, context.clock.now(),
                                                     QString::fromLatin1(context.settings.investorId),
                                                     portfolio, intended, context.service));
    } catch (const AppError &error) {
        throw AppError(QStringLiteral("The order was not sent: ") + error.text());
    }
    context.step("after-intent");
    return key;
}

void appendOutcome(ToolContext &context, const QString &journal, const QByteArray &line)
{
    try {
        appendJournalLine(journal, line);
    } catch (const AppError &error) {
        // The next run settles the order from the account's notes.
        context.lines << "The order's outcome could not be written to the journal: " + error.text().toUtf8();
    }
}

// Send: the order, once; its outcome, or why it failed and whether it may have executed, goes to the
// journal. An order the service took but has not settled yet is journaled as pending under its name
// before the wait for its lines.
SentOrder sendOrder(ToolContext &context, const QString &journal, const QString &key,
                    const QList<Loan> &chosen, const MoneyRules &rules, std::optional<qint64> portfolio)
{
    SentOrder sent;
    const QDateTime sentAt = context.clock.now();
    const auto accepted = [&](const SentOrder &taken) {
        appendOutcome(context, journal,
                      journalOutcomeLine(key, context.clock.now(), JournalStatus::pending, {},
                                         journalConfirmations(taken.confirmations), {}, taken.orderId));
    };
    try {
        sent =
            context.market.placeOrder(chosen, double(rules.amountPerNote), portfolio.value_or(0), accepted);
    } catch (const OrderFailure &failure) {
        context.step("after-send");
        appendOutcome(
            context, journal,
            journalOutcomeLine(key, context.clock.now(),
                               failure.mayHaveExecuted() ? JournalStatus::unknown : JournalStatus::failed, {},
                               {}, failure.text()));
        if (failure.mayHaveExecuted() && context.market.tracksOrders()) {
            // The answer was lost, not the order: the account's orders may say what became of it.
            QList<qint64> loans;
            for (const Loan &loan : chosen)
                loans << loan.id;
            try {
                const OrderFinding finding = context.market.findOrder({}, loans, sentAt);
                if (finding.kind == OrderFinding::Kind::Found) {
                    const SentOrder found = context.market.followOrder(finding.order);
                    appendOutcome(
                        context, journal,
                        journalOutcomeLine(key, context.clock.now(),
                                           found.pending ? JournalStatus::pending : JournalStatus::answered,
                                           {}, journalConfirmations(found.confirmations), {}, found.orderId));
                    context.lines << "The order's answer was lost (" + failure.text().toUtf8() +
                                         "); the account's orders show it as " + found.orderId.toLatin1();
                    return found;
                }
            } catch (const AppError &error) {
                context.lines << "The account's orders could not be read after the lost answer: " +
                                     error.text().toUtf8();
            }
        }
        throw;
    }
    context.step("after-send");
    appendOutcome(context, journal,
                  journalOutcomeLine(key, context.clock.now(),
                                     sent.pending ? JournalStatus::pending : JournalStatus::answered,
                                     sent.orderInstructId, journalConfirmations(sent.confirmations), {},
                                     sent.orderId));
    context.step("after-answer");
    return sent;
}

// Report: the service's answer per loan.
void reportAnswer(ToolContext &context, const SentOrder &sent)
{
    // The service names no order when it executed none of its lines.
    if (!sent.orderId.isEmpty())
        context.lines << "The service's answer, order " + sent.orderId.toLatin1() + ":";
    else
        context.lines << (sent.orderInstructId
                              ? "The service's answer, order " + QByteArray::number(*sent.orderInstructId) +
                                    ":"
                              : QByteArray("The service's answer, without an order number:"));
    for (const OrderConfirmation &c : sent.confirmations) {
        context.lines << "Loan " + QByteArray::number(c.loanId) + " requested " +
                             numberText(c.requestedAmount) + " invested " + numberText(c.investedAmount) +
                             " " + c.executionStatus.join(' ');
    }
    if (sent.pending)
        context.lines << "Some bids were still pending when the buyer stopped waiting; the next run settles "
                         "them from the order";
}

// The run's first mark in LoansBought.txt: a run that dies leaves this, not the previous run's text.
void announceStart(const ToolContext &context, const QDateTime &start)
{
    writeFileAtomic(kRealBuyTool.resultPath(context.dirs), "run started " + timeText(start) + "\r\n",
                    FileErrors::Stream);
}

} // namespace

QByteArray loanLine(const Loan &loan)
{
    const QByteArray grade = !loan.subGrade.isEmpty() ? loan.subGrade : loan.grade.value_or(kUnknown);
    return "Loan " + QByteArray::number(loan.id) + " grade " + grade + " rate " + shownNumber(loan.intRate) +
           "% amount " + shownNumber(loan.loanAmount) + " purpose " + loan.purpose.value_or(kUnknown);
}

void testBuy(ToolContext &context)
{
    context.lines << "Test buy " + timeText(context.clock.now()) + ": no order is placed";
    const LoanFilter filter = readFilter(context);
    const MoneyRules rules = checkMoneyRules(context.settings.amountPerNote, context.settings.maxPerSession);
    const int limit = allowedNotes(context, rules);
    if (limit == 0)
        return;
    const Listing listing = context.market.listing(filter);
    const QList<Loan> passing = chooseLoans(filter, listing.loans, {}, int(listing.loans.size()));
    const QList<Loan> chosen = passing.mid(0, qMin(limit, context.market.maxLoansPerOrder()));
    context.lines << QByteArray::number(listing.entries) + " loans listed, " +
                         QByteArray::number(passing.size()) + " pass every criterion of the filter";
    context.lines << context.market.criteriaNotes(filter);
    reportSkipped(context, listing.skipped);
    if (chosen.isEmpty()) {
        context.lines << "No listed loan passes the filter";
        return;
    }
    context.lines << "These " + QByteArray::number(chosen.size()) + " would be bought, " +
                         QByteArray::number(rules.amountPerNote) + " each, best rate first:";
    for (const Loan &loan : chosen)
        context.lines << context.market.loanLine(loan);
}

namespace {

// The portfolio of config.txt, where the service files orders into portfolios.
std::optional<qint64> orderPortfolio(const ToolContext &context)
{
    if (!context.market.hasPortfolios())
        return std::nullopt;
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,18}$"));
    if (!number.match(QString::fromLatin1(context.settings.portfolio)).hasMatch())
        throw AppError(
            QStringLiteral("The portfolio number in config.txt must be a number in the digits 0 to 9, "
                           "not \"%1\"")
                .arg(QString::fromLatin1(context.settings.portfolio)));
    return context.settings.portfolio.toLongLong();
}

void announceOrder(ToolContext &context, const QList<Loan> &chosen, const MoneyRules &rules,
                   std::optional<qint64> portfolio)
{
    context.lines << "Order for " + QByteArray::number(chosen.size()) + " notes of " +
                         QByteArray::number(rules.amountPerNote) +
                         (portfolio ? " into portfolio " + QByteArray::number(*portfolio) : QByteArray()) +
                         ":";
    for (const Loan &loan : chosen)
        context.lines << context.market.loanLine(loan);
}

} // namespace

void realBuy(ToolContext &context)
{
    const QDateTime start = context.clock.now();
    announceStart(context, start);
    context.lines << "Real buy " + timeText(start);
    const LoanFilter filter = readFilter(context);
    const MoneyRules rules = checkMoneyRules(context.settings.amountPerNote, context.settings.maxPerSession);
    const std::optional<qint64> portfolio = orderPortfolio(context);
    const QString journal = context.dirs.programFile(kOrderJournalFileName);
    const QList<JournalEntry> recent = recentOrders(context, journal);
    const bool unsettled =
        std::any_of(recent.begin(), recent.end(), [](const JournalEntry &e) { return !e.settled(); });

    const int limit = qMin(allowedNotes(context, rules), context.market.maxLoansPerOrder());
    if (limit == 0 && !unsettled)
        return;
    if (limit > 0 && portfolio)
        checkPortfolio(context, *portfolio);
    const QSet<qint64> leftOut = settleEarlierOrders(context, journal, recent);
    if (limit == 0)
        return;

    QList<Loan> chosen = chooseOrder(context, filter, leftOut, limit);
    if (chosen.isEmpty())
        return;
    announceOrder(context, chosen, rules, portfolio);
    const QString key = journalIntent(context, journal, chosen, rules, portfolio);
    try {
        reportAnswer(context, sendOrder(context, journal, key, chosen, rules, portfolio));
    } catch (const OrderFailure &failure) {
        // One loan that cannot take bids makes the service refuse the whole order: nothing of it was
        // executed, so the others are sent once more, as an order of their own.
        const std::optional<qint64> refused = context.market.refusedLoan(failure);
        if (!refused || failure.mayHaveExecuted())
            throw;
        chosen.removeIf([&](const Loan &loan) { return loan.id == *refused; });
        context.lines << "The service refused the order because loan " + QByteArray::number(*refused) +
                             " cannot take bids now (" + failure.text().toUtf8() + ")";
        if (chosen.isEmpty())
            return;
        context.lines << "Sent once more without it:";
        announceOrder(context, chosen, rules, portfolio);
        const QString second = journalIntent(context, journal, chosen, rules, portfolio);
        reportAnswer(context, sendOrder(context, journal, second, chosen, rules, portfolio));
    }
}
