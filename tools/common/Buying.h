// The two buyers: the test buy that only reports, and the real buy that places one order.
#pragma once

#include "ToolRun.h"
#include "loanfilter/Loan.h"

constexpr int kListingPatienceMs = 30000; // how long the real buyer waits for a passing loan to be listed
constexpr int kListingAgainMs = 1000; // the listing is asked for again at the clients' pace, once a second

// Reads Filter.txt and the money rules, asks for the cash and the listing, and lists the loans it would
// buy and why. Places no order.
void testBuy(ToolContext &context);

// The same choice minus the loans the account owns, asking for the listing again once a second until a
// loan passes or the patience ends; then one order for all of them, and the service's answer per loan.
void realBuy(ToolContext &context);

// One line per loan: what it was chosen by.
QByteArray loanLine(const Loan &loan);
