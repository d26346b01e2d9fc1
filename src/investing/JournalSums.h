// The journal's dollars added up exactly, and the bids a service took but has not settled yet.
#pragma once

#include "account/OrderJournal.h"
#include "platform/Decimal.h"

#include <QString>

// A sum of amounts of 0 or more. Past what Decimal holds (some nine trillion dollars), which only a damaged
// journal reaches, it stops at the largest amount and says so, where Decimal's own sum would throw.
class DollarSum
{
public:
    DollarSum() = default;
    explicit DollarSum(Decimal start) : sum_(start) {}
    DollarSum &operator+=(Decimal dollars);
    Decimal value() const { return sum_; }
    bool beyondRange() const { return beyond_; }
    bool operator==(const DollarSum &) const = default;

private:
    Decimal sum_;
    bool beyond_ = false;
};

// "$12.50", "$100.00"; "more than $9223372036854.77" past the range.
QString centsText(const DollarSum &sum);

// The line of `loanId` in the order's outcome, or none.
const JournalConfirmation *confirmationOf(const JournalEntry &entry, qint64 loanId);

// A bid that is still to be settled: its order's outcome is "pending" and its line is missing, or invests
// nothing yet and the service still calls it PENDING (an EXPIRED bid is decided).
bool bidPending(const JournalEntry &entry, const JournalConfirmation *confirmation);
