// The buyers' sequence of requests and their result lines.
#include "Buying.h"

#include "LoanFilter.h"
#include "MoneyRules.h"
#include "ServiceAnswers.h"
#include "account/OrderJournal.h"
#include "filter/BuyingFilter.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <csignal>

namespace {

QByteArray now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
}

LoanFilter readFilter(const Directories &dirs)
{
    const QString path = dirs.programFile(kFilterFileName);
    if (!fileExists(path))
        throw AppError(QStringLiteral("There is no Filter.txt in %1").arg(dirs.program));
    return parseFilterText(readWholeFile(path, FileErrors::Stream));
}

// Asks for the cash and says how many notes the rules allow; nothing to buy ends the run here.
int allowedNotes(ToolContext &context, const MoneyRules &rules)
{
    const double cash = availableCash(context.client.get(context.accountPath("summary")));
    const int limit = noteLimit(rules, cash);
    context.lines << "Available cash " + numberText(cash) + ", " + QByteArray::number(rules.amountPerNote) +
                         " per note, at most " + QByteArray::number(rules.maxPerSession) +
                         " per session: up to " + QByteArray::number(limit) + " notes";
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

// Test hook: QUORVANE_BUYER_HOLD=<step> makes the buyer stop itself (SIGSTOP) at that step, so that a
// test can kill it exactly there. Unset, as it always is outside the tests, it changes nothing.
void holdAt(const char *step)
{
    static const QByteArray hold = qgetenv("QUORVANE_BUYER_HOLD");
    if (!hold.isEmpty() && hold == step)
        std::raise(SIGSTOP);
}

QByteArray idList(const QList<qint64> &ids)
{
    QList<QByteArray> texts;
    for (qint64 id : ids)
        texts << QByteArray::number(id);
    return texts.join(", ");
}

// Orders of earlier runs whose outcome is not known are looked up among the account's notes and the
// finding written down. Returns the loans of those that stay unknown: they must not be ordered again.
QSet<qint64> settleEarlierOrders(ToolContext &context, const QString &journal,
                                 const QList<JournalEntry> &entries, const QJsonObject &notes)
{
    QSet<qint64> unsettledLoans;
    std::optional<QHash<qint64, double>> held;
    QString failure;
    try {
        held = noteAmountsByLoan(notes);
    } catch (const AppError &error) {
        failure = error.text();
    }
    for (const JournalEntry &entry : entries) {
        if (entry.settled())
            continue;
        // Another account's notes say nothing about this order.
        if (held && entry.account == QString::fromLatin1(context.settings.investorId)) {
            QList<JournalConfirmation> confirmations;
            for (const JournalOrder &order : entry.orders)
                confirmations << JournalConfirmation{
                    order.loanId, order.requestedAmount, held->value(order.loanId), {}};
            try {
                appendJournalLine(journal, journalOutcomeLine(entry.key, QDateTime::currentDateTime(),
                                                              JournalStatus::settled, {}, confirmations));
                QList<qint64> bought;
                for (const JournalConfirmation &c : confirmations) {
                    if (c.investedAmount > 0)
                        bought << c.loanId;
                }
                context.lines << "The order " + entry.key.toLatin1() +
                                     " of an earlier run had no known outcome; " +
                                     "the account's notes show " +
                                     (bought.isEmpty() ? QByteArray("none of its loans")
                                                       : "loans " + idList(bought)) +
                                     " bought";
                continue;
            } catch (const AppError &error) {
                failure = error.text();
            }
        }
        QList<qint64> loans;
        for (const JournalOrder &order : entry.orders) {
            unsettledLoans.insert(order.loanId);
            loans << order.loanId;
        }
        context.lines << "The order " + entry.key.toLatin1() +
                             " of an earlier run has no known outcome and could not be settled" +
                             (failure.isEmpty() ? QByteArray() : " (" + failure.toUtf8() + ")") +
                             "; its loans are left out of this order: " + idList(loans);
    }
    return unsettledLoans;
}

// "failed" when the order surely did not execute, "unknown" when it may have.
QString failureStatus(const QString &error)
{
    if (error.startsWith(kOrderNotRepeated) || error.startsWith(QLatin1String("The service answered")))
        return JournalStatus::unknown;
    return JournalStatus::failed;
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
    context.lines << "Test buy " + now() + ": no order is placed";
    const LoanFilter filter = readFilter(context.dirs);
    const MoneyRules rules = checkMoneyRules(context.settings.amountPerNote, context.settings.maxPerSession);
    const int limit = allowedNotes(context, rules);
    if (limit == 0)
        return;
    const Listing listing = listedLoans(context.client.get(kListingPath));
    const QList<Loan> passing = chooseLoans(filter, listing.loans, {}, int(listing.loans.size()));
    const QList<Loan> chosen = passing.mid(0, limit);
    context.lines << QByteArray::number(listing.entries) + " loans listed, " +
                         QByteArray::number(passing.size()) + " pass every criterion of the filter";
    reportSkipped(context, listing.skipped);
    if (chosen.isEmpty()) {
        context.lines << "No listed loan passes the filter";
        return;
    }
    context.lines << "These " + QByteArray::number(chosen.size()) + " would be bought, " +
                         QByteArray::number(rules.amountPerNote) + " each, best rate first:";
    for (const Loan &loan : chosen)
        context.lines << loanLine(loan);
}

void realBuy(ToolContext &context)
{
    context.lines << "Real buy " + now();
    const LoanFilter filter = readFilter(context.dirs);
    const MoneyRules rules = checkMoneyRules(context.settings.amountPerNote, context.settings.maxPerSession);
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,18}$"));
    if (!number.match(QString::fromLatin1(context.settings.portfolio)).hasMatch())
        throw AppError(QStringLiteral("The portfolio number in config.txt must be a number, not \"%1\"")
                           .arg(QString::fromLatin1(context.settings.portfolio)));
    const QString journal = context.dirs.programFile(kOrderJournalFileName);
    QList<JournalEntry> entries;
    try {
        entries = readOrderJournalFile(journal);
    } catch (const AppError &error) {
        // Without it, an earlier order whose outcome is unknown could be sent again.
        throw AppError(QStringLiteral("The order journal cannot be read, so no order is sent: ") +
                       error.text());
    }
    const bool unsettled =
        std::any_of(entries.begin(), entries.end(), [](const JournalEntry &e) { return !e.settled(); });
    const int limit = allowedNotes(context, rules);
    if (limit == 0 && !unsettled)
        return;
    const QJsonObject notes = context.client.get(context.accountPath("notes"));
    QSet<qint64> owned = ownedLoanIds(notes);
    if (unsettled)
        owned.unite(settleEarlierOrders(context, journal, entries, notes));
    if (limit == 0)
        return;

    QList<Loan> chosen;
    QList<QByteArray> skipped;
    QElapsedTimer patience;
    patience.start();
    while (true) {
        const Listing listing = listedLoans(context.client.get(kListingPath));
        noteSkipped(listing, skipped);
        chosen = chooseLoans(filter, listing.loans, owned, limit);
        if (!chosen.isEmpty() || patience.elapsed() + kRequestSpacingMs > kListingPatienceMs)
            break;
    }
    reportSkipped(context, skipped);
    if (chosen.isEmpty()) {
        context.lines << "No listed loan passed the filter within " +
                             QByteArray::number(kListingPatienceMs / 1000) + " seconds; nothing was ordered";
        return;
    }

    const qint64 portfolio = context.settings.portfolio.toLongLong();
    QJsonArray orders;
    for (const Loan &loan : chosen) {
        orders.append(QJsonObject{{QStringLiteral("loanId"), loan.id},
                                  {QStringLiteral("requestedAmount"), double(rules.amountPerNote)},
                                  {QStringLiteral("portfolioId"), portfolio}});
    }
    const QJsonObject body{{QStringLiteral("aid"), context.settings.investorId.toLongLong()},
                           {QStringLiteral("orders"), orders}};
    context.lines << "Order for " + QByteArray::number(chosen.size()) + " notes of " +
                         QByteArray::number(rules.amountPerNote) + " into portfolio " +
                         context.settings.portfolio + ":";
    for (const Loan &loan : chosen)
        context.lines << loanLine(loan);

    // Written down before it is sent: a run that dies from here on leaves the order for the next to settle.
    const QString key = newOrderKey(QDateTime::currentDateTimeUtc(), QCoreApplication::applicationPid());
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
    holdAt("before-intent");
    try {
        appendJournalLine(journal, journalIntentLine(key, QDateTime::currentDateTime(),
                                                     QString::fromLatin1(context.settings.investorId),
                                                     portfolio, intended));
    } catch (const AppError &error) {
        throw AppError(QStringLiteral("The order was not sent: ") + error.text());
    }
    holdAt("after-intent");

    QList<OrderConfirmation> confirmations;
    std::optional<qint64> order;
    try {
        const QJsonObject answer = context.client.postOrder(
            context.accountPath("orders"), QJsonDocument(body).toJson(QJsonDocument::Compact));
        try {
            confirmations = orderConfirmations(answer);
            order = orderInstructId(answer);
        } catch (const AppError &error) {
            throw AppError(kOrderNotRepeated + error.text());
        }
    } catch (const AppError &error) {
        holdAt("after-send");
        try {
            appendJournalLine(journal, journalOutcomeLine(key, QDateTime::currentDateTime(),
                                                          failureStatus(error.text()), {}, {}, error.text()));
        } catch (const AppError &journalError) {
            context.lines << "The order's outcome could not be written to the journal: " +
                                 journalError.text().toUtf8();
        }
        throw;
    }
    holdAt("after-send");
    QList<JournalConfirmation> outcome;
    for (const OrderConfirmation &c : confirmations) {
        QStringList statuses;
        for (const QByteArray &status : c.executionStatus)
            statuses << QString::fromLatin1(status);
        outcome << JournalConfirmation{c.loanId, c.requestedAmount, c.investedAmount, statuses};
    }
    try {
        appendJournalLine(journal, journalOutcomeLine(key, QDateTime::currentDateTime(),
                                                      JournalStatus::answered, order, outcome));
    } catch (const AppError &error) {
        // The next run settles the order from the account's notes.
        context.lines << "The order's outcome could not be written to the journal: " + error.text().toUtf8();
    }
    holdAt("after-answer");

    // The service names no order when it executed none of its lines.
    context.lines << (order ? "The service's answer, order " + QByteArray::number(*order) + ":"
                            : QByteArray("The service's answer, without an order number:"));
    for (const OrderConfirmation &c : confirmations) {
        context.lines << "Loan " + QByteArray::number(c.loanId) + " requested " +
                             numberText(c.requestedAmount) + " invested " + numberText(c.investedAmount) +
                             " " + c.executionStatus.join(' ');
    }
}
