// The real buyer's choice of loans from the listing, and the listed loans that could not be read.
#pragma once

#include "ToolRun.h"
#include "loanfilter/Loan.h"
#include "loanfilter/LoanFilter.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>

#include <optional>

// The loans of the listing that could not be read or cannot be ordered, kept in `seen` and said once
// however often they are listed again.
void noteSkipped(const Listing &listing, Listing &seen);
void reportSkipped(ToolContext &context, const Listing &seen);

// The searches of one release: counted, the patience timed from the first, and a listing searched ahead
// of the choice kept for it.
struct ListingSearches
{
    int failed = 0;
    int answered = 0;
    QString lastFailure;
    QElapsedTimer patience;
    std::optional<Listing> ahead;
};

// The release's first search, made before anything else the run asks for, so that a release is seen as
// it opens; a failure in passing is counted for the searches that follow.
ListingSearches searchFirst(ToolContext &context, const LoanFilter &filter);

// Choose: the listing, asked again once a second until a loan passes or the patience ends; a failed
// search asked again after a growing wait (where the service allows it). Once a loan passes, the loans
// the account already has a live bid on are left out too. At most `limit` loans, best rate first.
QList<Loan> chooseOrder(ToolContext &context, const LoanFilter &filter, QSet<qint64> leftOut, int limit,
                        ListingSearches searches = {});
