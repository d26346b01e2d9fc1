// Prosper's answers, read as it really gives them: an unknown value is no error, a wrong one is.
#include "ProsperAnswers.h"

#include "filter/ProsperValues.h"
#include "platform/AppError.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QtNumeric>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void malformed(const QString &what)
{
    throw AppError(QStringLiteral("The service's answer could not be read: %1").arg(what));
}

constexpr qint64 kPerUnit = Decimal::kPerUnit;
constexpr double kLargestDecimal = Decimal::kLargest;
// Every whole number up to 2^53 is exact in a double, and so in the JSON the service writes.
constexpr double kLargestId = 9007199254740992.0;

QByteArray valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::String:
        return value.toString().toUtf8();
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QString shown(const QJsonValue &value)
{
    constexpr int kShownChars = 40;
    const QByteArray text = valueText(value);
    return QString::fromUtf8(text.size() > kShownChars ? text.left(kShownChars) + "..." : text);
}

QString quoted(const char *name)
{
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

// Prosper leaves an unknown value out or gives null; "NULL" is how the older service said it.
bool isUnknown(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() ||
           (value.isString() && value.toString().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0);
}

// What is wrong with a whole number, or nothing.
QString wholeProblem(const QJsonValue &value, const char *name, double low, double high)
{
    if (!value.isDouble())
        return QStringLiteral("%1 is missing or not a number").arg(quoted(name));
    const double number = value.toDouble();
    if (number != std::floor(number))
        return QStringLiteral("%1 is not a whole number").arg(quoted(name));
    if (!(number >= low && number <= high))
        return QStringLiteral("%1 is out of range: %2").arg(quoted(name), shown(value));
    return {};
}

qint64 wholeField(const QJsonObject &object, const char *name, double low = 0, double high = kLargestId)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (const QString problem = wholeProblem(value, name, low, high); !problem.isEmpty())
        malformed(problem);
    return qint64(value.toDouble());
}

Decimal decimalField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble())
        malformed(QStringLiteral("%1 is missing or not a number").arg(quoted(name)));
    const std::optional<Decimal> decimal = Decimal::fromJson(value);
    if (!decimal)
        malformed(QStringLiteral("%1 is out of range or finer than a millionth: %2")
                      .arg(quoted(name), shown(value)));
    return *decimal;
}

QByteArray textField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString())
        malformed(QStringLiteral("%1 is missing or not a text").arg(quoted(name)));
    return value.toString().toUtf8();
}

QJsonObject objectAt(const QJsonArray &array, qsizetype i)
{
    if (!array.at(i).isObject())
        malformed(QStringLiteral("entry %1 of \"result\" is not an object").arg(i + 1));
    return array.at(i).toObject();
}

// Why one listing of a page cannot be read; the rest of the page still counts.
struct UnreadableListing
{
    QString why;
};

std::optional<Decimal> listingDecimal(const QJsonObject &o, const char *name, double low, double high)
{
    const QJsonValue value = o.value(QLatin1String(name));
    if (isUnknown(value))
        return std::nullopt;
    if (!value.isDouble())
        throw UnreadableListing{QStringLiteral("%1 is not a number: %2").arg(quoted(name), shown(value))};
    if (!(value.toDouble() >= low && value.toDouble() <= high))
        throw UnreadableListing{QStringLiteral("%1 is out of range: %2").arg(quoted(name), shown(value))};
    const std::optional<Decimal> decimal = Decimal::fromJson(value);
    if (!decimal)
        throw UnreadableListing{
            QStringLiteral("%1 is finer than a millionth: %2").arg(quoted(name), shown(value))};
    return decimal;
}

std::optional<qint64> listingWhole(const QJsonObject &o, const char *name, double low, double high)
{
    const QJsonValue value = o.value(QLatin1String(name));
    if (isUnknown(value))
        return std::nullopt;
    if (!value.isDouble())
        throw UnreadableListing{QStringLiteral("%1 is not a number: %2").arg(quoted(name), shown(value))};
    if (const QString problem = wholeProblem(value, name, low, high); !problem.isEmpty())
        throw UnreadableListing{problem};
    return qint64(value.toDouble());
}

std::optional<QByteArray> listingText(const QJsonObject &o, const char *name)
{
    const QJsonValue value = o.value(QLatin1String(name));
    if (isUnknown(value) || (value.isString() && value.toString().isEmpty()))
        return std::nullopt;
    if (!value.isString())
        throw UnreadableListing{QStringLiteral("%1 is not a text: %2").arg(quoted(name), shown(value))};
    return value.toString().toUtf8();
}

std::optional<bool> listingFlag(const QJsonObject &o, const char *name)
{
    const QJsonValue value = o.value(QLatin1String(name));
    if (isUnknown(value))
        return std::nullopt;
    if (!value.isBool())
        throw UnreadableListing{
            QStringLiteral("%1 is not true or false: %2").arg(quoted(name), shown(value))};
    return value.toBool();
}

// A TransUnion count; its negative values are codes whose meaning Prosper does not publish, not counts.
std::optional<int> transUnionCount(const QJsonObject &tu, const char *name)
{
    const std::optional<qint64> count =
        listingWhole(tu, name, -double(std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
    return count && *count >= 0 ? std::optional<int>(int(*count)) : std::nullopt;
}

std::optional<int> larger(std::optional<int> a, std::optional<int> b)
{
    return a && b ? std::optional<int>(std::max(*a, *b)) : std::nullopt;
}

struct ReadListing
{
    Loan loan;
    ProsperListingFacts facts;
};

ReadListing readListing(const QJsonObject &o)
{
    constexpr double kLargestMonths = std::numeric_limits<int>::max();
    ReadListing read;
    Loan &loan = read.loan;
    const std::optional<qint64> id = listingWhole(o, "listing_number", 1, kLargestId);
    if (!id)
        throw UnreadableListing{QStringLiteral("no \"listing_number\"")};
    loan.id = *id;
    if (const auto amount = listingDecimal(o, "listing_amount", 0, kLargestDecimal))
        loan.loanAmount = amount->toDouble();
    // A fraction: 0.1395 is 13.95 percent a year. Scaled in millionths so that no binary rounding creeps in.
    if (const auto rate = listingDecimal(o, "borrower_rate", 0, 1))
        loan.intRate = double(rate->millionths) / (kPerUnit / 100);
    if (const auto term = listingWhole(o, "listing_term", 0, std::numeric_limits<int>::max()))
        loan.term = int(*term);
    // "N/A" marks loans from before the ratings; like any word outside them it says nothing.
    if (const auto rating = listingText(o, "prosper_rating"); rating && kProsperRatings.contains(*rating))
        loan.grade = rating;
    if (const auto months = listingDecimal(o, "months_employed", 0, kLargestMonths))
        loan.empLengthMonths = int(months->millionths / kPerUnit); // 11.9 months are not yet a year
    if (const auto mortgage = listingFlag(o, "has_mortgage"))
        loan.homeOwnership = QByteArray(*mortgage ? "MORTGAGE" : "NO_MORTGAGE");
    // Stated by the borrower, per month; kept small enough that twelve of it stays exact.
    if (const auto monthly = listingDecimal(o, "stated_monthly_income", 0, kLargestDecimal / 12))
        loan.annualInc = double(monthly->millionths * 12) / kPerUnit;
    if (const auto category = listingWhole(o, "listing_category_id", -kLargestId, kLargestId)) {
        if (const QByteArray word = prosperCategoryWord(*category); !word.isEmpty())
            loan.purpose = word;
    }
    loan.addrState = listingText(o, "borrower_state");

    // The credit criteria come from TransUnion's object only. The top-level inquiries_last6_months,
    // delinquencies_last7_years and the like are the retired search's Experian figures: never judged.
    const QJsonValue tuValue = o.value(QLatin1String("credit_bureau_values_transunion_indexed"));
    if (!isUnknown(tuValue)) {
        if (!tuValue.isObject())
            throw UnreadableListing{QStringLiteral("\"credit_bureau_values_transunion_indexed\" is not an "
                                                   "object: %1")
                                        .arg(shown(tuValue))};
        const QJsonObject tu = tuValue.toObject();
        // No two-year count exists: accounts ever 30+ days late and accounts delinquent now stand in.
        loan.delinq2Yrs = larger(transUnionCount(tu, "g041s_accounts_30_or_more_days_past_due_ever"),
                                 transUnionCount(tu, "g218b_number_of_delinquent_accounts"));
        loan.inqLast6Mths = transUnionCount(tu, "g980s_inquiries_in_the_last_6_months");
    }

    ProsperListingFacts &facts = read.facts;
    facts.biddable = listingFlag(o, "biddable");
    facts.invested = listingFlag(o, "invested");
    facts.amountRemaining = listingDecimal(o, "amount_remaining", 0, kLargestDecimal);
    facts.amountFunded = listingDecimal(o, "amount_funded", 0, kLargestDecimal);
    facts.lenderYield = listingDecimal(o, "lender_yield", -1, 1);
    if (const auto score = listingWhole(o, "prosper_score", 0, std::numeric_limits<int>::max()))
        facts.prosperScore = int(*score);
    return read;
}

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
        if (!isUnknown(b.value(QLatin1String("bid_result")))) {
            bid.result = textField(b, "bid_result");
            if (bid.result == "NONE")
                bid.result.clear();
        }
        if (!isUnknown(b.value(QLatin1String("bid_amount_placed"))))
            bid.amountPlaced = decimalField(b, "bid_amount_placed");
        order.bids << bid;
    }
    const QJsonValue date = o.value(QLatin1String("order_date"));
    if (!isUnknown(date)) {
        order.date = prosperTime(date.toString().toUtf8());
        if (!date.isString() || !order.date)
            malformed(QStringLiteral("\"order_date\" is not a time: %1").arg(shown(date)));
    }
    return order;
}

void addAccountLines(QList<QByteArray> &lines, const QByteArray &name, const QJsonValue &value)
{
    if (!value.isObject() || value.toObject().isEmpty()) {
        lines << name + ": " + valueText(value);
        return;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        addAccountLines(lines, name + '.' + it.key().toUtf8(), it.value());
}

} // namespace

ProsperPage prosperPage(const QJsonObject &answer)
{
    const QJsonValue result = answer.value(QLatin1String("result"));
    if (!result.isArray())
        malformed(QStringLiteral("no list \"result\""));
    ProsperPage page;
    page.items = result.toArray();
    page.resultCount = wholeField(answer, "result_count");
    page.totalCount = wholeField(answer, "total_count");
    if (page.resultCount != page.items.size())
        malformed(QStringLiteral("\"result_count\" is %1 but \"result\" holds %2")
                      .arg(page.resultCount)
                      .arg(page.items.size()));
    if (page.totalCount < page.resultCount)
        malformed(QStringLiteral("\"total_count\" %1 is below \"result_count\" %2")
                      .arg(page.totalCount)
                      .arg(page.resultCount));
    return page;
}

QByteArray listingFigures(const ProsperListingFacts &facts)
{
    const QByteArray unknown = "unknown";
    auto amount = [&](const std::optional<Decimal> &d) { return d ? d->text() : unknown; };
    return "remaining " + amount(facts.amountRemaining) + " funded " + amount(facts.amountFunded) +
           " score " + (facts.prosperScore ? QByteArray::number(*facts.prosperScore) : unknown) +
           " lender yield " +
           (facts.lenderYield ? Decimal{facts.lenderYield->millionths * 100}.text() + '%' : unknown);
}

ProsperListings prosperListings(const QJsonObject &answer)
{
    const ProsperPage page = prosperPage(answer);
    ProsperListings result;
    result.totalCount = page.totalCount;
    result.listing.entries = page.items.size();
    for (qsizetype i = 0; i < page.items.size(); ++i) {
        const QJsonObject o = page.items.at(i).toObject();
        QByteArray label = "entry " + QByteArray::number(i + 1) + " of the page";
        const QJsonValue number = o.value(QLatin1String("listing_number"));
        if (wholeProblem(number, "listing_number", 1, kLargestId).isEmpty())
            label = "listing " + QByteArray::number(qint64(number.toDouble()));
        try {
            if (!page.items.at(i).isObject())
                throw UnreadableListing{QStringLiteral("not an object")};
            const ReadListing read = readListing(o);
            result.listing.loans << read.loan;
            result.facts.insert(read.loan.id, read.facts);
        } catch (const UnreadableListing &unreadable) {
            result.listing.skipped << label + ": " + unreadable.why.toUtf8();
        }
    }
    return result;
}

QList<QByteArray> criteriaReadings(const LoanFilter &filter)
{
    QList<QByteArray> lines;
    if (filter.minAnnualInc)
        lines << "AnnualInc: Prosper gives the borrower's stated monthly income; it was multiplied by 12";
    if (filter.minEmpLengthYears)
        lines << "EmpLength: Prosper gives the months employed; part months were dropped and a year "
                 "counted as 12 months";
    if (filter.maxDelinq2Yrs)
        lines << "Delinq2yrs: Prosper gives TransUnion's accounts 30 or more days past due ever and "
                 "accounts delinquent now, not delinquencies in 2 years; the larger was compared";
    if (!filter.homeOwnerships.isEmpty())
        lines << "HomeOwnership: Prosper says only whether the borrower has a mortgage (MORTGAGE) or "
                 "not (NO_MORTGAGE)";
    if (filter.maxInqLast6Mths)
        lines << "InqLast6Mths: Prosper gives TransUnion's inquiries in the last 6 months";
    if (filter.maxDelinq2Yrs || filter.maxInqLast6Mths)
        lines << "TransUnion: a negative value is a code, not a count; it was taken as unknown and "
                 "failed the criterion";
    return lines;
}

ProsperAccount prosperAccount(const QJsonObject &answer)
{
    const QJsonValue cash = answer.value(QLatin1String("available_cash_balance"));
    if (!cash.isDouble())
        malformed(QStringLiteral("the account holds no amount of available cash: \"available_cash_balance\" "
                                 "is missing or not a number"));
    ProsperAccount account;
    account.availableCash = decimalField(answer, "available_cash_balance");
    account.lines << "availableCash: " + account.availableCash.text();
    // The account's identifiers stay out of the result: the summary shows money, and whoever reads the
    // file need not learn what names the account at Prosper.
    static const QStringList leftOut{QStringLiteral("available_cash_balance"),
                                     QStringLiteral("external_user_id"),
                                     QStringLiteral("prosper_account_digest")};
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        if (!leftOut.contains(it.key()))
            addAccountLines(account.lines, it.key().toUtf8(), it.value());
    }
    return account;
}

ProsperNotes prosperNotes(const QJsonObject &answer)
{
    const ProsperPage page = prosperPage(answer);
    ProsperNotes notes;
    notes.resultCount = page.resultCount;
    notes.totalCount = page.totalCount;
    for (qsizetype i = 0; i < page.items.size(); ++i) {
        const QJsonObject note = objectAt(page.items, i);
        const qint64 listing = wholeField(note, "listing_number");
        notes.heldByListing[listing] =
            notes.heldByListing.value(listing) + decimalField(note, "note_ownership_amount");
    }
    return notes;
}

ProsperOrder prosperOrder(const QJsonObject &answer)
{
    return readOrder(answer);
}

QList<OrderConfirmation> bidConfirmations(const ProsperOrder &order)
{
    QList<OrderConfirmation> confirmations;
    for (const ProsperBid &bid : order.bids) {
        OrderConfirmation c;
        c.loanId = bid.listingId;
        c.requestedAmount = bid.amount.toDouble();
        if (bid.status == BidStatus::Invested && bid.amountPlaced)
            c.investedAmount = bid.amountPlaced->toDouble();
        c.executionStatus << bid.statusText;
        if (!bid.result.isEmpty())
            c.executionStatus << bid.result;
        confirmations << c;
    }
    return confirmations;
}

ProsperOrders prosperOrders(const QJsonObject &answer)
{
    const ProsperPage page = prosperPage(answer);
    ProsperOrders orders;
    orders.totalCount = page.totalCount;
    for (qsizetype i = 0; i < page.items.size(); ++i)
        orders.orders << readOrder(objectAt(page.items, i));
    return orders;
}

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
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.mid(3, 2).toInt();
        constexpr int kFarthestZoneHours = 14;
        if (hours > kFarthestZoneHours || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

namespace {

// A token goes into a header line as it stands.
bool fitsHeader(const QString &token)
{
    return !token.isEmpty() && std::all_of(token.begin(), token.end(),
                                           [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

} // namespace

ProsperGrant prosperGrant(const QByteArray &body)
{
    const auto unreadable = [](const QString &why) {
        return AppError(QStringLiteral("Prosper's sign-in answer could not be read: ") + why);
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (!document.isObject())
        throw unreadable(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                      : QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    const QString access = object.value(QLatin1String("access_token")).toString();
    if (!fitsHeader(access))
        throw unreadable(QStringLiteral("it holds no usable access token"));
    const QJsonValue type = object.value(QLatin1String("token_type"));
    if (!type.isUndefined() && type.toString().compare(QLatin1String("bearer"), Qt::CaseInsensitive) != 0)
        throw unreadable(QStringLiteral("the token is not a bearer token"));
    const QJsonValue expiresIn = object.value(QLatin1String("expires_in"));
    // Documented as an hour less a second; an answer without it is taken at that.
    const double lifeSecs = expiresIn.isUndefined() ? 3599 : expiresIn.toDouble(-1);
    if (!(lifeSecs > 0 && lifeSecs < 1e9))
        throw unreadable(QStringLiteral("expires_in is not a number of seconds"));
    const QJsonValue refresh = object.value(QLatin1String("refresh_token"));
    if (!refresh.isUndefined() && !refresh.isNull() && !fitsHeader(refresh.toString()))
        throw unreadable(QStringLiteral("the refresh token is not usable"));
    return {access.toUtf8(), qint64(lifeSecs), refresh.toString().toUtf8()};
}
