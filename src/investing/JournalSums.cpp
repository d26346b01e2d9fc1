// Exact sums of the journal's dollars, and its pending bids.
#include "JournalSums.h"

#include <limits>

namespace {

const QString kPendingBid = QStringLiteral("PENDING"); // Prosper's word for a bid not executed yet

} // namespace

DollarSum &DollarSum::operator+=(Decimal dollars)
{
    if (qAddOverflow(sum_.millionths, dollars.millionths, &sum_.millionths)) {
        sum_.millionths = std::numeric_limits<qint64>::max();
        beyond_ = true;
    }
    return *this;
}

QString centsText(const DollarSum &sum)
{
    if (sum.beyondRange()) {
        // Cut, not rounded: the sum is more than the largest amount, not about it.
        const Decimal below{sum.value().millionths - sum.value().millionths % (Decimal::kPerUnit / 100)};
        return QStringLiteral("more than $") + QString::fromLatin1(below.centsText());
    }
    return QLatin1Char('$') + QString::fromLatin1(sum.value().centsText());
}

const JournalConfirmation *confirmationOf(const JournalEntry &entry, qint64 loanId)
{
    for (const JournalConfirmation &c : entry.confirmations)
        if (c.loanId == loanId)
            return &c;
    return nullptr;
}

bool bidPending(const JournalEntry &entry, const JournalConfirmation *confirmation)
{
    if (entry.status != JournalStatus::pending)
        return false;
    return !confirmation || (!confirmation->investedAmount.isPositive() &&
                             (confirmation->executionStatus.isEmpty() ||
                              confirmation->executionStatus.first() == kPendingBid));
}
