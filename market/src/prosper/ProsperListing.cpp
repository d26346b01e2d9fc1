// A store loan as Prosper lists it, and the listing search's filters.
#include "ProsperListing.h"

#include "filter/ProsperValues.h"

#include <QJsonValue>

#include <cmath>

namespace market::prosper {

namespace {

// Index 0..6 is what ratingOfGrade maps grades A..G onto. listingToJson also uses the index to
// pick the FICO band and to work out the score.
const QStringList kRatings{"AA", "A", "B", "C", "D", "E", "HR"};
// Parallel to kRatings: entry i is the band served for rating i, so AA gets the first band and HR
// the last.
const QStringList kFico{"780-799", "740-759", "700-719", "680-699", "660-679", "640-659", "620-639"};

// Indexed by category id. Id 0 is the fallback title, and categoryOfPurpose's ids pick the rest;
// for example 6 is Auto.
const QStringList kCategoryTitles{"Not Available",
                                  "Debt Consolidation",
                                  "Home Improvement",
                                  "Business",
                                  "Personal Loan",
                                  "Student Use",
                                  "Auto",
                                  "Other",
                                  "Baby & Adoption",
                                  "Boat",
                                  "Cosmetic Procedures",
                                  "Engagement Ring",
                                  "Green Loans",
                                  "Household Expenses",
                                  "Large Purchases",
                                  "Medical/Dental",
                                  "Motorcycle",
                                  "RV",
                                  "Taxes",
                                  "Vacation",
                                  "Wedding Loans",
                                  "Special Occasion"};

// Rounds half away from zero to `places` decimals: rounded(0.13564, 4) is 0.1356.
double rounded(double v, double places)
{
    const double scale = std::pow(10.0, places);
    return std::round(v * scale) / scale;
}

// Income ranges 3..6 by yearly income; the store has no income below 10,000.
std::pair<int, QString> incomeRange(double annual)
{
    // Each band is half-open at its upper edge, so exactly 25,000 falls to range 3 and exactly
    // 100,000 to range 6. Anything below 25,000 is range 2.
    if (annual < 25000)
        return {2, "$1-24,999"};
    if (annual < 50000)
        return {3, "$25,000-49,999"};
    if (annual < 75000)
        return {4, "$50,000-74,999"};
    if (annual < 100000)
        return {5, "$75,000-99,999"};
    return {6, "$100,000+"};
}

// Only "true" or "false" set `ok`, in any case and with surrounding blanks allowed. Anything else
// returns false with `ok` cleared, so the caller must test `ok` rather than the result.
std::optional<bool> boolean(const QString &text, bool *ok)
{
    const QString t = text.trimmed().toLower();
    *ok = t == "true" || t == "false";
    return t == "true";
}

} // namespace

QString ratingOfGrade(const QString &grade)
{
    // Only a single letter A..G maps, by its offset from 'A' into kRatings: 'A' gives AA and 'C'
    // gives B.
    if (grade.size() != 1 || grade.at(0) < 'A' || grade.at(0) > 'G')
        return "N/A";
    return kRatings.at(grade.at(0).toLatin1() - 'A');
}

int categoryOfPurpose(const QString &purpose)
{
    static const QHash<QString, int> ids{{"debt_consolidation", 1},
                                         {"credit_card", 1},
                                         {"home_improvement", 2},
                                         {"house", 2},
                                         {"small_business", 3},
                                         {"educational", 5},
                                         {"car", 6},
                                         {"other", 7},
                                         {"renewable_energy", 12},
                                         {"moving", 13},
                                         {"major_purchase", 14},
                                         {"medical", 15},
                                         {"vacation", 19},
                                         {"wedding", 20}};
    // The store's purposes are tried first. Several purposes share one id, so an id cannot be
    // turned back into a purpose.
    if (const auto id = ids.constFind(purpose); id != ids.cend())
        return *id;
    // Loans of Prosper's own history keep its category words.
    const qsizetype category = kProsperCategories.indexOf(purpose.toLatin1());
    // A word at position p gets id p + 1, which leaves 0 to Not Available. A word in neither list
    // falls to 7.
    return category >= 0 ? int(category) + 1 : 7;
}

QString categoryTitle(int id)
{
    // Any id outside the table, negative ids included, gets the first title rather than failing.
    return id >= 0 && id < kCategoryTitles.size() ? kCategoryTitles.at(id) : kCategoryTitles.front();
}

QString prosperTime(const QDateTime &when)
{
    // Converted to UTC first, so the fixed +0000 suffix holds whatever the input's zone.
    return when.toUTC().toString("yyyy-MM-dd HH:mm:ss") + " +0000";
}

bool hasInquirySentinel(const Loan &loan)
{
    // Every loan whose id is a multiple of 13 (13, 26, ...) gets the sentinel. It depends only on
    // the id, so the same loan always reports it.
    return loan.id % 13 == 0;
}

QJsonObject listingToJson(const Loan &l, const CallerView &view)
{
    const QString rating = ratingOfGrade(l.grade);
    // An N/A rating has index -1. Clamping it to 0 makes it take AA's FICO band and score 11
    // instead of reading outside kFico.
    const int ratingIndex = std::max<int>(0, int(kRatings.indexOf(rating)));
    // The store keeps percent rates and the listing serves fractions: 13.56 becomes 0.1356.
    const double rate = rounded(l.intRate / 100.0, 4);
    // Negative when the loan is overfunded. The completed test below treats any value at or under
    // 0 as complete.
    const int remaining = l.loanAmount - l.fundedAmount;
    const auto [range, rangeText] = incomeRange(l.annualInc);
    const int category = categoryOfPurpose(l.purpose);

    QJsonObject bureau;
    bureau["fico_score"] = kFico.at(ratingIndex);
    bureau["g041s_accounts_30_or_more_days_past_due_ever"] = double(l.delinq2Yrs);
    // Delinquent now: at most one of the accounts ever late.
    bureau["g218b_number_of_delinquent_accounts"] = double(std::min(l.delinq2Yrs, 1));
    bureau["g980s_inquiries_in_the_last_6_months"] = hasInquirySentinel(l) ? -4.0 : double(l.inqLast6Mths);
    bureau["credit_report_date"] = prosperTime(l.listD);

    QJsonObject o;
    o["listing_number"] = l.id;
    o["member_key"] = QStringLiteral("M%1").arg(l.memberId);
    o["prosper_rating"] = rating;
    // AA scores 11 and HR scores 5, one step per rating.
    o["prosper_score"] = 11 - ratingIndex;
    o["borrower_rate"] = rate;
    // APR and yield are fixed offsets from the rate: a rate of 0.1356 gives an APR of 0.1656 and a
    // yield of 0.1256.
    o["borrower_apr"] = rounded(rate + 0.03, 4);
    o["lender_yield"] = rounded(rate - 0.01, 4);
    o["listing_amount"] = double(l.loanAmount);
    o["amount_funded"] = double(l.fundedAmount);
    o["amount_remaining"] = double(remaining);
    o["amount_participation"] = double(view.participation);
    // Zero when the loan amount is zero, so there is no division by it; otherwise 750 funded of
    // 1000 gives 0.75.
    o["percent_funded"] = l.loanAmount > 0 ? rounded(double(l.fundedAmount) / l.loanAmount, 4) : 0.0;
    o["funding_threshold"] = 0.7;
    o["partial_funding_indicator"] = true;
    o["listing_term"] = l.term;
    o["listing_monthly_payment"] = l.installment;
    o["listing_category_id"] = category;
    o["listing_title"] = categoryTitle(category);
    o["income_range"] = range;
    o["income_range_description"] = rangeText;
    // The stated_monthly_income_min filter is tested against this monthly figure, not the yearly
    // income.
    o["stated_monthly_income"] = rounded(l.annualInc / 12.0, 2);
    o["income_verifiable"] = l.isIncV != "NOT_VERIFIED";
    o["dti_wprosper_loan"] = rounded(l.dti / 100.0, 4);
    o["employment_status_description"] = l.empLength ? "Employed" : "Not employed";
    // Prosper leaves the field out when it does not know it.
    if (l.empLength)
        o["months_employed"] = double(*l.empLength);
    o["borrower_state"] = l.addrState;
    o["has_mortgage"] = l.homeOwnership == "MORTGAGE";
    o["co_borrower_application"] = false;
    o["credit_bureau_values_transunion_indexed"] = bureau;
    o["decision_bureau"] = "TransUnion";
    const bool completed = remaining <= 0;
    // Only the ACTIVE view word gives 2. Any other word, a mark included, is judged by funding: 6
    // when fully funded, else 8.
    o["listing_status"] = view.statusWord == "ACTIVE" ? 2 : completed ? 6 : 8;
    o["listing_status_reason"] = view.statusWord == "ACTIVE" ? "Active"
                                 : completed                 ? "Completed"
                                                             : "Pending Completion";
    // A pending bid counts: Prosper flags the listing from the moment the bid is taken.
    o["invested"] = view.participation > 0 || view.pendingBid;
    o["biddable"] = view.biddable;
    o["investment_typeid"] = 1;
    o["investment_type_description"] = "Fractional";
    o["investment_product_id"] = 1;
    o["verification_stage"] = l.reviewStatus == "APPROVED" ? 3 : 1;
    o["listing_creation_date"] = prosperTime(l.listD);
    o["listing_start_date"] = prosperTime(l.listD);
    o["listing_end_date"] = prosperTime(l.expD);
    o["last_updated_date"] = prosperTime(l.listD);
    return o;
}

// Tests the JSON that listingToJson built, so each limit is in served units: the rate as a
// fraction and income as a monthly figure. Every filter that is set must pass, and a list filter
// passes when the value is any member of the list.
bool ListingFilter::accepts(const QJsonObject &l) const
{
    if (biddable && l["biddable"].toBool() != *biddable)
        return false;
    if (invested && l["invested"].toBool() != *invested)
        return false;
    if (hasMortgage && l["has_mortgage"].toBool() != *hasMortgage)
        return false;
    if (!ratings.isEmpty() && !ratings.contains(l["prosper_rating"].toString()))
        return false;
    if (!terms.isEmpty() && !terms.contains(l["listing_term"].toInt()))
        return false;
    if (!categories.isEmpty() && !categories.contains(l["listing_category_id"].toInt()))
        return false;
    if (!states.isEmpty() && !states.contains(l["borrower_state"].toString()))
        return false;
    // Bounds are inclusive: a rate equal to rateMin passes, and so does an amount equal to
    // amountMax.
    if (rateMin && l["borrower_rate"].toDouble() < *rateMin)
        return false;
    if (amountMax && l["listing_amount"].toDouble() > *amountMax)
        return false;
    if (monthlyIncomeMin && l["stated_monthly_income"].toDouble() < *monthlyIncomeMin)
        return false;
    // Unknown employment fails a minimum.
    if (monthsEmployedMin &&
        (!l.contains("months_employed") || l["months_employed"].toDouble() < *monthsEmployedMin))
        return false;
    return true;
}

// Parsing stops at the first bad parameter, whose name goes into `error`; the result is then
// empty.
std::optional<ListingFilter> parseListingFilter(const QUrlQuery &query, QString *error)
{
    ListingFilter f;
    // A list may come as one comma list or as the parameter repeated.
    auto list = [&](const QString &name) {
        QStringList values;
        for (const QString &v : query.allQueryItemValues(name, QUrl::FullyDecoded))
            for (const QString &part : v.split(',', Qt::SkipEmptyParts))
                values.append(part.trimmed());
        return values;
    };
    auto bad = [&](const QString &name) {
        *error = QStringLiteral("Invalid value for parameter %1").arg(name);
        return std::nullopt;
    };
    for (const auto &[name, target] : {std::pair{QStringLiteral("biddable"), &f.biddable},
                                       std::pair{QStringLiteral("invested"), &f.invested},
                                       std::pair{QStringLiteral("has_mortgage"), &f.hasMortgage}}) {
        // An absent flag stays unset and filters nothing. A present flag must be true or false.
        if (!query.hasQueryItem(name))
            continue;
        bool ok = false;
        *target = boolean(query.queryItemValue(name, QUrl::FullyDecoded), &ok);
        if (!ok)
            return bad(name);
    }
    f.ratings = list("prosper_rating");
    f.states = list("borrower_state");
    for (const auto &[name, target] : {std::pair{QStringLiteral("listing_term"), &f.terms},
                                       std::pair{QStringLiteral("listing_category_id"), &f.categories}}) {
        for (const QString &v : list(name)) {
            bool ok = false;
            // A piece that is not a whole number fails the whole parse.
            target->append(v.toInt(&ok));
            if (!ok)
                return bad(name);
        }
    }
    for (const auto &[name, target] :
         {std::pair{QStringLiteral("borrower_rate_min"), &f.rateMin},
          std::pair{QStringLiteral("listing_amount_max"), &f.amountMax},
          std::pair{QStringLiteral("stated_monthly_income_min"), &f.monthlyIncomeMin},
          std::pair{QStringLiteral("months_employed_min"), &f.monthsEmployedMin}}) {
        if (!query.hasQueryItem(name))
            continue;
        bool ok = false;
        const double v = query.queryItemValue(name, QUrl::FullyDecoded).trimmed().toDouble(&ok);
        // A value that parses but is not finite is rejected as well.
        if (!ok || !std::isfinite(v))
            return bad(name);
        *target = v;
    }
    return f;
}

} // namespace market::prosper
