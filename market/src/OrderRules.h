// How much of one order line the service invests, and the execution statuses it reports.
#pragma once

#include <QStringList>

#include <optional>

namespace market {

namespace status {
inline const QString orderFulfilled = "ORDER_FULFILLED";
inline const QString loanAmountExceeded = "LOAN_AMNT_EXCEEDED";
inline const QString notInFunding = "NOT_AN_INFUNDING_LOAN";
inline const QString requestedLow = "REQUESTED_AMNT_LOW";
inline const QString requestedRounded = "REQUESTED_AMNT_ROUNDED";
inline const QString augmentedByMerge = "AUGMENTED_BY_MERGE";
inline const QString insufficientCash = "INSUFFICIENT_CASH";
inline const QString noteAdded = "NOTE_ADDED_TO_PORTFOLIO";
inline const QString notValidPortfolio = "NOT_A_VALID_PORTFOLIO";
} // namespace status

// What the order rules need to know of the loan and the buyer at the moment of the order.
struct OrderLineFacts
{
    double requestedAmount = 0.0;
    bool loanInFunding = false; // listed and not expired
    int loanAmount = 0;
    int fundedAmount = 0;
    qint64 availableCents = 0;
    bool portfolioGiven = false;
    bool portfolioValid = false;
    bool alreadyHoldsNote = false; // the buyer owns a note of this loan: a new buy is merged into it
};

struct OrderLineOutcome
{
    int investedAmount = 0; // whole dollars, a multiple of kNoteStep
    QStringList executionStatus;
};

// invested = min(requested, loanAmount - fundedAmount, available cash), each cut down to whole notes.
OrderLineOutcome decideOrderLine(const OrderLineFacts &facts);

} // namespace market
