// One marketplace as the tools use it. The buyers' sequence, the filter, the journal and the locks are
// written once above this; each service turns these calls into its own requests and answers.
#pragma once

#include "Loan.h"
#include "ServiceAnswers.h"
#include "platform/ServiceKind.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

// The answer to one order: its number when the service gave one, and the outcome per loan.
struct SentOrder
{
    std::optional<qint64> orderInstructId; // none: the service executed none of its lines
    QList<OrderConfirmation> confirmations;
};

class LoanService
{
public:
    virtual ~LoanService() = default;
    virtual ServiceKind kind() const = 0;

    // The account's figures, one "name: value" line each; the cash line holds the word availableCash.
    virtual QList<QByteArray> summaryLines() = 0;
    virtual double availableCash() = 0;

    // One line per portfolio, number and name; and the numbers alone.
    virtual QList<QByteArray> portfolioLines() = 0;
    virtual QSet<qint64> portfolioIds() = 0;

    // What the account's notes hold of each loan.
    virtual QHash<qint64, double> heldByLoan() = 0;

    // Every loan listed now, every page read; unreadable ones named in skipped.
    virtual Listing listing() = 0;

    // One order for all these loans, sent once: every failure throws an OrderFailure that says whether
    // the order may have executed all the same.
    virtual SentOrder placeOrder(const QList<Loan> &loans, double amountPerNote, qint64 portfolio) = 0;
};
