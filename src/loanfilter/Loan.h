// A loan of the service's listing, as far as the buyers look at it.
#pragma once

#include "platform/Decimal.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// Every field a criterion judges may be unknown: the service answers "NULL", null or leaves the field
// out. An unknown value fails a criterion set on its field and passes an empty one.
struct Loan
{
    qint64 id = 0; // always known: a loan without a readable id is not a loan the buyers can name or order
    std::optional<Decimal> loanAmount;
    std::optional<double> intRate;
    std::optional<int> term;
    std::optional<QByteArray> grade; // "A".."G"
    QByteArray subGrade;             // "C1"; shown, not judged; empty when unknown
    // Unknown is also how the service says "not employed".
    std::optional<int> empLengthMonths;
    std::optional<QByteArray> homeOwnership;
    std::optional<Decimal> annualInc;
    std::optional<QByteArray> purpose; // the service's words, "major_purchase" among them
    std::optional<QByteArray> addrState;
    std::optional<int> delinq2Yrs;
    std::optional<int> inqLast6Mths;
};
