// The buyers' sequence of requests and their result lines.
#include "Buying.h"

#include "BuyerJournal.h"
#include "Choosing.h"
#include "EarlierOrders.h"
#include "HttpTransport.h"
#include "LoanService.h"
#include "MoneyRules.h"
#include "RefusedListings.h"
#include "Settling.h"
#include "account/AccountJournal.h"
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
#include <QThread>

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
    context.lines << "Available cash " + cash.text() + ", " + QByteArray::number(rules.amountPerNote) +
                         " per note, at most " + QByteArray::number(rules.maxPerSession) +
                         " per session: up to " + QByteArray::number(limit) + " notes";
    if (limit == 0)
        context.lines << "Nothing can be bought: the cash or the maximum per session is less than one note";
    return limit;
}

const QByteArray kUnknown = QByteArrayLiteral("unknown");

QByteArray shownNumber(const std::optional<double> &value)
{
    return value ? numberText(*value) : kUnknown;
}

QByteArray shownNumber(const std::optional<Decimal> &value)
{
    return value ? value->text() : kUnknown;
}

// The journals of the folder and of the account: the folder's beside the tools, the account's in the
// user's state folder, shared by every folder that buys for the account.
BuyerJournal buyerJournal(const ToolContext &context)
{
    try {
        return BuyerJournal(
            context.dirs.programFile(kOrderJournalFileName),
            prepareAccountJournalDirectory(StatePlaceInputs::ofProcess()) +
                accountJournalFileName(context.market.kind(), context.accountKey, context.service));
    } catch (const AppError &error) {
        throw AppError(QStringLiteral("The order journal cannot be read, so no order is sent: ") +
                       error.text());
    }
}

// The recent orders of both journals; without them an earlier order whose outcome is unknown could be
// sent again, so a journal that cannot be read stops the run.
QList<JournalEntry> recentOrders(const ToolContext &context, BuyerJournal &journal)
{
    try {
        return journal.readRecent(orderMemoryStart(context.clock.now()));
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

// Journal: the intent, written down before the order is sent, so that a run that dies from here on
// leaves the order for the next to settle. Returns the order's key.
QString journalIntent(ToolContext &context, BuyerJournal &journal, const QList<Loan> &chosen,
                      const MoneyRules &rules, std::optional<qint64> portfolio)
{
    // Two orders of one run never share a key, though the second follows the first within a millisecond.
    static QDateTime lastKeyTime;
    QDateTime keyTime = context.clock.now().toUTC();
    if (lastKeyTime.isValid() && keyTime <= lastKeyTime)
        keyTime = lastKeyTime.addMSecs(1);
    lastKeyTime = keyTime;
    const QString key = newOrderKey(keyTime, QCoreApplication::applicationPid());
    QList<JournalOrder> intended;
    for (const Loan &loan : chosen) {
        intended << JournalOrder{loan.id,
                                 Decimal::whole(rules.amountPerNote),
                                 QString::fromLatin1(loan.grade.value_or(QByteArray())),
                                 QString::fromLatin1(loan.subGrade),
                                 QString::fromLatin1(loan.purpose.value_or(QByteArray())),
                                 loan.intRate,
                                 loan.term};
    }
    context.step("before-intent");
    try {
        journal.intent({key, context.clock.now(), context.account, context.service, portfolio, intended});
    } catch (const AppError &error) {
        throw AppError(QStringLiteral("The order was not sent: ") + error.text());
    }
    context.step("after-intent");
    return key;
}

void writeOutcome(ToolContext &context, const std::function<void()> &write)
{
    try {
        write();
    } catch (const AppError &error) {
        // The next run settles the order from the account's notes.
        context.lines << "The order's outcome could not be written to the journal: " + error.text().toUtf8();
    }
}

// The service's answer to the order: pending while some of its lines are to be settled, else answered.
void writeAnswer(ToolContext &context, const BuyerJournal &journal, const QString &key, const SentOrder &sent)
{
    writeOutcome(context, [&] {
        if (sent.pending)
            journal.pending(
                {key, context.clock.now(), sent.orderId, journalConfirmations(sent.confirmations)});
        else
            journal.answered({key, context.clock.now(), sent.orderInstructId, sent.orderId,
                              journalConfirmations(sent.confirmations)});
    });
}

// Send: the order, once; its outcome, or why it failed and whether it may have executed, goes to the
// journal. An order the service took but has not settled yet is journaled as pending under its name
// before the wait for its lines.
SentOrder sendOrder(ToolContext &context, const BuyerJournal &journal, const QString &key,
                    const QList<Loan> &chosen, const MoneyRules &rules, std::optional<qint64> portfolio)
{
    SentOrder sent;
    const QDateTime sentAt = context.clock.now();
    const auto accepted = [&](const SentOrder &taken) { writeAnswer(context, journal, key, taken); };
    try {
        sent = context.market.placeOrder(chosen, Decimal::whole(rules.amountPerNote), portfolio.value_or(0),
                                         accepted);
    } catch (const OrderFailure &failure) {
        context.step("after-send");
        writeOutcome(context, [&] {
            journal.failed({key, context.clock.now(), context.market.withoutSecrets(failure.text()),
                            failure.mayHaveExecuted()});
        });
        if (failure.mayHaveExecuted()) {
            // The answer was lost, not the order: the account's orders may say what became of it.
            QList<qint64> loans;
            for (const Loan &loan : chosen)
                loans << loan.id;
            try {
                if (const std::optional<SentOrder> found = context.market.lostOrder(loans, sentAt)) {
                    writeAnswer(context, journal, key, *found);
                    context.lines << "The order's answer was lost (" + failure.text().toUtf8() +
                                         "); the account's orders show it as " + found->orderId.toLatin1();
                    return *found;
                }
            } catch (const AppError &error) {
                context.lines << "The account's orders could not be read after the lost answer: " +
                                     error.text().toUtf8();
            }
        }
        throw;
    }
    context.step("after-send");
    writeAnswer(context, journal, key, sent);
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
        context.lines << "Loan " + QByteArray::number(c.loanId) + " requested " + c.requestedAmount.text() +
                             " invested " + c.investedAmount.text() + " " + c.executionStatus.join(' ');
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
    reportSkipped(context, listing);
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
    // The account check reads the portfolio field by the same rule.
    const std::optional<qint64> number = readPortfolioNumber(context.settings.portfolio);
    if (!number)
        throw AppError(
            QStringLiteral("The portfolio number in config.txt must be a number in the digits 0 to 9, "
                           "not %1")
                .arg(shownSetting(context.settings.portfolio)));
    return *number;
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

namespace {

// Send the chosen loans as one order. One loan that cannot take bids makes the service refuse the whole
// order: nothing of it was executed, so the others are sent once more, as an order of their own, as often
// as the order had loans.
// Returns the service's name of the order placed, where it gave one.
QString placeChosen(ToolContext &context, BuyerJournal &journal, QList<Loan> chosen, const MoneyRules &rules,
                    std::optional<qint64> portfolio)
{
    announceOrder(context, chosen, rules, portfolio);
    for (qsizetype tries = chosen.size(); tries > 0; --tries) {
        const QString key = journalIntent(context, journal, chosen, rules, portfolio);
        try {
            const SentOrder sent = sendOrder(context, journal, key, chosen, rules, portfolio);
            reportAnswer(context, sent);
            return sent.orderId;
        } catch (const OrderFailure &failure) {
            const std::optional<qint64> refused = context.market.refusedLoan(failure);
            if (!refused || failure.mayHaveExecuted() ||
                !std::any_of(chosen.begin(), chosen.end(), [&](const Loan &l) { return l.id == *refused; }))
                throw;
            chosen.removeIf([&](const Loan &loan) { return loan.id == *refused; });
            context.lines << "The service refused the order because loan " + QByteArray::number(*refused) +
                                 " cannot take bids now (" + failure.text().toUtf8() + ")";
            if (chosen.isEmpty())
                return {};
            context.lines << "Sent once more without it:";
            announceOrder(context, chosen, rules, portfolio);
        }
    }
    return {};
}

// Open orders, and orders the notes settled in part, are looked at even when nothing can be bought.
bool anyUnsettled(const QList<JournalEntry> &recent)
{
    return std::any_of(recent.begin(), recent.end(), [](const JournalEntry &e) {
        return !e.settled() ||
               (e.status == JournalStatus::settled &&
                std::any_of(e.confirmations.begin(), e.confirmations.end(),
                            [](const JournalConfirmation &c) { return !c.investedAmount.isPositive(); }));
    });
}

// A service that keeps the account's loans out of its own listing: the release is searched before the
// cash is asked for, and what became of earlier orders is learnt after this run's order, even when the
// order failed.
void searchFirstThenSettle(ToolContext &context, const LoanFilter &filter, const MoneyRules &rules,
                           std::optional<qint64> portfolio, BuyerJournal &journal,
                           const QList<JournalEntry> &recent)
{
    QSet<QString> placed;
    std::exception_ptr failure;
    try {
        ListingSearches searches = searchFirst(context, filter);
        const int limit = qMin(allowedNotes(context, rules), context.market.maxLoansPerOrder());
        if (limit > 0) {
            if (portfolio)
                checkPortfolio(context, *portfolio);
            const QSet<qint64> leftOut = context.market.journalLeftOut(recent, settlingRun(context)) +
                                         leaveOutRefused(context, recent);
            const QList<Loan> chosen = chooseOrder(context, filter, leftOut, limit, std::move(searches));
            if (!chosen.isEmpty()) {
                if (const QString name = placeChosen(context, journal, chosen, rules, portfolio);
                    !name.isEmpty())
                    placed.insert(name);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (anyUnsettled(recent)) {
        try {
            settleEarlierOrders(context, journal, recent, placed);
        } catch (const AppError &error) {
            if (!failure)
                throw;
            context.lines << "The orders of earlier runs could not be settled: " + error.text().toUtf8();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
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
    BuyerJournal journal = buyerJournal(context);
    const QList<JournalEntry> recent = recentOrders(context, journal);
    if (context.market.searchesFirst()) {
        searchFirstThenSettle(context, filter, rules, portfolio, journal, recent);
        return;
    }

    const int limit = qMin(allowedNotes(context, rules), context.market.maxLoansPerOrder());
    if (limit == 0 && !anyUnsettled(recent))
        return;
    if (limit > 0 && portfolio)
        checkPortfolio(context, *portfolio);
    const QSet<qint64> leftOut = settleEarlierOrders(context, journal, recent);
    if (limit == 0)
        return;

    const QList<Loan> chosen =
        chooseOrder(context, filter, leftOut + leaveOutRefused(context, recent), limit);
    if (!chosen.isEmpty())
        placeChosen(context, journal, chosen, rules, portfolio);
}
