// The marketplace's state in one SQLite file: accounts, portfolios, releases, loans, orders and notes.
#pragma once

#include "Loan.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace market {

struct AccountSpec
{
    QString apiKey;
    qint64 investorId = 0;
    qint64 cashCents = 0;
    qint64 portfolioId = 0;
    QString portfolioName;
};

struct OrderLine
{
    qint64 loanId = 0;
    double requestedAmount = 0.0;
    std::optional<qint64> portfolioId;
};

struct OrderResult
{
    bool ok = false;
    QString error;
    qint64 orderId = 0;
    QJsonArray confirmations;
};

class MarketStore
{
public:
    MarketStore();
    ~MarketStore();
    MarketStore(const MarketStore &) = delete;
    MarketStore &operator=(const MarketStore &) = delete;

    // Opens or creates the file and its tables; false with `error` set when it cannot.
    bool open(const QString &path, QString *error);

    // Creates the account and its portfolio when absent; an existing account keeps its cash and notes.
    bool ensureAccount(const AccountSpec &spec, QString *error);
    std::optional<qint64> investorForKey(const QString &apiKey);

    QJsonObject summary(qint64 investorId);
    QJsonObject portfolios(qint64 investorId);
    QJsonObject notes(qint64 investorId);
    // Loans still in funding at `now`: all of them, or only those of the latest release.
    QJsonObject listing(bool showAll, const QDateTime &now);

    std::optional<Loan> loan(qint64 id);
    int loansInFunding(const QDateTime &now);
    int releaseCount();
    qint64 nextLoanId();
    bool addRelease(const QList<Loan> &loans, const QDateTime &listD, QString *error);

    // Loans listed by `now` and not yet expired, funded or not, in id order.
    QList<Loan> loansOnSale(const QDateTime &now);
    // The SQLite connection, for the other faces that keep their own tables in the same file.
    QString connectionName() const { return connectionName_; }

    // One order is one write transaction, so concurrent buyers of a loan never fund more than it asks.
    OrderResult placeOrder(qint64 investorId, const QList<OrderLine> &lines, const QDateTime &now);

private:
    bool exec(const QString &sql, QString *error);

    QString connectionName_;
};

} // namespace market
