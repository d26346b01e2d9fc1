// The Investor API's routes, key check, rate limit and order validation, apart from the HTTP transport.
#include "MarketService.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace market {

namespace {

// None means the path matched neither pattern.
enum class Route { Summary, Portfolios, Notes, Orders, Listing, None };

struct Match
{
    Route route = Route::None;
    qint64 investorId = 0;
};

// Listing is tried first and carries no investor. Account paths allow an optional trailing slash,
// and their id is limited to 18 digits so it fits in a qint64. For example,
// "/api/investor/v1/accounts/42/notes/" gives Notes with investor 42.
Match matchPath(const QString &path)
{
    static const QRegularExpression accountPath(
        QStringLiteral("^/api/investor/%1/accounts/(\\d{1,18})/(summary|portfolios|notes|orders)/?$")
            .arg(kApiVersion));
    static const QRegularExpression listingPath(
        QStringLiteral("^/api/investor/%1/loans/listing/?$").arg(kApiVersion));
    if (listingPath.match(path).hasMatch())
        return {Route::Listing, 0};
    const auto m = accountPath.match(path);
    if (!m.hasMatch())
        return {};
    const QString what = m.captured(2);
    // The regex only lets these four words through, so anything that is not summary, portfolios or
    // notes can only be orders.
    const Route route = what == "summary"      ? Route::Summary
                        : what == "portfolios" ? Route::Portfolios
                        : what == "notes"      ? Route::Notes
                                               : Route::Orders;
    return {route, m.captured(1).toLongLong()};
}

ServiceReply error(int status, const QString &field, const QString &code, const QString &message)
{
    return {status, errorBody(field, code, message)};
}

// A JSON number that is a whole, positive id.
std::optional<qint64> wholeId(const QJsonValue &v)
{
    // Strings such as "5" are rejected. The 9e15 cap keeps the value below 2^53, where a double
    // still holds whole numbers exactly. For example, 0 and 2.5 fail, while 7 gives 7.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d < 1 || d > 9e15 || std::floor(d) != d)
        return std::nullopt;
    return qint64(d);
}

QJsonObject fieldError(const QString &field, const QString &code, const QString &message)
{
    return QJsonObject{{"field", field}, {"code", code}, {"message", message}};
}

} // namespace

QJsonDocument errorBody(const QString &field, const QString &code, const QString &message)
{
    // The field is added only when it is non-empty, so transport-level errors carry just code and
    // message.
    QJsonObject e{{"code", code}, {"message", message}};
    if (!field.isEmpty())
        e["field"] = field;
    return QJsonDocument(QJsonObject{{"errors", QJsonArray{e}}});
}

MarketService::MarketService(MarketStore &store, int minIntervalMs, ServiceClocks clocks)
    : store_(store), limiter_(minIntervalMs), clocks_(std::move(clocks))
{
    // A caller may pass empty functions; both clocks are then filled in, so later calls never hit
    // an empty std::function.
    if (!clocks_.now)
        clocks_.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!clocks_.monotonicMs) {
        // The timer sits in a shared_ptr so the lambda stays copyable. It starts here, so
        // monotonic times count from the service's construction.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clocks_.monotonicMs = [timer] { return timer->elapsed(); };
    }
}

// The checks run in a fixed order: route 404, method 405, key 401, rate limit 429, owner 403. An
// unknown key is refused before it reaches the limiter, but a known key asking for another
// investor's account still uses up its slot.
ServiceReply MarketService::handle(const ServiceRequest &request)
{
    const Match match = matchPath(request.path);
    if (match.route == Route::None)
        return error(404, {}, "NOT_FOUND", QStringLiteral("No such resource: %1").arg(request.path));
    // Orders only takes POST and every other route only takes GET.
    const QByteArray wanted = match.route == Route::Orders ? "POST" : "GET";
    if (request.method != wanted)
        return error(405, {}, "METHOD_NOT_ALLOWED",
                     QStringLiteral("Use %1 here").arg(QString::fromLatin1(wanted)));

    // The whole trimmed header value is the key. An empty one is refused without asking the store.
    const QString key = QString::fromUtf8(request.authorization).trimmed();
    const std::optional<qint64> owner = key.isEmpty() ? std::nullopt : store_.investorForKey(key);
    if (!owner)
        return error(401, {}, "UNAUTHORIZED", "Unauthorized");
    if (!limiter_.admit(key, clocks_.monotonicMs()))
        return error(429, {}, "RATE_LIMIT", "Too many requests: at most one request per second per API key");
    // The listing is the same for every investor, so only account routes compare the path's
    // investor with the key's owner.
    if (match.route != Route::Listing && match.investorId != *owner)
        return error(403, {}, "FORBIDDEN",
                     QStringLiteral("The API key is not authorized for investor %1").arg(match.investorId));

    switch (match.route) {
    case Route::Summary:
        return {200, QJsonDocument(store_.summary(*owner))};
    case Route::Portfolios:
        return {200, QJsonDocument(store_.portfolios(*owner))};
    case Route::Notes:
        return {200, QJsonDocument(store_.notes(*owner))};
    case Route::Listing:
        // showAll is on only for "true" in any case; "1" or a missing value counts as false.
        return {200, QJsonDocument(store_.listing(request.query.queryItemValue("showAll").toLower() == "true",
                                                  clocks_.now()))};
    case Route::Orders:
        return placeOrder(*owner, request.body);
    case Route::None:
        break;
    }
    return error(404, {}, "NOT_FOUND", "No such resource");
}

// The whole body is validated before the store sees it, and the store is only called when no error
// was found.
ServiceReply MarketService::placeOrder(qint64 investorId, const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return error(400, "body", "INVALID_JSON", "The order must be a JSON object");
    const QJsonObject o = doc.object();

    const std::optional<qint64> aid = wholeId(o.value("aid"));
    if (!aid)
        return error(400, "aid", "INVALID", "aid must be the investor id");
    // A well-formed aid that names someone else gives 403, not 400, matching the path ownership
    // check.
    if (*aid != investorId)
        return error(403, "aid", "FORBIDDEN",
                     QStringLiteral("The API key is not authorized for investor %1").arg(*aid));

    // Errors from all lines are collected so one reply lists every problem, e.g. both
    // orders[0].loanId and orders[2].requestedAmount.
    QJsonArray errors;
    QList<OrderLine> lines;
    const QJsonValue orders = o.value("orders");
    // When orders is not an array, toArray() yields an empty array, so the loop below does nothing
    // and only this error is reported.
    if (!orders.isArray() || orders.toArray().isEmpty())
        errors.append(fieldError("orders", "REQUIRED", "orders must be a non-empty list"));
    const QJsonArray list = orders.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = QStringLiteral("orders[%1]").arg(i);
        if (!list.at(i).isObject()) {
            errors.append(fieldError(at, "INVALID", "an order must be an object"));
            continue;
        }
        const QJsonObject item = list.at(i).toObject();
        OrderLine line;
        const std::optional<qint64> loanId = wholeId(item.value("loanId"));
        if (!loanId)
            errors.append(fieldError(at + ".loanId", "INVALID", "loanId must be a loan id"));
        const QJsonValue amount = item.value("requestedAmount");
        // Zero, negative and non-numeric amounts are all rejected.
        if (!amount.isDouble() || !(amount.toDouble() > 0.0))
            errors.append(
                fieldError(at + ".requestedAmount", "INVALID", "requestedAmount must be a positive amount"));
        const QJsonValue portfolio = item.value("portfolioId");
        // An absent or null portfolioId leaves the line's default; any other value must be a whole
        // id.
        if (!portfolio.isUndefined() && !portfolio.isNull()) {
            if (const std::optional<qint64> p = wholeId(portfolio))
                line.portfolioId = *p;
            else
                errors.append(
                    fieldError(at + ".portfolioId", "INVALID", "portfolioId must be a portfolio id"));
        }
        // The 0 fallback only appears on lines that already added an error, and such lines are
        // discarded before the store is called.
        line.loanId = loanId.value_or(0);
        line.requestedAmount = amount.toDouble();
        lines.append(line);
    }
    if (!errors.isEmpty())
        return {400, QJsonDocument(QJsonObject{{"errors", errors}})};

    const OrderResult result = store_.placeOrder(investorId, lines, clocks_.now());
    // A store-side failure is reported as a 500 that includes the store's message, not as a field
    // error.
    if (!result.ok)
        return error(500, {}, "UNKNOWN_ERROR",
                     QStringLiteral("The order was not placed: %1").arg(result.error));
    return {200, QJsonDocument(QJsonObject{{"orderInstructId", result.orderId},
                                           {"orderConfirmations", result.confirmations}})};
}

} // namespace market
