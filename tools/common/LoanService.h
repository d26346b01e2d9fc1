// One marketplace as the tools use it. The buyers' sequence, the filter, the journal and the locks are
// written once above this; each service turns these calls into its own requests and answers.
#pragma once

#include "EarlierOrders.h"
#include "ServiceResults.h"
#include "loanfilter/Loan.h"
#include "loanfilter/LoanFilter.h"
#include "platform/Decimal.h"
#include "platform/ServiceKind.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <climits>
#include <functional>
#include <optional>

class OrderFailure;

// The answer to one order: its number when the service gave one, and the outcome per loan.
struct SentOrder
{
    std::optional<qint64> orderInstructId; // none: the service executed none of its lines
    QString orderId;                       // a service that names its orders by text
    bool pending = false;                  // some lines are still to be settled by the service
    QList<OrderConfirmation> confirmations;
};

// The service's outcome per loan as the journal keeps it.
QList<JournalConfirmation> journalConfirmations(const QList<OrderConfirmation> &confirmations);

class LoanService
{
public:
    virtual ~LoanService() = default;
    virtual ServiceKind kind() const = 0;
    // The account as the service itself knows it, where that is not config.txt's account number: every
    // folder using it shares one account lock and one account journal.
    virtual std::optional<QString> accountIdentity() const { return std::nullopt; }
    // Every request from now on also keeps the pace shared by the account's tools in this file.
    virtual void sharePace(const QString & /*paceFile*/) {}
    // The text with the service's secrets hidden as the result files hide them: for texts that reach a
    // file by another way, such as the journal's failure lines.
    virtual QString withoutSecrets(const QString &text) const { return text; }

    // The account's figures, one "name: value" line each; the cash line holds the word availableCash.
    virtual QList<QByteArray> summaryLines() = 0;
    virtual Decimal availableCash() = 0;

    // One line per portfolio, number and name; and the numbers alone.
    virtual QList<QByteArray> portfolioLines() = 0;
    virtual QSet<qint64> portfolioIds() = 0;

    // What the account's notes hold of each loan.
    virtual QHash<qint64, Decimal> heldByLoan() = 0;

    // Every loan listed now, every page read; unreadable ones named in skipped. The filter may narrow
    // what the service sends; every loan is still judged by it afterwards.
    virtual Listing listing(const LoanFilter &filter) = 0;
    // One line per listed loan for the result files.
    virtual QByteArray loanLine(const Loan &loan) const;
    // How each criterion the filter sets was read where the service has no exact field for it.
    virtual QList<QByteArray> criteriaNotes(const LoanFilter &) const { return {}; }
    virtual LoanFilter readFilter(const QByteArray &text) const { return parseFilterText(text, kind()); }

    // Whether orders go into one of the account's portfolios.
    virtual bool hasPortfolios() const { return true; }
    virtual int maxLoansPerOrder() const { return INT_MAX; }
    // How long the real buyer keeps asking for the listing until a loan passes.
    virtual int listingPatienceMs() const;
    // Whether a search that failed in passing (see PassingFailure) is tried again within that time: a
    // release is then not lost to one failed request.
    virtual bool searchesAgainAfterFailure() const { return false; }

    // One order for all these loans, sent once: every failure throws an OrderFailure that says whether
    // the order may have executed all the same. A service that settles its lines later calls accepted
    // with the order as taken, before it waits for them.
    virtual SentOrder placeOrder(const QList<Loan> &loans, Decimal amountPerNote, qint64 portfolio,
                                 const std::function<void(const SentOrder &)> &accepted) = 0;
    // The loan that made the service refuse a whole order, when it names one: the order may be sent
    // once more without it.
    virtual std::optional<qint64> refusedLoan(const OrderFailure &) const { return std::nullopt; }
    // The same loan read back from such a failure's text as the journal keeps it.
    virtual std::optional<qint64> refusedLoanIn(const QString & /*failureText*/) const
    {
        return std::nullopt;
    }
    // The order of these loans whose answer was lost, sent at sentAt, as the service shows it now and
    // followed until it settles or the buyer's wait ends; none where the service cannot tell.
    virtual std::optional<SentOrder> lostOrder(const QList<qint64> & /*loans*/, const QDateTime & /*sentAt*/)
    {
        return std::nullopt;
    }
    // The loans of which the account has a live order of its own (Prosper: bids PENDING or INVESTED in
    // the account's orders since `since`, every page read). Throws an AppError when it cannot tell.
    virtual QSet<qint64> loansWithBids(const QDateTime & /*since*/) { return {}; }

    // Whether the service itself keeps the account's loans out of its listing and knows its live bids
    // (Prosper: the `invested` flag and the order list), so that the journal alone says what else to leave
    // out: the release's first search is then the run's first request, and earlier orders are settled
    // after this run's order. Those left out by the journal are journalLeftOut's.
    virtual bool searchesFirst() const { return false; }
    virtual QSet<qint64> journalLeftOut(const QList<JournalEntry> & /*recent*/,
                                        const SettlingRun & /*run*/) const
    {
        return {};
    }

    // What became of the open orders of earlier runs among `recent` (the journal's, oldest first), as this
    // service learns it: Lending Club from the account's notes, Prosper from each order itself. Each
    // finding is handed to `found`, in the journal's order, as soon as it is made (the caller writes it
    // down before the next order is looked up). Returns the loans this run must not order: those the
    // account's notes show, and those the recent orders keep out by this service's rules.
    virtual QSet<qint64> settleEarlierOrders(const QList<JournalEntry> &recent, const SettlingRun &run,
                                             const std::function<void(const EarlierOrder &)> &found) = 0;
};
