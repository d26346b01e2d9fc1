// Prosper's API face of the marketplace: OAuth tokens, the account, listings, orders and notes, all over the
// same store as the Lending Club face.
#include "ProsperFace.h"

#include "ProsperListing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <cstdio>

namespace market::prosper {

namespace {

constexpr int kMaxBids = 100;
constexpr int kMinBid = 25;
constexpr int kDefaultPage = 25;
constexpr int kMaxListingsPage = 500;
constexpr int kMaxPage = 100;

enum class Route { Token, Account, Listings, Orders, Order, Notes, None };

struct Match
{
    Route route = Route::None;
    QString orderId;
};

Match matchPath(const QString &path)
{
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

ProsperReply oauthError(int status, const QString &error, const QString &description)
{
    return {status, QJsonDocument(QJsonObject{{"error", error}, {"error_description", description}}), {}};
}

ProsperReply codeError(int status, const QString &code, const QString &message)
{
    return {status, QJsonDocument(QJsonObject{{"code", code}, {"message", message}}), {}};
}

// The listings service's own error shape.
ProsperReply listingsError(int status, const QDateTime &now, const QString &code, const QString &message,
                           const QByteArray &retryAfter = {})
{
    const QJsonObject body{{"timestamp", now.toUTC().toString(Qt::ISODateWithMs)},
                           {"errors", QJsonArray{QJsonObject{{"code", code}, {"message", message}}}}};
    return {status, QJsonDocument(body), retryAfter};
}

// The store's reason goes to the log; the buyer sees Prosper's generic answer.
ProsperReply applicationError(const QString &why)
{
    std::fprintf(stderr, "quorvane-market: prosper: %s\n", qPrintable(why));
    return codeError(500, "SYS0001", "Application Error");
}

// offset and limit; a limit above `maxLimit` is served as `maxLimit`.
std::optional<std::pair<int, int>> paging(const QUrlQuery &query, int maxLimit, QString *error)
{
    int offset = 0;
    int limit = kDefaultPage;
    for (const auto &[name, target, low] :
         {std::tuple{QStringLiteral("offset"), &offset, 0}, std::tuple{QStringLiteral("limit"), &limit, 1}}) {
        if (!query.hasQueryItem(name))
            continue;
        bool ok = false;
        const qint64 v = query.queryItemValue(name).trimmed().toLongLong(&ok);
        if (!ok || v < low || v > std::numeric_limits<int>::max()) {
            *error = QStringLiteral("Invalid value for parameter %1").arg(name);
            return std::nullopt;
        }
        *target = int(v);
    }
    return std::pair{offset, std::min(limit, maxLimit)};
}

QJsonObject envelope(const QJsonArray &result, int total)
{
    return QJsonObject{{"result", result}, {"result_count", result.size()}, {"total_count", total}};
}

QJsonObject orderToJson(const Order &o)
{
    QJsonArray bids;
    double asked = 0;
    double placed = 0;
    for (const Bid &b : o.bids) {
        QJsonObject j{
            {"listing_id", b.listingId}, {"bid_amount", double(b.amount)}, {"bid_status", b.status}};
        if (b.status != bid::pending) {
            j["bid_result"] = b.result;
            j["bid_amount_placed"] = double(b.placed);
        }
        asked += b.amount;
        placed += b.placed;
        bids.append(j);
    }
    QJsonObject j{{"order_id", o.id},
                  {"bid_requests", bids},
                  {"order_amount", asked},
                  {"order_status", o.status},
                  {"order_date", prosperTime(o.date)},
                  {"source", "API"}};
    if (o.status == kCompleted) {
        j["order_amount_placed"] = placed;
        j["order_amount_invested"] = placed;
    }
    return j;
}

// Why a listing takes no bids now, or ACTIVE.
QString statusWord(const std::optional<Loan> &loan, const QHash<qint64, QString> &marks, const QDateTime &now)
{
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
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d < low || d > 9e15 || std::floor(d) != d)
        return std::nullopt;
    return qint64(d);
}

QJsonObject byRating(const QHash<QString, qint64> &byGrade)
{
    QJsonObject o;
    for (const char *rating : {"NA", "HR", "E", "D", "C", "B", "A", "AA"})
        o[rating] = 0.0;
    for (auto it = byGrade.cbegin(); it != byGrade.cend(); ++it) {
        const QString rating = ratingOfGrade(it.key());
        const QString key = rating == "N/A" ? "NA" : rating;
        o[key] = o[key].toDouble() + double(it.value());
    }
    return o;
}

} // namespace

std::optional<ProsperLogin> parseProsperLogin(const QString &text, QString *error)
{
    const QStringList parts = text.split(':');
    if (parts.size() < 5) {
        *error = "a Prosper sign-in is not INVESTORID:CLIENTID:CLIENTSECRET:LOGIN:PASSWORD";
        return std::nullopt;
    }
    bool ok = false;
    ProsperLogin login;
    login.investorId = parts.at(0).trimmed().toLongLong(&ok);
    login.clientId = parts.at(1).trimmed();
    login.clientSecret = parts.at(2).trimmed();
    login.username = parts.at(3).trimmed();
    login.password = parts.mid(4).join(':');
    if (!ok || login.investorId < 1)
        *error = QStringLiteral("'%1' is not a valid investor id for a Prosper sign-in").arg(parts.at(0));
    else if (login.clientId.isEmpty() || login.clientSecret.isEmpty() || login.username.isEmpty() ||
             login.password.isEmpty())
        *error =
            QStringLiteral("the Prosper sign-in of investor %1 lacks a client id, client secret, login or"
                           " password")
                .arg(login.investorId);
    else
        return login;
    return std::nullopt;
}

std::optional<QList<ProsperLogin>> readProsperLogins(const QString &path, QString *error)
{
    QFile file(path);
    // Judged before it is opened: opening a FIFO waits for a writer.
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
        *error = QStringLiteral("cannot read %1: not a regular file").arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.read(kMaxLoginsFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    if (bytes.size() > kMaxLoginsFileBytes) {
        *error = QStringLiteral("cannot read %1: larger than %2 bytes").arg(path).arg(kMaxLoginsFileBytes);
        return std::nullopt;
    }
    QList<ProsperLogin> logins;
    int number = 0;
    for (const QByteArray &raw : bytes.split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).remove('\r');
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        QString why;
        const auto login = parseProsperLogin(line, &why);
        if (!login) {
            *error = QStringLiteral("%1 line %2: %3").arg(path).arg(number).arg(why);
            return std::nullopt;
        }
        logins.append(*login);
    }
    return logins;
}

ProsperFace::ProsperFace(MarketStore &store, ProsperSettings settings, ServiceClocks clocks)
    : store_(store), prosperStore_(store), settings_(std::move(settings)), clocks_(std::move(clocks)),
      limiter_(settings_.requestsPerSecond > 0 ? 1000 / settings_.requestsPerSecond : 0)
{
    if (!clocks_.now)
        clocks_.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!clocks_.monotonicMs) {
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
    lastSettleError_ = error;
}

QString ProsperFace::newToken()
{
    return QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
}

ProsperReply ProsperFace::handle(const ServiceRequest &request)
{
    const Match match = matchPath(request.path);
    if (match.route == Route::None)
        return codeError(404, "NOT_FOUND", "No such resource");
    const QByteArray wanted = match.route == Route::Token                                ? "POST"
                              : match.route == Route::Orders && request.method == "POST" ? "POST"
                                                                                         : "GET";
    if (request.method != wanted)
        return codeError(405, "METHOD_NOT_ALLOWED",
                         QStringLiteral("Use %1 here").arg(QString::fromLatin1(wanted)));
    if (match.route == Route::Token)
        return grant(request);

    const QDateTime now = clocks_.now();
    static const QRegularExpression bearer("^\\s*bearer\\s+(\\S+)\\s*$",
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = bearer.match(QString::fromUtf8(request.authorization));
    if (!m.hasMatch())
        return oauthError(401, "invalid_token", "An access token is required");
    const auto token = accessTokens_.constFind(m.captured(1));
    if (token == accessTokens_.cend())
        return oauthError(400, "invalid_token", "The access token is not valid");
    if (token->expires <= now)
        return oauthError(400, "expired_token", "The access token has expired");
    const qint64 investorId = token->investorId;

    if (!limiter_.admit(QString::number(investorId), clocks_.monotonicMs()))
        return listingsError(429, now, "too_many_requests",
                             "The request limit has been exceeded - you are temporarily throttled", "1");
    QString error;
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

ProsperReply ProsperFace::grant(const ServiceRequest &request)
{
    // Form encoding writes spaces as '+', which QUrlQuery leaves alone.
    QByteArray form = request.body;
    form.replace('+', "%20");
    const QUrlQuery fields(QString::fromLatin1(form));
    auto field = [&](const char *name) { return fields.queryItemValue(name, QUrl::FullyDecoded); };
    const QString type = field("grant_type");
    const QString clientId = field("client_id");
    const QString clientSecret = field("client_secret");
    const QDateTime now = clocks_.now();
    // Old tokens are forgotten here, so a long run does not pile them up; an access token is kept a while
    // past its expiry so that it is still answered as expired rather than unknown.
    accessTokens_.removeIf(
        [&](const auto &it) { return it.value().expires.addSecs(settings_.refreshSeconds) <= now; });
    refreshTokens_.removeIf([&](const auto &it) { return it.value().expires <= now; });

    if (type != "password" && type != "refresh_token")
        return oauthError(400, "unsupported_grant_type", "grant_type must be password or refresh_token");
    if (clientId.isEmpty() || clientSecret.isEmpty())
        return oauthError(400, "invalid_request", "client_id and client_secret are required");

    const ProsperLogin *login = nullptr;
    QString refreshToken;
    if (type == "password") {
        const QString username = field("username");
        const QString password = field("password");
        if (username.isEmpty() || password.isEmpty())
            return oauthError(400, "invalid_request", "username and password are required");
        for (const ProsperLogin &l : settings_.logins) {
            if (l.clientId == clientId && l.clientSecret == clientSecret &&
                l.username.compare(username, Qt::CaseInsensitive) == 0 && l.password == password)
                login = &l;
        }
        if (!login)
            return oauthError(401, "invalid_grant", "The client or user credentials are not valid");
        refreshToken = newToken();
        refreshTokens_.insert(refreshToken,
                              Token{login->investorId, clientId, now.addSecs(settings_.refreshSeconds)});
    } else {
        refreshToken = field("refresh_token");
        const auto it = refreshTokens_.constFind(refreshToken);
        if (refreshToken.isEmpty() || it == refreshTokens_.cend() || it->clientId != clientId ||
            it->expires <= now)
            return oauthError(401, "invalid_grant", "The refresh token is not valid or has expired");
        for (const ProsperLogin &l : settings_.logins) {
            if (l.clientId == clientId && l.clientSecret == clientSecret && l.investorId == it->investorId)
                login = &l;
        }
        if (!login)
            return oauthError(401, "invalid_grant", "The client credentials are not valid");
    }
    const QString access = newToken();
    accessTokens_.insert(access, Token{login->investorId, clientId, now.addSecs(settings_.tokenSeconds)});
    return {200,
            QJsonDocument(QJsonObject{{"access_token", access},
                                      {"token_type", "bearer"},
                                      {"refresh_token", refreshToken},
                                      {"expires_in", settings_.tokenSeconds}}),
            {}};
}

ProsperReply ProsperFace::account(qint64 investorId, const QUrlQuery &query)
{
    const std::optional<AccountFigures> f = prosperStore_.figures(investorId);
    if (!f)
        return applicationError(QStringLiteral("no account %1").arg(investorId));
    const double cash = f->cashCents / 100.0;
    if (query.queryItemValue("filters").split(',').contains("AVAILABLE_CASH"))
        return {200, QJsonDocument(QJsonObject{{"available_cash_balance", cash}}), {}};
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
    o["total_account_value"] = cash + double(f->inFunding + f->issued);
    o["pending_deposit"] = 0.0;
    o["last_deposit_amount"] = 0.0;
    o["last_withdraw_amount"] = 0.0;
    o["external_user_id"] =
        QUuid::createUuidV5(QUuid(), QByteArray::number(investorId)).toString(QUuid::WithoutBraces);
    o["invested_notes"] = byRating(f->notesByGrade);
    o["pending_bids"] = byRating(f->pendingByGrade);
    if (query.queryItemValue("suppress_in_flight_gross").toLower() == "false")
        o["inflight_gross"] = double(pending);
    return {200, QJsonDocument(o), {}};
}

ProsperReply ProsperFace::listings(qint64 investorId, const QUrlQuery &query)
{
    const QDateTime now = clocks_.now();
    QString error;
    const auto page = paging(query, kMaxListingsPage, &error);
    const auto filter = page ? parseListingFilter(query, &error) : std::nullopt;
    if (!filter)
        return listingsError(400, now, "invalid_request", error);
    const QHash<qint64, QString> marks = prosperStore_.listingMarks();
    const QHash<qint64, int> held = prosperStore_.holdings(investorId);
    QJsonArray result;
    int total = 0;
    for (const Loan &loan : store_.loansOnSale(now)) {
        CallerView view;
        view.statusWord = statusWord(loan, marks, now);
        if (view.statusWord == kTurnsPending)
            view.statusWord = "ACTIVE";
        view.biddable = view.statusWord == "ACTIVE";
        view.participation = held.value(loan.id);
        const QJsonObject listing = listingToJson(loan, view);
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
    for (const QJsonValue &item : list) {
        const auto listingId = wholeNumber(item.toObject().value("listing_id"), 1);
        const QJsonValue amount = item.toObject().value("bid_amount");
        if (!listingId)
            return codeError(400, "INVALID_ORDER", "Every bid request needs a listing_id");
        // The store keeps notes in whole steps of 25.
        const auto dollars = wholeNumber(amount, kMinBid);
        if (!dollars || *dollars % kNoteStep != 0 || *dollars > 1000000)
            return codeError(400, "INVALID_ORDER",
                             QStringLiteral("The bid_amount for listing [%1] must be a multiple of %2 and at"
                                            " least %3")
                                 .arg(*listingId)
                                 .arg(kNoteStep)
                                 .arg(kMinBid));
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
    order.due = now.addMSecs(settings_.settleMs);
    QString error;
    if (!prosperStore_.addOrder(order, &error))
        return applicationError(error);
    const ProsperReply reply{200, QJsonDocument(orderToJson(order)), {}};
    if (settings_.settleMs == 0)
        prosperStore_.settleDue(now, &error);
    return reply;
}

ProsperReply ProsperFace::orderList(qint64 investorId, const QUrlQuery &query)
{
    QString error;
    const auto page = paging(query, kMaxPage, &error);
    if (!page)
        return codeError(400, "INVALID_REQUEST", error);
    int total = 0;
    QJsonArray result;
    for (const Order &o : prosperStore_.orders(investorId, page->first, page->second, &total))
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
    const auto page = paging(query, kMaxPage, &error);
    if (!page)
        return codeError(400, "INVALID_REQUEST", error);
    int total = 0;
    QJsonArray result;
    for (const NoteRow &n : prosperStore_.notes(investorId, page->first, page->second, &total)) {
        const bool issued = n.loan.fundedAmount >= n.loan.loanAmount;
        QJsonObject j;
        j["loan_note_id"] = QStringLiteral("%1-%2").arg(n.loanId).arg(n.noteId);
        j["loan_number"] = n.loanId;
        j["listing_number"] = n.loanId;
        j["note_ownership_amount"] = double(n.amount);
        j["amount_borrowed"] = double(n.loan.loanAmount);
        j["borrower_rate"] = std::round(n.loan.intRate * 100) / 10000.0;
        j["prosper_rating"] = ratingOfGrade(n.loan.grade);
        j["term"] = n.loan.term;
        j["age_in_months"] = 0;
        j["origination_date"] = n.orderDate.toUTC().toString("yyyy-MM-dd");
        j["ownership_start_date"] = n.orderDate.toUTC().toString("yyyy-MM-dd");
        j["days_past_due"] = 0;
        j["principal_balance_pro_rata_share"] = double(n.amount);
        j["principal_paid_pro_rata_share"] = 0.0;
        j["interest_paid_pro_rata_share"] = 0.0;
        j["service_fees_paid_pro_rata_share"] = 0.0;
        j["prosper_fees_paid_pro_rata_share"] = 0.0;
        j["late_fees_paid_pro_rata_share"] = 0.0;
        j["debt_sale_proceeds_received_pro_rata_share"] = 0.0;
        j["next_payment_due_amount_pro_rata_share"] = 0.0;
        j["note_status"] = issued ? 1 : 0;
        j["note_status_description"] = issued ? "CURRENT" : "ORIGINATIONDELAYED";
        j["is_sold"] = false;
        result.append(j);
    }
    return {200, QJsonDocument(envelope(result, total)), {}};
}

} // namespace market::prosper
