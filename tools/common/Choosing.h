// The real buyer's choice of loans from the listing, and the listed loans that could not be read.
#pragma once

#include "ToolRun.h"
#include "loanfilter/Loan.h"
#include "loanfilter/LoanFilter.h"

#include <QList>
#include <QSet>

// The loans of the listing that could not be read, each said once however often it is listed again.
void noteSkipped(const Listing &listing, QList<QByteArray> &skipped);
void reportSkipped(ToolContext &context, const QList<QByteArray> &skipped);

// Choose: the listing, asked again once a second until a loan passes or the patience ends; a failed
// search asked again after a growing wait (where the service allows it). Once a loan passes, the loans
// the account already has a live bid on are left out too. At most `limit` loans, best rate first.
QList<Loan> chooseOrder(ToolContext &context, const LoanFilter &filter, QSet<qint64> leftOut, int limit);
