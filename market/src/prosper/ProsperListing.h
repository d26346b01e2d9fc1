// A store loan as Prosper lists it, and the listing search's filters.
#pragma once

#include "Loan.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrlQuery>

#include <optional>

namespace market::prosper {

// The store's grades A..G onto Prosper's ratings AA..HR; anything else is "N/A".
QString ratingOfGrade(const QString &grade);
// The store's loan purposes onto Prosper's listing categories (7, "Other", when unknown); Prosper's own
// category words (a loan of its history) onto their own category.
int categoryOfPurpose(const QString &purpose);
QString categoryTitle(int id);

// Prosper's time format, always in UTC.
QString prosperTime(const QDateTime &when);

struct CallerView
{
    bool biddable = false;
    QString statusWord;      // ACTIVE, COMPLETED or a mark such as PENDING_COMPLETION
    int participation = 0;   // the caller's note amount
    bool pendingBid = false; // the caller has a bid on it that has not settled yet
};

// Inquiries of some loans are reported with the bureau's negative "not available" code.
bool hasInquirySentinel(const Loan &loan);

QJsonObject listingToJson(const Loan &loan, const CallerView &view);

// The filters of one search; each empty or absent one lets every listing through.
struct ListingFilter
{
    std::optional<bool> biddable;
    std::optional<bool> invested;
    std::optional<bool> hasMortgage;
    QStringList ratings;
    QList<int> terms;
    QList<int> categories;
    QStringList states;
    std::optional<double> rateMin; // a fraction
    std::optional<double> amountMax;
    std::optional<double> monthlyIncomeMin;
    std::optional<double> monthsEmployedMin;

    bool accepts(const QJsonObject &listing) const;
};

// Unknown parameters are ignored; a known one with a malformed value fails with `error` naming it.
std::optional<ListingFilter> parseListingFilter(const QUrlQuery &query, QString *error);

} // namespace market::prosper
