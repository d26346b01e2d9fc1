// The buyers' sequence of requests and their result lines.
#include "Buying.h"

#include "LoanFilter.h"
#include "MoneyRules.h"
#include "ServiceAnswers.h"
#include "filter/BuyingFilter.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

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
    const int limit = allowedNotes(context, rules);
    if (limit == 0)
        return;
    const QSet<qint64> owned = ownedLoanIds(context.client.get(context.accountPath("notes")));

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
    const QJsonObject answer = context.client.postOrder(context.accountPath("orders"),
                                                        QJsonDocument(body).toJson(QJsonDocument::Compact));
    QList<OrderConfirmation> confirmations;
    std::optional<qint64> order;
    try {
        confirmations = orderConfirmations(answer);
        order = orderInstructId(answer);
    } catch (const AppError &error) {
        throw AppError(kOrderNotRepeated + error.text());
    }

    // The service names no order when it executed none of its lines.
    context.lines << (order ? "The service's answer, order " + QByteArray::number(*order) + ":"
                            : QByteArray("The service's answer, without an order number:"));
    for (const OrderConfirmation &c : confirmations) {
        context.lines << "Loan " + QByteArray::number(c.loanId) + " requested " +
                             numberText(c.requestedAmount) + " invested " + numberText(c.investedAmount) +
                             " " + c.executionStatus.join(' ');
    }
}
