// Prosper's API face of the marketplace: the routing, the account, listings, orders and notes, all over
// the same store as the Lending Club face.
#include "ProsperFace.h"

#include "ProsperListing.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <cstdio>

namespace market::prosper {

namespace {

// Per-order limits: at most kMaxBids bid requests, each of at least kMinBid dollars.
constexpr int kMaxBids = 100;
constexpr int kMinBid = 25;

enum class Route { Token, Account, Listings, Orders, Order, Notes, None };

// orderId is filled only for the single-order route; the other patterns have no capture group, so
// captured(1) is empty.
struct Match
{
    Route route = Route::None;
    QString orderId;
};

Match matchPath(const QString &path)
{
    // Built once; each pattern is anchored with an optional trailing slash, and /v1/orders/
    // matches the list route because the single-order route needs a non-empty id.
    static const QList<std::pair<QRegularExpression, Route>> routes{
        {QRegularExpression("^/v1/security/oauth/token/?$"), Route::Token},
        {QRegularExpression("^/v1/accounts/prosper/?$"), Route::Account},
        {QRegularExpression("^/listingsvc/v2/listings/?$"), Route::Listings},
        {QRegularExpression("^/v1/orders/?$"), Route::Orders},
        {QRegularExpression("^/v1/orders/([^/]+)/?$"), Route::Order},
        {QRegularExpression("^/v1/notes/?$"), Route::Notes},
    };
    for (const auto &[pattern, route] : routes) {
        const auto m = pattern.match(path);
        if (m.hasMatch())
            return {route, m.captured(1)};
    }
    return {};
}

// Why a listing takes no bids now, or ACTIVE.
QString statusWord(const std::optional<Loan> &loan, const QHash<qint64, QString> &marks, const QDateTime &now)
{
    // The checks run in this order, so a stored mark wins over expiry, expiry over activation, and
    // activation over full funding; a loan that is both marked and expired reports its mark.
    if (!loan)
        return "UNKNOWN";
    if (marks.contains(loan->id))
        return marks.value(loan->id);
    if (loan->expD <= now)
        return "EXPIRED";
    if (loan->listD > now)
        return "PENDING_ACTIVATION";
    if (loan->fundedAmount >= loan->loanAmount)
        return "COMPLETED";
    return "ACTIVE";
}

std::optional<qint64> wholeNumber(const QJsonValue &v, double low)
{
    // Only JSON numbers pass, not numeric strings; the value must be whole and between low and
    // 9e15, which stays below 2^53 so the double holds it exactly. With low 25, 25 passes and 24
    // or 25.5 fail.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d < low || d > 9e15 || std::floor(d) != d)
        return std::nullopt;
    return qint64(d);
}

} // namespace

// The limiter's interval is 1000 / requestsPerSecond in whole milliseconds, so 4 gives 250 and 3
// gives 333; zero or fewer gives an interval of 0, which admits every request.
ProsperFace::ProsperFace(MarketStore &store, ProsperSettings settings, ServiceClocks clocks)
    : store_(store), prosperStore_(store), settings_(std::move(settings)), clocks_(std::move(clocks)),
      limiter_(settings_.requestsPerSecond > 0 ? 1000 / settings_.requestsPerSecond : 0)
{
    // Clocks that were not injected fall back to UTC wall time and an elapsed timer.
    if (!clocks_.now)
        clocks_.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!clocks_.monotonicMs) {
        // The timer is held by a shared pointer captured in the lambda, so it lives as long as any
        // copy of the clock.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clocks_.monotonicMs = [timer] { return timer->elapsed(); };
    }
}

bool ProsperFace::open(QString *error)
{
    return prosperStore_.open(error);
}

bool ProsperFace::owns(const QString &path)
{
    return matchPath(path).route != Route::None;
}

void ProsperFace::settleDue()
{
    QString error;
    // Said once until it changes, though the timer tries again and again.
    if (!prosperStore_.settleDue(clocks_.now(), &error) && error != lastSettleError_)
        std::fprintf(stderr, "quorvane-market: prosper: cannot settle bids: %s\n", qPrintable(error));
    // The last error is stored on every tick, so a failure that comes back after a tick that left
    // the error empty is printed again.
    lastSettleError_ = error;
}

ProsperReply ProsperFace::handle(const ServiceRequest &request)
{
    const Match match = matchPath(request.path);
    if (match.route == Route::None)
        return codeError(404, "NOT_FOUND", "No such resource");
    // The token route takes POST, the orders route POST or GET, and every other route GET; for
    // example, DELETE /v1/orders expects GET and gets 405.
    const QByteArray wanted = match.route == Route::Token                                ? "POST"
                              : match.route == Route::Orders && request.method == "POST" ? "POST"
                                                                                         : "GET";
    if (request.method != wanted)
        return codeError(405, "METHOD_NOT_ALLOWED",
                         QStringLiteral("Use %1 here").arg(QString::fromLatin1(wanted)));
    // The token route is answered before the bearer check and before rate limiting.
    if (match.route == Route::Token)
        return grant(request);

    const QDateTime now = clocks_.now();
    // bearer yields either a ready refusal or the investor id.
    const auto bearerInvestor = bearer(request.authorization, now);
    if (const auto *refused = std::get_if<ProsperReply>(&bearerInvestor))
        return *refused;
    const qint64 investorId = std::get<qint64>(bearerInvestor);

    // The limit is kept per investor, not per token, so several tokens of one investor share one
    // interval.
    if (!limiter_.admit(QString::number(investorId), clocks_.monotonicMs()))
        return listingsError(429, now, "too_many_requests",
                             "The request limit has been exceeded - you are temporarily throttled", "1");
    QString error;
    // Due bids are settled before each request is served, so reads also see bids that fell due
    // since the last timer tick.
    if (!prosperStore_.settleDue(now, &error))
        return applicationError(error);

    switch (match.route) {
    case Route::Account:
        return account(investorId, request.query);
    case Route::Listings:
        return listings(investorId, request.query);
    case Route::Orders:
        return request.method == "POST" ? placeOrder(investorId, request.body)
                                        : orderList(investorId, request.query);
    case Route::Order:
        return orderOne(investorId, match.orderId);
    case Route::Notes:
        return notes(investorId, request.query);
    case Route::Token:
    case Route::None:
        break;
    }
    return codeError(404, "NOT_FOUND", "No such resource");
}

ProsperReply ProsperFace::account(qint64 investorId, const QUrlQuery &query)
{
    const std::optional<AccountFigures> f = prosperStore_.figures(investorId);
    if (!f)
        return applicationError(QStringLiteral("no account %1").arg(investorId));
    const double cash = double(f->cashCents) / 100.0; // the JSON number the service writes
    // With AVAILABLE_CASH among the comma-separated filters, as in filters=AVAILABLE_CASH,X, only
    // the cash balance is returned.
    if (query.queryItemValue("filters").split(',').contains("AVAILABLE_CASH"))
        return {200, QJsonDocument(QJsonObject{{"available_cash_balance", cash}}), {}};
    // pending sums the pending bids of every grade and is written only as inflight_gross.
    qint64 pending = 0;
    for (qint64 v : f->pendingByGrade)
        pending += v;
    QJsonObject o;
    o["available_cash_balance"] = cash;
    o["pending_investments_primary_market"] = double(f->inFunding);
    o["pending_investments_secondary_market"] = 0.0;
    o["pending_quick_invest_orders"] = 0.0;
    o["total_principal_received_on_active_notes"] = 0.0;
    o["total_amount_invested_on_active_notes"] = double(f->issued);
    o["outstanding_principal_on_active_notes"] = double(f->issued);
    // Cash held by pending bids is still the account's.
    o["total_account_value"] = cash + double(f->inFunding + f->issued + f->heldByBids);
    o["pending_deposit"] = 0.0;
    o["last_deposit_amount"] = 0.0;
    o["last_withdraw_amount"] = 0.0;
    // A name-based UUID of the investor id under the null namespace, so the same investor always
    // gets the same id.
    o["external_user_id"] =
        QUuid::createUuidV5(QUuid(), QByteArray::number(investorId)).toString(QUuid::WithoutBraces);
    o["invested_notes"] = byRating(f->notesByGrade);
    o["pending_bids"] = byRating(f->pendingByGrade);
    // inflight_gross appears only when suppress_in_flight_gross is given as false, in any letter
    // case.
    if (query.queryItemValue("suppress_in_flight_gross").toLower() == "false")
        o["inflight_gross"] = double(pending);
    return {200, QJsonDocument(o), {}};
}

ProsperReply ProsperFace::listings(qint64 investorId, const QUrlQuery &query)
{
    const QDateTime now = clocks_.now();
    QString error;
    const auto page = paging(query, settings_.largestPage, &error);
    // The filter is parsed only when paging succeeded; either failure leaves its message in error
    // and answers 400.
    const auto filter = page ? parseListingFilter(query, &error) : std::nullopt;
    if (!filter)
        return listingsError(400, now, "invalid_request", error);
    const QHash<qint64, QString> marks = prosperStore_.listingMarks();
    const QHash<qint64, int> held = prosperStore_.holdings(investorId);
    const QSet<qint64> bidOn = prosperStore_.pendingListings(investorId);
    QJsonArray result;
    // total counts every listing that passes the filter; page->first is the offset and
    // page->second the size, so offset 10 and size 5 return matches 10 to 14 while total still
    // counts them all.
    int total = 0;
    for (const Loan &loan : store_.loansOnSale(now)) {
        CallerView view;
        view.statusWord = statusWord(loan, marks, now);
        // A turns-pending mark shows here as ACTIVE and biddable, yet placeOrder maps it to
        // pending completion and refuses the bid.
        if (view.statusWord == kTurnsPending)
            view.statusWord = "ACTIVE";
        view.biddable = view.statusWord == "ACTIVE";
        view.participation = held.value(loan.id);
        view.pendingBid = bidOn.contains(loan.id);
        const QJsonObject listing = listingToJson(loan, view);
        // The filter is tested on the finished JSON, which is built from the loan and the caller's
        // view.
        if (!filter->accepts(listing))
            continue;
        if (total >= page->first && result.size() < page->second)
            result.append(listing);
        ++total;
    }
    return {200, QJsonDocument(envelope(result, total)), {}};
}

ProsperReply ProsperFace::placeOrder(qint64 investorId, const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    const QJsonValue requests = doc.object().value("bid_requests");
    // A failed parse, a non-object, a missing or non-array bid_requests and an empty list all get
    // the same 400.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() || !requests.isArray() ||
        requests.toArray().isEmpty())
        return codeError(400, "INVALID_ORDER", "The order must be a JSON object with a list of bid_requests");
    const QJsonArray list = requests.toArray();
    if (list.size() > kMaxBids)
        return codeError(400, "INVALID_ORDER",
                         QStringLiteral("An order holds at most %1 bid requests").arg(kMaxBids));

    const QDateTime now = clocks_.now();
    const QHash<qint64, QString> marks = prosperStore_.listingMarks();
    Order order;
    QSet<qint64> seen;
    // Every request is checked before any is stored; the first bad one refuses the whole order.
    for (const QJsonValue &item : list) {
        const auto listingId = wholeNumber(item.toObject().value("listing_id"), 1);
        const QJsonValue amount = item.toObject().value("bid_amount");
        if (!listingId)
            return codeError(400, "INVALID_ORDER", "Every bid request needs a listing_id");
        // The store keeps notes in whole steps of 25.
        const auto dollars = wholeNumber(amount, kMinBid);
        // Amounts must be whole, at least kMinBid, a multiple of kNoteStep and at most 1000000:
        // with a step of 25, 50 passes and 30 or 50.5 fail.
        if (!dollars || *dollars % kNoteStep != 0 || *dollars > 1000000)
            return codeError(400, "INVALID_ORDER",
                             QStringLiteral("The bid_amount for listing [%1] must be a multiple of %2 and at"
                                            " least %3")
                                 .arg(*listingId)
                                 .arg(kNoteStep)
                                 .arg(kMinBid));
        // A listing named twice refuses the order instead of merging the bids.
        if (seen.contains(*listingId))
            return codeError(
                400, "INVALID_ORDER",
                QStringLiteral("Listing [%1] appears more than once in the order").arg(*listingId));
        seen.insert(*listingId);
        Bid b;
        b.listingId = *listingId;
        b.amount = int(*dollars);
        order.bids.append(b);
    }
    // One listing that takes no bids refuses the whole order.
    for (const Bid &b : order.bids) {
        // An id with no loan reads UNKNOWN and refuses the order.
        QString word = statusWord(store_.loan(b.listingId), marks, now);
        if (word == kTurnsPending)
            word = kPendingCompletion;
        if (word != "ACTIVE")
            return codeError(
                400, "ORD0019",
                QStringLiteral("Listing [%1] is in status [%2] and cannot currently accept bids.")
                    .arg(b.listingId)
                    .arg(word));
    }
    order.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    order.investorId = investorId;
    order.date = now;
    // The order waits until it is due, at now plus settleMs, and then settles on the timer or at
    // the start of a later request.
    order.due = now.addMSecs(settings_.settleMs);
    QString error;
    if (!prosperStore_.addOrder(order, &error))
        return applicationError(error);
    // The reply is built before the immediate settle for settleMs 0, so it shows the order as
    // added, not as settled.
    const ProsperReply reply{200, QJsonDocument(orderToJson(order)), {}};
    if (settings_.settleMs == 0)
        prosperStore_.settleDue(now, &error);
    return reply;
}

ProsperReply ProsperFace::orderList(qint64 investorId, const QUrlQuery &query)
{
    QString error;
    const auto page = paging(query, settings_.largestPage, &error);
    if (!page)
        return codeError(400, "INVALID_REQUEST", error);
    int total = 0;
    QJsonArray result;
    // Paging and order direction are left to the store, which also reports the full count in
    // total.
    for (const Order &o :
         prosperStore_.orders(investorId, page->first, page->second, settings_.ordersNewestFirst, &total))
        result.append(orderToJson(o));
    return {200, QJsonDocument(envelope(result, total)), {}};
}

ProsperReply ProsperFace::orderOne(qint64 investorId, const QString &id)
{
    const std::optional<Order> o = prosperStore_.order(id);
    // Another investor's order is as unknown as a missing one.
    if (!o || o->investorId != investorId)
        return codeError(404, "NOT_FOUND", QStringLiteral("Order [%1] was not found.").arg(id));
    return {200, QJsonDocument(orderToJson(*o)), {}};
}

ProsperReply ProsperFace::notes(qint64 investorId, const QUrlQuery &query)
{
    QString error;
    const auto page = paging(query, settings_.largestPage, &error);
    if (!page)
        return codeError(400, "INVALID_REQUEST", error);
    int total = 0;
    QJsonArray result;
    // Notes are paged by the store in the same way as orders, with total the count before paging.
    for (const NoteRow &n : prosperStore_.notes(investorId, page->first, page->second, &total))
        result.append(noteToJson(n));
    return {200, QJsonDocument(envelope(result, total)), {}};
}

} // namespace market::prosper
