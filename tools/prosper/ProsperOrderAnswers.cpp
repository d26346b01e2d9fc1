// Prosper's orders and their bids, and the time formats it writes.
#include "ProsperAnswerFields.h"
#include "ProsperAnswers.h"

#include <QRegularExpression>

using namespace prosperfields;

namespace {

// The match is exact and case-sensitive: "pending" or any new status gives Other.
BidStatus bidStatus(const QByteArray &text)
{
    if (text == "PENDING")
        return BidStatus::Pending;
    if (text == "INVESTED")
        return BidStatus::Invested;
    if (text == "EXPIRED")
        return BidStatus::Expired;
    return BidStatus::Other;
}

// The order id and a "bid_requests" list are required, and each bid must be an object. Each of
// these faults goes to malformed with a text naming the field. Bid fields are read through the
// prosperfields readers.
ProsperOrder readOrder(const QJsonObject &o)
{
    ProsperOrder order;
    // It becomes part of the address the order is asked back by: nothing but a plain identifier.
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    const QJsonValue id = o.value(QLatin1String("order_id"));
    if (!id.isString() || !plainId.match(id.toString()).hasMatch())
        malformed(QStringLiteral("\"order_id\" is not an order number: %1").arg(shown(id)));
    order.orderId = id.toString().toLatin1();
    order.status = textField(o, "order_status");
    const QJsonValue bids = o.value(QLatin1String("bid_requests"));
    if (!bids.isArray())
        malformed(QStringLiteral("no list \"bid_requests\""));
    const QJsonArray list = bids.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            malformed(QStringLiteral("entry %1 of \"bid_requests\" is not an object").arg(i + 1));
        const QJsonObject b = list.at(i).toObject();
        ProsperBid bid;
        bid.listingId = wholeField(b, "listing_id");
        bid.amount = decimalField(b, "bid_amount");
        bid.statusText = textField(b, "bid_status");
        bid.status = bidStatus(bid.statusText);
        // An absent or null bid_result leaves result empty. "NONE" is cleared as well, so
        // bidConfirmations adds no second status word for it.
        if (!isUnknown(b.value(QLatin1String("bid_result")))) {
            bid.result = textField(b, "bid_result");
            if (bid.result == "NONE")
                bid.result.clear();
        }
        // The placed amount is set only when present, and bidConfirmations uses it only for an
        // invested bid.
        if (!isUnknown(b.value(QLatin1String("bid_amount_placed"))))
            bid.amountPlaced = decimalField(b, "bid_amount_placed");
        order.bids << bid;
    }
    const QJsonValue date = o.value(QLatin1String("order_date"));
    if (!isUnknown(date)) {
        // The date is parsed before the type check. A non-string value gives empty text, which
        // prosperTime refuses, so both faults reach the same report.
        order.date = prosperTime(date.toString().toUtf8());
        if (!date.isString() || !order.date)
            malformed(QStringLiteral("\"order_date\" is not a time: %1").arg(shown(date)));
    }
    return order;
}

} // namespace

ProsperOrder prosperOrder(const QJsonObject &answer)
{
    return readOrder(answer);
}

// Each bid gives one confirmation, in the order of the bids. The invested amount stays at its
// default unless the bid is INVESTED and its placed amount is known. The execution status holds
// the status text, then the result when there is one.
QList<OrderConfirmation> bidConfirmations(const ProsperOrder &order)
{
    QList<OrderConfirmation> confirmations;
    for (const ProsperBid &bid : order.bids) {
        OrderConfirmation c;
        c.loanId = bid.listingId;
        c.requestedAmount = bid.amount;
        if (bid.status == BidStatus::Invested && bid.amountPlaced)
            c.investedAmount = *bid.amountPlaced;
        c.executionStatus << bid.statusText;
        if (!bid.result.isEmpty())
            c.executionStatus << bid.result;
        confirmations << c;
    }
    return confirmations;
}

// Each page item goes through objectAt before readOrder, and totalCount is copied as given.
ProsperOrders prosperOrders(const QJsonObject &answer)
{
    const ProsperPage page = prosperPage(answer);
    ProsperOrders orders;
    orders.totalCount = page.totalCount;
    for (qsizetype i = 0; i < page.items.size(); ++i)
        orders.orders << readOrder(objectAt(page.items, i));
    return orders;
}

// A bare date gives midnight UTC. With a time, a zone is required ('Z' or a signed offset, with or
// without a colon), and an optional fraction keeps milliseconds only: ".5" becomes 500 ms and
// ".123456789" becomes 123.
std::optional<QDateTime> prosperTime(const QByteArray &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[ T]([0-9]{2}):([0-9]{2}):([0-9]{2})"
                       "(?:\\.([0-9]{1,9}))? ?(Z|[+-][0-9]{2}:?[0-9]{2}))?$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::nullopt;
    auto part = [&](int n) { return match.captured(n).toInt(); };
    const QDate date(part(1), part(2), part(3));
    // QDate refuses impossible days such as a 13th month, so they give nothing rather than a
    // shifted date.
    if (!date.isValid())
        return std::nullopt;
    if (!match.hasCaptured(4))
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    const int millis = match.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    const QTime time(part(4), part(5), part(6), millis);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    int offset = 0;
    if (zone != QLatin1String("Z")) {
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        // The colon is removed first, so "+05:30" and "+0530" both read 5 hours 30 minutes, an
        // offset of 19800 seconds. "-05:00" gives -18000.
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.mid(3, 2).toInt();
        constexpr int kFarthestZoneHours = 14;
        if (hours > kFarthestZoneHours || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}
