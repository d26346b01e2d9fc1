// What every service shares unless it says otherwise.
#include "LoanService.h"

#include "Buying.h"

QByteArray LoanService::loanLine(const Loan &loan) const
{
    return ::loanLine(loan);
}

int LoanService::listingPatienceMs() const
{
    return kListingPatienceMs;
}
