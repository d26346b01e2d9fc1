// The real buyer's choice: the listing searched until a loan passes, failed searches tried again, and the
// account's live bids left out.
#include "Choosing.h"

#include "Buying.h"
#include "EarlierOrders.h"
#include "HttpTransport.h"
#include "LoanService.h"
#include "platform/AppError.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <utility>

namespace {

void noteOnce(const QList<QByteArray> &lines, QList<QByteArray> &into)
{
    for (const QByteArray &line : lines) {
        if (!into.contains(line))
            into << line;
    }
}

void report(ToolContext &context, const QList<QByteArray> &lines, const char *one, const char *many,
            const QByteArray &prefix)
{
    if (lines.isEmpty())
        return;
    context.lines << QByteArray::number(lines.size()) + (lines.size() == 1 ? one : many);
    for (const QByteArray &line : lines)
        context.lines << prefix + line;
}

} // namespace

void noteSkipped(const Listing &listing, Listing &seen)
{
    noteOnce(listing.skipped, seen.skipped);
    noteOnce(listing.notOrderable, seen.notOrderable);
}

void reportSkipped(ToolContext &context, const Listing &seen)
{
    report(context, seen.skipped, " listed loan could not be read and was skipped:",
           " listed loans could not be read and were skipped:", "Skipped ");
    report(context, seen.notOrderable, " listed loan cannot be ordered now and was left out:",
           " listed loans cannot be ordered now and were left out:", "Left out ");
}

namespace {

// A failed search tried again after 1, 2, 4, then every 8 seconds.
constexpr qint64 kSearchBackoffFirstMs = 1000;
constexpr qint64 kSearchBackoffCapMs = 8000;

// One search; a failure in passing, where the service allows another try, is counted and gives nothing.
std::optional<Listing> search(ToolContext &context, const LoanFilter &filter, ListingSearches &searches)
{
    try {
        Listing listing = context.market.listing(filter);
        ++searches.answered;
        return listing;
    } catch (const PassingFailure &failure) {
        if (!context.market.searchesAgainAfterFailure())
            throw;
        ++searches.failed;
        searches.lastFailure = failure.text();
        return std::nullopt;
    }
}

// The loans the account has a live order of its own for at the service, whichever folder, session or
// copy of the journal sent it: none of them is ordered. A service that cannot tell stops the run.
QSet<qint64> leaveOutLiveBids(ToolContext &context, const QList<Loan> &chosen)
{
    QSet<qint64> bids;
    try {
        bids = context.market.loansWithBids(orderMemoryStart(context.clock.now()));
    } catch (const AppError &error) {
        throw AppError(QStringLiteral("The account's orders could not be read, so no order is sent: ") +
                       error.text());
    }
    QList<QByteArray> named;
    for (const Loan &loan : chosen) {
        if (bids.contains(loan.id))
            named << QByteArray::number(loan.id);
    }
    if (!named.isEmpty())
        context.lines << "Left out, the account already has a bid on them (an order of another folder, "
                         "session or run): " +
                             named.join(", ");
    return bids;
}

} // namespace

ListingSearches searchFirst(ToolContext &context, const LoanFilter &filter)
{
    ListingSearches searches;
    searches.patience.start();
    searches.ahead = search(context, filter, searches);
    return searches;
}

// Choose: the listing, asked again once a second until a loan passes or the patience ends; a failed
// search asked again after a growing wait.
QList<Loan> chooseOrder(ToolContext &context, const LoanFilter &filter, QSet<qint64> leftOut, int limit,
                        ListingSearches searches)
{
    QList<Loan> chosen;
    Listing skipped;
    bool bidsKnown = false;
    const qint64 patienceMs = context.market.listingPatienceMs();
    QElapsedTimer &patience = searches.patience;
    if (!patience.isValid())
        patience.start();
    while (true) {
        const std::optional<Listing> listing =
            searches.ahead ? std::exchange(searches.ahead, std::nullopt) : search(context, filter, searches);
        if (listing) {
            noteSkipped(*listing, skipped);
            chosen = chooseLoans(filter, listing->loans, leftOut, limit);
            if (!chosen.isEmpty() && !bidsKnown) {
                // Asked once a loan passes, so that the search is never later for it.
                leftOut.unite(leaveOutLiveBids(context, chosen));
                bidsKnown = true;
                chosen = chooseLoans(filter, listing->loans, leftOut, limit);
            }
            if (!chosen.isEmpty() || patience.elapsed() + kListingAgainMs > patienceMs)
                break;
            continue;
        }
        const qint64 left = patienceMs - patience.elapsed();
        if (left <= 0)
            break;
        const int doublings = std::min(searches.failed - 1, 3);
        QThread::msleep(
            quint64(std::min(std::min(kSearchBackoffFirstMs << doublings, kSearchBackoffCapMs), left)));
    }
    if (searches.answered == 0)
        throw AppError(QStringLiteral("No search of the listing succeeded within %1 seconds (%2 failed; the "
                                      "last: %3); nothing was ordered")
                           .arg(patienceMs / 1000)
                           .arg(searches.failed)
                           .arg(searches.lastFailure));
    reportSkipped(context, skipped);
    if (searches.failed > 0)
        context.lines << QByteArray::number(searches.failed) +
                             (searches.failed == 1 ? " search failed and was tried again: "
                                                   : " searches failed and were tried again; the last: ") +
                             searches.lastFailure.toUtf8();
    if (chosen.isEmpty())
        context.lines << "No listed loan passed the filter within " + QByteArray::number(patienceMs / 1000) +
                             " seconds; nothing was ordered";
    return chosen;
}
