// Lending Club's requests and answers behind the tools' service interface.
#include "LendingClubService.h"

#include "ServiceAnswers.h"
#include "common/HiddenSecrets.h"

#include <QJsonArray>
#include <QJsonDocument>

// The pace is split between two places: its spacing goes to the client, which spaces every
// request, and its listing patience is kept here for listingPatienceMs.
LendingClubService::LendingClubService(const QUrl &base, const QByteArray &version, const QByteArray &apiKey,
                                       const QByteArray &investorId, const LendingClubPace &pace)
    : client_(base, version, apiKey, pace.spacingMs), apiKey_(apiKey), investorId_(investorId),
      listingPatienceMs_(pace.listingPatienceMs)
{
}

QString LendingClubService::withoutSecrets(const QString &text) const
{
    // With no key there is nothing to hide, so the text comes back as given.
    if (apiKey_.isEmpty())
        return text;
    return hideSecrets(text, {QString::fromLatin1(apiKey_)}, kHiddenApiKey);
}

QString LendingClubService::accountPath(const char *endpoint) const
{
    // For investor "123" and "summary" this gives "accounts/123/summary"; the client puts
    // "<base>/api/investor/<version>/" in front of it.
    return QStringLiteral("accounts/%1/%2").arg(QString::fromLatin1(investorId_), QLatin1String(endpoint));
}

QList<QByteArray> LendingClubService::summaryLines()
{
    // Each call asks the service afresh, so summaryLines and availableCash make one request each
    // for the same summary.
    return ::summaryLines(client_.get(accountPath("summary")));
}

Decimal LendingClubService::availableCash()
{
    return ::availableCash(client_.get(accountPath("summary")));
}

QList<QByteArray> LendingClubService::portfolioLines()
{
    return ::portfolioLines(client_.get(accountPath("portfolios")));
}

QSet<qint64> LendingClubService::portfolioIds()
{
    return ::portfolioIds(client_.get(accountPath("portfolios")));
}

QHash<qint64, Decimal> LendingClubService::heldByLoan()
{
    return noteAmountsByLoan(client_.get(accountPath("notes")));
}

Listing LendingClubService::listing(const LoanFilter &)
{
    return listedLoans(client_.get(kListingPath));
}

SentOrder LendingClubService::placeOrder(const QList<Loan> &loans, Decimal amountPerNote, qint64 portfolio,
                                         const std::function<void(const SentOrder &)> &)
{
    // One order line per loan, each with the same amount and portfolio; the service answers with
    // one confirmation per line.
    QJsonArray orders;
    for (const Loan &loan : loans) {
        orders.append(QJsonObject{{QStringLiteral("loanId"), loan.id},
                                  {QStringLiteral("requestedAmount"), amountPerNote.toDouble()},
                                  {QStringLiteral("portfolioId"), portfolio}});
    }
    // The account number goes as a JSON number in "aid", beside its place in the path.
    const QJsonObject body{{QStringLiteral("aid"), investorId_.toLongLong()},
                           {QStringLiteral("orders"), orders}};
    const QJsonObject answer =
        client_.postOrder(accountPath("orders"), QJsonDocument(body).toJson(QJsonDocument::Compact));
    // By now postOrder has judged the answer a success, so a confirmation that cannot be read is
    // reported with kOrderNotRepeated in front, the form postOrder gives a placed order it cannot
    // read.
    try {
        SentOrder sent;
        sent.confirmations = orderConfirmations(answer);
        sent.orderInstructId = orderInstructId(answer);
        return sent;
    } catch (const AppError &error) {
        throw OrderFailure(kOrderNotRepeated + error.text(), true);
    }
}

QSet<qint64> LendingClubService::settleEarlierOrders(const QList<JournalEntry> &recent,
                                                     const SettlingRun &run,
                                                     const std::function<void(const EarlierOrder &)> &found)
{
    // The notes are read once, and every earlier order is judged against what they say the account
    // holds now.
    const QHash<qint64, Decimal> held = heldByLoan();
    const EarlierOrders earlier = judgeEarlierOrders(recent, held, run.clock.now(), run.account, run.service);
    for (const EarlierOrder &order : earlier.toSettle)
        found(order);
    return earlier.leftOut;
}
