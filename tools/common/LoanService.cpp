// What every service shares unless it says otherwise.
#include "LoanService.h"

#include "Buying.h"

QByteArray LoanService::loanLine(const Loan &loan) const
{
    // The scope operator picks Buying.h's free loanLine; unqualified, the name would find this
    // member and recurse without end.
    return ::loanLine(loan);
}

int LoanService::listingPatienceMs() const
{
    return kListingPatienceMs;
}

QList<JournalConfirmation> journalConfirmations(const QList<OrderConfirmation> &confirmations)
{
    QList<JournalConfirmation> outcome;
    for (const OrderConfirmation &c : confirmations) {
        QStringList statuses;
        // Each status byte becomes one character, as the service's text was read in Latin-1.
        for (const QByteArray &status : c.executionStatus)
            statuses << QString::fromLatin1(status);
        outcome << JournalConfirmation{c.loanId, c.requestedAmount, c.investedAmount, statuses};
    }
    return outcome;
}
