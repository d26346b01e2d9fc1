// The shapes of the Prosper face's answers, as Prosper writes them.
#include "ProsperReplies.h"

#include "ProsperListing.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace market::prosper {

// OAuth-style body with error and error_description, and no Retry-After value.
ProsperReply oauthError(int status, const QString &error, const QString &description)
{
    return {status, QJsonDocument(QJsonObject{{"error", error}, {"error_description", description}}), {}};
}

ProsperReply codeError(int status, const QString &code, const QString &message)
{
    return {status, QJsonDocument(QJsonObject{{"code", code}, {"message", message}}), {}};
}

// Unlike the other shapes, the error sits in an array under a UTC timestamp with milliseconds, and
// a Retry-After value can travel with it.
ProsperReply listingsError(int status, const QDateTime &now, const QString &code, const QString &message,
                           const QByteArray &retryAfter)
{
    const QJsonObject body{{"timestamp", now.toUTC().toString(Qt::ISODateWithMs)},
                           {"errors", QJsonArray{QJsonObject{{"code", code}, {"message", message}}}}};
    return {status, QJsonDocument(body), retryAfter};
}

ProsperReply applicationError(const QString &why)
{
    // The reason goes only to standard error. The reply carries the fixed code SYS0001 whatever
    // went wrong.
    std::fprintf(stderr, "quorvane-market: prosper: %s\n", qPrintable(why));
    return codeError(500, "SYS0001", "Application Error");
}

// Offset must be 0 or more and limit 1 or more, both within int; anything else, or text that is
// not a whole number, fails and names the parameter. limit=500 with a maxLimit of 100 serves 100,
// and with no limit kDefaultPage is served, also capped at maxLimit.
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
    // result_count is this page's size and total_count is the whole list's, so a caller can keep
    // paging.
    return QJsonObject{{"result", result}, {"result_count", result.size()}, {"total_count", total}};
}

QJsonObject orderToJson(const Order &o)
{
    QJsonArray bids;
    double asked = 0;
    double placed = 0;
    // order_amount sums every bid's asked amount whatever its status, while placed sums the placed
    // amounts.
    for (const Bid &b : o.bids) {
        QJsonObject j{
            {"listing_id", b.listingId}, {"bid_amount", double(b.amount)}, {"bid_status", b.status}};
        // A pending bid shows no result or placed amount yet; every other bid shows both.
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
    // The placed and invested totals appear only once the order is completed.
    if (o.status == kCompleted) {
        j["order_amount_placed"] = placed;
        j["order_amount_invested"] = placed;
    }
    return j;
}

QJsonObject noteToJson(const NoteRow &n)
{
    // A note counts as issued once its loan is fully funded; until then it reports
    // ORIGINATIONDELAYED.
    const bool issued = n.loan.fundedAmount >= n.loan.loanAmount;
    QJsonObject j;
    j["loan_note_id"] = QStringLiteral("%1-%2").arg(n.loanId).arg(n.noteId);
    j["loan_number"] = n.loanId;
    j["listing_number"] = n.loanId;
    j["note_ownership_amount"] = double(n.amount);
    j["amount_borrowed"] = double(n.loan.loanAmount);
    // Rounds the percent rate to two decimals before making it a fraction: 13.567 gives 0.1357.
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
    return j;
}

QJsonObject byRating(const QHash<QString, qint64> &byGrade)
{
    QJsonObject o;
    // Seeding every key puts each rating in the answer at 0, even when the investor holds nothing
    // of it.
    for (const char *rating : {"NA", "HR", "E", "D", "C", "B", "A", "AA"})
        o[rating] = 0.0;
    for (auto it = byGrade.cbegin(); it != byGrade.cend(); ++it) {
        // Grades map through ratingOfGrade, and N/A is stored under NA. For example, grade C adds
        // to key B.
        const QString rating = ratingOfGrade(it.key());
        const QString key = rating == "N/A" ? "NA" : rating;
        o[key] = o[key].toDouble() + double(it.value());
    }
    return o;
}

} // namespace market::prosper
