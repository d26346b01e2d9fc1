// Prosper's listings, read as it really gives them: an unknown value is no error, a wrong one is.
#include "ProsperAnswerFields.h"
#include "ProsperAnswers.h"

#include "filter/ProsperValues.h"

#include <algorithm>
#include <limits>

using namespace prosperfields;

namespace {

constexpr qint64 kPerUnit = Decimal::kPerUnit;
constexpr double kLargestDecimal = Decimal::kLargest;

// Why one listing of a page cannot be read; the rest of the page still counts.
struct UnreadableListing
{
    QString why;
};

// A value that isUnknown accepts gives nothing. A value that is not a number, or that lies outside
// low to high (both ends included), throws. A number that Decimal::fromJson refuses is reported as
// finer than a millionth.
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

// After the number check, any text from wholeProblem becomes the reason. A value that passes is
// truncated to qint64.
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

// An empty string counts as unknown, not as a value. Text comes back as UTF-8 bytes.
std::optional<QByteArray> listingText(const QJsonObject &o, const char *name)
{
    const QJsonValue value = o.value(QLatin1String(name));
    if (isUnknown(value) || (value.isString() && value.toString().isEmpty()))
        return std::nullopt;
    if (!value.isString())
        throw UnreadableListing{QStringLiteral("%1 is not a text: %2").arg(quoted(name), shown(value))};
    return value.toString().toUtf8();
}

// Only a JSON true or false is accepted: the string "true", or a 1, makes the listing unreadable.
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
    // The range reaches down to minus the int maximum, so a negative code does not make the whole
    // listing unreadable. It still comes back as unknown: -4 gives nothing, 3 gives 3.
    const std::optional<qint64> count =
        listingWhole(tu, name, -double(std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
    return count && *count >= 0 ? std::optional<int>(int(*count)) : std::nullopt;
}

// One unknown side makes the result unknown: larger(2, 5) is 5, while larger(2, nothing) is
// nothing. A negative TransUnion code in either field therefore leaves delinq2Yrs unknown.
std::optional<int> larger(std::optional<int> a, std::optional<int> b)
{
    return a && b ? std::optional<int>(std::max(*a, *b)) : std::nullopt;
}

struct ReadListing
{
    Loan loan;
    ProsperListingFacts facts;
};

// Only listing_number is required. Every other field may be unknown and then stays unset, but the
// first field present with a wrong value throws, and the whole listing is skipped. The loan
// carries the fields the filter judges, and the facts carry what whyNotOrderable and
// listingFigures read.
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
        loan.loanAmount = *amount;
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
        loan.annualInc = monthly->times(12);
    // Any whole id in range is accepted. An id with no word in prosperCategoryWord leaves purpose
    // unset rather than making the listing unreadable.
    if (const auto category = listingWhole(o, "listing_category_id", -kLargestId, kLargestId)) {
        if (const QByteArray word = prosperCategoryWord(*category); !word.isEmpty())
            loan.purpose = word;
    }
    // Any text that is not empty is kept as the state, with no check against a list of states.
    loan.addrState = listingText(o, "borrower_state");

    // The credit criteria come from TransUnion's object only. The top-level inquiries_last6_months,
    // delinquencies_last7_years and the like are the retired search's Experian figures: never judged.
    const QJsonValue tuValue = o.value(QLatin1String("credit_bureau_values_transunion_indexed"));
    // When TransUnion's object is absent, delinq2Yrs and inqLast6Mths stay unset.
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
    // Every fact is optional. An absent flag makes whyNotOrderable refuse the listing, while an
    // absent amount, status or type does not.
    facts.biddable = listingFlag(o, "biddable");
    facts.invested = listingFlag(o, "invested");
    facts.amountRemaining = listingDecimal(o, "amount_remaining", 0, kLargestDecimal);
    facts.amountFunded = listingDecimal(o, "amount_funded", 0, kLargestDecimal);
    // This is a fraction like borrower_rate, and unlike it may be negative down to -1.
    facts.lenderYield = listingDecimal(o, "lender_yield", -1, 1);
    if (const auto score = listingWhole(o, "prosper_score", 0, std::numeric_limits<int>::max()))
        facts.prosperScore = int(*score);
    facts.listingStatus = listingWhole(o, "listing_status", -kLargestId, kLargestId);
    facts.statusReason = listingText(o, "listing_status_reason");
    facts.investmentType = listingWhole(o, "investment_typeid", -kLargestId, kLargestId);
    return read;
}

} // namespace

// The checks run in order, and the first reason found is returned. An empty result means
// orderable. Both flags must be present and say biddable true and invested false. The other facts
// refuse a listing only when they are present and wrong.
QByteArray whyNotOrderable(const ProsperListingFacts &facts)
{
    constexpr qint64 kActive = 2;
    constexpr qint64 kFractional = 1;
    if (!facts.biddable)
        return "it carries no \"biddable\" flag";
    if (!facts.invested)
        return "it carries no \"invested\" flag";
    if (!*facts.biddable)
        return "Prosper says it takes no bids: \"biddable\" false";
    if (*facts.invested)
        return "the account has invested in it already: \"invested\" true";
    // Zero or less remaining counts as full.
    if (facts.amountRemaining && facts.amountRemaining->millionths <= 0)
        return "it is full: \"amount_remaining\" " + facts.amountRemaining->text();
    // The two published tables of statuses disagree on every number but 2, Active.
    if (facts.listingStatus && *facts.listingStatus != kActive)
        return "it is not open for bids: \"listing_status\" " + QByteArray::number(*facts.listingStatus);
    // The reason "active" passes in any case, so "ACTIVE" is open as well.
    if (facts.statusReason && facts.statusReason->compare("Active", Qt::CaseInsensitive) != 0) {
        // The service's own words go into a result line: cut short, and no line ends or other controls.
        QByteArray reason = shown(QJsonValue(QString::fromUtf8(*facts.statusReason))).toUtf8();
        std::replace_if(
            reason.begin(), reason.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; }, '?');
        return "it is not open for bids: \"listing_status_reason\" " + reason;
    }
    // Any known type other than 1 is refused. An unknown type passes.
    if (facts.investmentType && *facts.investmentType != kFractional)
        return "it is not a fractional listing: \"investment_typeid\" " +
               QByteArray::number(*facts.investmentType);
    return {};
}

// Each unknown fact reads "unknown". The yield is multiplied by 100 in millionths, so a yield of
// 0.1234 (123400 millionths) prints as 12.34 with a '%'.
QByteArray listingFigures(const ProsperListingFacts &facts)
{
    const QByteArray unknown = "unknown";
    auto amount = [&](const std::optional<Decimal> &d) { return d ? d->text() : unknown; };
    return "remaining " + amount(facts.amountRemaining) + " funded " + amount(facts.amountFunded) +
           " score " + (facts.prosperScore ? QByteArray::number(*facts.prosperScore) : unknown) +
           " lender yield " +
           (facts.lenderYield ? Decimal{facts.lenderYield->millionths * 100}.text() + '%' : unknown);
}

// The entry count includes every item of the page, readable or not. An entry is labelled by its
// listing number when that number is valid, and by its place on the page otherwise.
ProsperListings prosperListings(const QJsonObject &answer)
{
    const ProsperPage page = prosperPage(answer);
    ProsperListings result;
    result.totalCount = page.totalCount;
    result.listing.entries = page.items.size();
    for (qsizetype i = 0; i < page.items.size(); ++i) {
        // toObject of a non-object item gives an empty object. Its label then stays "entry N of
        // the page", and the check below skips it.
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
            // Facts are keyed by listing id. A listing repeated on the page adds its loan twice,
            // and the later entry's facts overwrite the earlier.
            result.facts.insert(read.loan.id, read.facts);
        } catch (const UnreadableListing &unreadable) {
            result.listing.skipped << label + ": " + unreadable.why.toUtf8();
        }
    }
    return result;
}

// One line for each criterion the filter sets, saying how Prosper's field stands in for it. The
// TransUnion line comes once, when either of the two TransUnion criteria is set.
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
