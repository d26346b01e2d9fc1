// How much of one order line the service invests, and the execution statuses it reports.
#include "OrderRules.h"

#include "Loan.h"

#include <cmath>

namespace market {

namespace {

// Larger requests are cut to this before any arithmetic so that no conversion overflows.
constexpr double kLargestRequest = 1e9;

// Floors to a multiple of kNoteStep: with a step of 25, 80 becomes 75.
qint64 wholeNotes(double dollars)
{
    return qint64(std::floor(dollars / kNoteStep)) * kNoteStep;
}

} // namespace

OrderLineOutcome decideOrderLine(const OrderLineFacts &facts)
{
    OrderLineOutcome out;
    if (!facts.loanInFunding) {
        out.executionStatus << status::notInFunding;
        return out;
    }
    // NaN and infinity are refused before any conversion to an integer.
    if (!std::isfinite(facts.requestedAmount) || facts.requestedAmount < kNoteStep) {
        out.executionStatus << status::requestedLow;
        return out;
    }
    qint64 amount = wholeNotes(std::min(facts.requestedAmount, kLargestRequest));
    bool cut = false;
    // The comparison is with the request as sent, so a request above kLargestRequest is also
    // reported as rounded.
    if (double(amount) != facts.requestedAmount)
        out.executionStatus << status::requestedRounded;

    const qint64 room = std::max<qint64>(0, wholeNotes(facts.loanAmount - facts.fundedAmount));
    if (amount > room) {
        amount = room;
        cut = true;
        out.executionStatus << status::loanAmountExceeded;
    }
    // Cash in cents is cut to whole notes: with a step of 25, 9990 cents allows 75 dollars.
    const qint64 cash = std::max<qint64>(0, facts.availableCents) / (kNoteStep * 100) * kNoteStep;
    if (amount > cash) {
        amount = cash;
        cut = true;
        out.executionStatus << status::insufficientCash;
    }
    out.investedAmount = int(amount);
    // When nothing is invested, no fulfilled, merge or portfolio status is added.
    if (amount == 0)
        return out;

    // Rounding alone still counts as fulfilled; only a cut by the loan's room or by cash withholds
    // it, and prepending puts it first.
    if (!cut)
        out.executionStatus.prepend(status::orderFulfilled);
    if (facts.alreadyHoldsNote)
        out.executionStatus << status::augmentedByMerge;
    if (facts.portfolioGiven)
        out.executionStatus << (facts.portfolioValid ? status::noteAdded : status::notValidPortfolio);
    return out;
}

} // namespace market
