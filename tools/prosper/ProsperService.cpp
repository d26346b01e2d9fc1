// Prosper's requests and answers behind the tools' service interface.
#include "ProsperService.h"

#include "account/AccountJournal.h"
#include "filter/ProsperValues.h"
#include "platform/AppError.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUrlQuery>
#include <cmath>

namespace {

const QString kAccountPath = QStringLiteral("/v1/accounts/prosper/");
const QString kListingsPath = QStringLiteral("/listingsvc/v2/listings/");
const QString kNotesPath = QStringLiteral("/v1/notes/");
constexpr int kOrderPollMs = 1000;
// Orders are looked for from this long before the time asked: the service's clock may run behind ours.
constexpr int kServiceClockSlackSecs = 5 * 60;

QString decimalText(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QString joined(const QList<QByteArray> &words)
{
    return QString::fromLatin1(words.join(','));
}

} // namespace

QString prosperListingQuery(const LoanFilter &filter, int offset, int limit)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("biddable"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("invested"), QStringLiteral("false"));
    // Notes are bought of fractional listings only; whole loans are for Prosper's institutional buyers.
    query.addQueryItem(QStringLiteral("investment_typeid"), QStringLiteral("1"));
    if (!filter.grades.isEmpty())
        query.addQueryItem(QStringLiteral("prosper_rating"), joined(filter.grades));
    if (!filter.terms.isEmpty()) {
        QStringList terms;
        for (int term : filter.terms)
            terms << QString::number(term);
        query.addQueryItem(QStringLiteral("listing_term"), terms.join(QLatin1Char(',')));
    }
    if (!filter.purposes.isEmpty()) {
        QStringList ids;
        for (const QByteArray &word : filter.purposes) {
            const qsizetype at = kProsperCategories.indexOf(word);
            if (at >= 0)
                ids << QString::number(at + 1);
        }
        query.addQueryItem(QStringLiteral("listing_category_id"), ids.join(QLatin1Char(',')));
    }
    // Bounds are rounded outwards, so that the server never drops a listing the filter would take.
    if (filter.minIntRate)
        query.addQueryItem(QStringLiteral("borrower_rate_min"),
                           decimalText(std::floor(*filter.minIntRate * 100) / 10000, 4));
    // The filter's amounts are never negative: integer division rounds them down.
    if (filter.maxLoanAmount)
        query.addQueryItem(
            QStringLiteral("listing_amount_max"),
            QString::number((filter.maxLoanAmount->millionths + Decimal::kPerUnit - 1) / Decimal::kPerUnit));
    if (filter.minAnnualInc)
        query.addQueryItem(QStringLiteral("stated_monthly_income_min"),
                           QString::number(filter.minAnnualInc->millionths / (12 * Decimal::kPerUnit)));
    if (filter.minEmpLengthYears)
        query.addQueryItem(QStringLiteral("months_employed_min"),
                           QString::number(*filter.minEmpLengthYears * 12));
    if (filter.homeOwnerships.size() == 1)
        query.addQueryItem(QStringLiteral("has_mortgage"), filter.homeOwnerships.first() == "MORTGAGE"
                                                               ? QStringLiteral("true")
                                                               : QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("offset"), QString::number(offset));
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    return kListingsPath + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

ProsperService::ProsperService(const CompanionService &settings, const ProsperSecrets &secrets,
                               ProsperTokenStore &tokens, const WallClock &clock, const ProsperLimits &limits)
    : settings_(settings), identity_(prosperAccountKey(secrets.clientId, secrets.username)), clock_(clock),
      client_(settings.base, secrets, tokens, clock, settings.requestsPerSecond, limits)
{
    renewTokenAhead();
}

ProsperService::ProsperService(const CompanionService &settings, const ProsperSecrets &secrets,
                               std::unique_ptr<ProsperTokenStore> tokens, const WallClock &clock)
    : ownedTokens_(std::move(tokens)), settings_(settings),
      identity_(prosperAccountKey(secrets.clientId, secrets.username)), clock_(clock),
      client_(settings.base, secrets, *ownedTokens_, clock, settings.requestsPerSecond)
{
    renewTokenAhead();
}

void ProsperService::renewTokenAhead()
{
    // The buyer's longest run: the listing wait, then the order's.
    client_.renewTokenAhead(qint64(settings_.listingWaitSeconds) + settings_.orderWaitSeconds +
                            kProsperTokenMarginSecs);
}

QList<QByteArray> ProsperService::summaryLines()
{
    return prosperAccount(client_.get(kAccountPath)).lines;
}

Decimal ProsperService::availableCash()
{
    return prosperAccount(client_.get(kAccountPath)).availableCash;
}

QList<QByteArray> ProsperService::portfolioLines()
{
    return {kProsperNoPortfolios};
}

QHash<qint64, Decimal> ProsperService::heldByLoan()
{
    QHash<qint64, Decimal> held;
    qint64 read = 0;
    qint64 total = 0;
    const ProsperListEnd end = readEveryProsperPage(
        [&](qint64 offset) {
            const ProsperNotes notes = prosperNotes(client_.get(
                kNotesPath + QStringLiteral("?offset=%1&limit=%2").arg(offset).arg(kProsperNotesPageSize)));
            for (auto it = notes.heldByListing.constBegin(); it != notes.heldByListing.constEnd(); ++it)
                held[it.key()] += it.value();
            read += notes.resultCount;
            total = notes.totalCount;
            return ProsperPageRead{notes.resultCount, notes.totalCount};
        },
        QStringLiteral("notes"));
    // A note not read could be of a loan about to be ordered.
    if (end == ProsperListEnd::CutShort)
        throw AppError(
            QStringLiteral(
                "Prosper's notes ended after %1 of the %2 it counts; what the account holds is not "
                "known")
                .arg(read)
                .arg(total));
    return held;
}

Listing ProsperService::listing(const LoanFilter &filter)
{
    Listing all;
    facts_.clear();
    // A list cut short leaves loans out of this look only; the buyer looks again.
    readEveryProsperPage(
        [&](qint64 offset) {
            const ProsperListings listings = prosperListings(client_.get(prosperListingQuery(
                filter, int(std::min<qint64>(offset, INT_MAX)), kProsperListingPageSize)));
            for (const Loan &loan : listings.listing.loans) {
                const ProsperListingFacts facts = listings.facts.value(loan.id);
                // Asked for already; checked again, since a listing can fill between the search and the
                // order, and a service may not filter as asked.
                if (const QByteArray why = whyNotOrderable(facts); !why.isEmpty()) {
                    all.notOrderable << "listing " + QByteArray::number(loan.id) + ": " + why;
                    continue;
                }
                all.loans << loan;
                facts_.insert(loan.id, facts);
            }
            all.skipped << listings.listing.skipped;
            all.entries += listings.listing.entries;
            return ProsperPageRead{listings.listing.entries, listings.totalCount};
        },
        QStringLiteral("loans"));
    return all;
}

QByteArray ProsperService::loanLine(const Loan &loan) const
{
    QByteArray line = LoanService::loanLine(loan);
    const auto facts = facts_.constFind(loan.id);
    if (facts != facts_.constEnd())
        line += " " + listingFigures(*facts);
    return line;
}

QList<QByteArray> ProsperService::criteriaNotes(const LoanFilter &filter) const
{
    return criteriaReadings(filter);
}

SentOrder ProsperService::sentOrder(const ProsperOrder &order) const
{
    SentOrder sent;
    sent.orderId = QString::fromLatin1(order.orderId);
    sent.confirmations = bidConfirmations(order);
    sent.pending = order.status != "COMPLETED" ||
                   std::any_of(order.bids.begin(), order.bids.end(),
                               [](const ProsperBid &bid) { return bid.status == BidStatus::Pending; });
    return sent;
}

SentOrder ProsperService::placeOrder(const QList<Loan> &loans, Decimal amountPerNote, qint64,
                                     const std::function<void(const SentOrder &)> &accepted)
{
    if (loans.size() > kProsperMaxBidsPerOrder)
        throw OrderFailure(
            QStringLiteral("Prosper takes at most %1 bids an order").arg(kProsperMaxBidsPerOrder), false);
    QJsonArray bids;
    for (const Loan &loan : loans)
        bids.append(QJsonObject{{QStringLiteral("listing_id"), loan.id},
                                {QStringLiteral("bid_amount"), amountPerNote.toDouble()}});
    const QJsonObject answer = client_.postOrder(
        QJsonDocument(QJsonObject{{QStringLiteral("bid_requests"), bids}}).toJson(QJsonDocument::Compact));
    SentOrder sent;
    try {
        sent = sentOrder(prosperOrder(answer));
    } catch (const AppError &error) {
        throw OrderFailure(kOrderNotRepeated + error.text(), true);
    }
    if (!sent.pending)
        return sent;
    accepted(sent);
    return followOrder(sent);
}

SentOrder ProsperService::followOrder(const SentOrder &order)
{
    // Prosper executes the bids after it answers; their outcome is read until they settle or the wait ends.
    SentOrder sent = order;
    QElapsedTimer waited;
    waited.start();
    const QString path = kProsperOrderPath + sent.orderId;
    while (sent.pending && waited.elapsed() + kOrderPollMs <= qint64(settings_.orderWaitSeconds) * 1000) {
        QThread::msleep(kOrderPollMs);
        try {
            sent = sentOrder(prosperOrder(client_.get(path)));
        } catch (const AppError &) {
            break; // the order stands; the next run reads its outcome by its name
        }
    }
    return sent;
}

std::optional<qint64> ProsperService::refusedLoan(const OrderFailure &failure) const
{
    const auto *refusal = dynamic_cast<const ProsperOrderRefusal *>(&failure);
    return refusal ? refusal->unbiddableListing() : std::nullopt;
}

ProsperListEnd ProsperService::readOrders(const std::function<bool(const ProsperOrder &)> &look)
{
    return readEveryProsperPage(
        [&](qint64 offset) {
            const ProsperOrders orders = prosperOrders(
                client_.get(kProsperOrderPath +
                            QStringLiteral("?offset=%1&limit=%2").arg(offset).arg(kProsperOrderPageSize)));
            ProsperPageRead page{orders.orders.size(), orders.totalCount};
            for (const ProsperOrder &order : orders.orders) {
                if (look(order)) {
                    page.enough = true;
                    break;
                }
            }
            return page;
        },
        QStringLiteral("orders"));
}

ProsperService::OrderFinding ProsperService::findOrder(const QString &orderId, const QList<qint64> &loans,
                                                       QSet<QString> *seen)
{
    if (!orderId.isEmpty())
        return {OrderFinding::Kind::Found, sentOrder(prosperOrder(client_.get(kProsperOrderPath + orderId)))};
    // A lost answer: the account's order for exactly these listings. No date of this machine's clock
    // narrows the look: it may have been wrong when the order was sent. A listing is ordered once, so no
    // other order names the same ones. Prosper does not say in which order it lists them, so "not there"
    // needs every one of them read.
    const QSet<qint64> wanted(loans.begin(), loans.end());
    std::optional<ProsperOrder> match;
    const ProsperListEnd end = readOrders([&](const ProsperOrder &order) {
        if (seen)
            seen->insert(QString::fromLatin1(order.orderId));
        QSet<qint64> listed;
        for (const ProsperBid &bid : order.bids)
            listed.insert(bid.listingId);
        if (listed == wanted)
            match = order;
        return match.has_value();
    });
    if (match)
        return {OrderFinding::Kind::Found, sentOrder(*match)};
    if (end == ProsperListEnd::CutShort)
        return {}; // an order not read may be it
    return {OrderFinding::Kind::NotThere, {}};
}

QSet<qint64> ProsperService::loansWithBids(const QDateTime &since)
{
    QSet<qint64> loans;
    const QDateTime from = since.toUTC().addSecs(-kServiceClockSlackSecs);
    const ProsperListEnd end = readOrders([&](const ProsperOrder &order) {
        // An order without a date may be of any time: it counts.
        if (order.date && *order.date < from)
            return false;
        for (const ProsperBid &bid : order.bids) {
            // A status the tools do not know may be a live bid: only EXPIRED says the bid is over.
            if (bid.status != BidStatus::Expired)
                loans.insert(bid.listingId);
        }
        return false;
    });
    if (end == ProsperListEnd::CutShort)
        throw AppError(QStringLiteral("Prosper's list of the account's orders ended before its count; which "
                                      "loans have bids is not known"));
    return loans;
}

std::optional<SentOrder> ProsperService::lostOrder(const QList<qint64> &loans, const QDateTime &)
{
    const OrderFinding finding = findOrder({}, loans);
    if (finding.kind != OrderFinding::Kind::Found)
        return std::nullopt;
    return followOrder(finding.order);
}

EarlierOrder ProsperService::lookUp(const JournalEntry &entry, const QDateTime &now,
                                    const QSet<QString> &laterOrders,
                                    const std::function<const QSet<qint64> &()> &held)
{
    EarlierOrder found = openOrder(entry, now);
    found.from = entry.orderId.isEmpty() ? SettledFrom::Orders : SettledFrom::Order;
    QSet<QString> seen;
    const OrderFinding finding = findOrder(entry.orderId, found.loans, &seen);
    if (finding.kind == OrderFinding::Kind::Found) {
        found.orderId = finding.order.orderId;
        found.confirmations = journalConfirmations(finding.order.confirmations);
        if (finding.order.pending) {
            found.pending = true;
            found.journaledPending = entry.status == JournalStatus::pending;
        } else {
            found.finding = EarlierOrder::Finding::Settled;
        }
    } else if (finding.kind == OrderFinding::Kind::NotThere && seen.intersects(laterOrders)) {
        // The list already holds an order sent after it, so it is not merely late to show: no clock says
        // how long to wait, since either may have been stepped.
        QList<qint64> shown;
        for (qint64 loan : std::as_const(found.loans)) {
            if (held().contains(loan))
                shown << loan;
        }
        if (!shown.isEmpty()) {
            // The orders and the notes disagree: nothing is concluded, and its loans stay out.
            QStringList ids;
            for (qint64 loan : shown)
                ids << QString::number(loan);
            found.error = QStringLiteral("it is not among the account's orders, yet the account's notes show "
                                         "loans %1")
                              .arg(ids.join(QStringLiteral(", ")));
            return found;
        }
        // Not among the orders though a later one is, nor in the notes: never placed, nothing of it bought.
        found.finding = EarlierOrder::Finding::Settled;
        for (const JournalOrder &order : entry.orders)
            found.confirmations << JournalConfirmation{order.loanId, order.requestedAmount, Decimal(), {}};
    }
    return found;
}

QSet<qint64> ProsperService::journalLeftOut(const QList<JournalEntry> &recent, const SettlingRun &run) const
{
    QSet<qint64> leftOut;
    const QDateTime since = orderMemoryStart(run.clock.now());
    for (const JournalEntry &entry : recent) {
        if (entry.time.isValid() && entry.time < since)
            continue;
        // A loan of any recent order is never ordered again, whatever came of it, except when Prosper
        // refused that order whole: a bid that expired or was filled in part is not bid on twice.
        if (entry.status != JournalStatus::failed) {
            const QList<qint64> loans = loansOf(entry);
            leftOut.unite(QSet<qint64>(loans.begin(), loans.end()));
        }
    }
    return leftOut;
}

QSet<qint64> ProsperService::settleEarlierOrders(const QList<JournalEntry> &recent, const SettlingRun &run,
                                                 const std::function<void(const EarlierOrder &)> &found)
{
    // The notes, only when an order is missing from the list: an account may hold a hundred thousand.
    std::optional<QSet<qint64>> notes;
    const auto held = [&]() -> const QSet<qint64> & {
        if (!notes)
            notes = heldLoans(heldByLoan());
        return *notes;
    };
    const QDateTime since = orderMemoryStart(run.clock.now());
    for (qsizetype i = 0; i < recent.size(); ++i) {
        const JournalEntry &entry = recent.at(i);
        if (entry.settled() || (entry.time.isValid() && entry.time < since))
            continue;
        const QDateTime now = run.clock.now();
        if (!isOurs(entry, run)) {
            EarlierOrder left = openOrder(entry, now);
            left.finding = EarlierOrder::Finding::Left;
            found(left);
            continue;
        }
        QSet<QString> later = run.placedSince;
        for (qsizetype j = i + 1; j < recent.size(); ++j) {
            if (!recent.at(j).orderId.isEmpty())
                later.insert(recent.at(j).orderId);
        }
        EarlierOrder order;
        try {
            order = lookUp(entry, now, later, held);
        } catch (const AppError &error) {
            order = openOrder(entry, now);
            order.error = error.text();
        }
        found(order);
    }
    return journalLeftOut(recent, run);
}
