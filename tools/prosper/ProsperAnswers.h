// Reading Prosper's JSON answers into what the buyers need; no HTTP here. A malformed answer throws an
// AppError, one listing that cannot be read is left out and named.
#pragma once

#include "common/ServiceResults.h"
#include "loanfilter/LoanFilter.h"
#include "platform/Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <optional>

// The list envelope {"result": [...], "result_count": n, "total_count": m}. A page without its list,
// or whose result_count disagrees with the list, throws naming it.
struct ProsperPage
{
    QJsonArray items;
    qint64 resultCount = 0;
    qint64 totalCount = 0; // all matching, over every page
};
ProsperPage prosperPage(const QJsonObject &answer);

// What the buyer needs of a listing beyond the criteria; unknown where Prosper leaves a field out.
struct ProsperListingFacts
{
    std::optional<bool> biddable;
    std::optional<bool> invested;
    std::optional<Decimal> amountRemaining;
    std::optional<Decimal> amountFunded;
    std::optional<Decimal> lenderYield;     // a fraction: 0.1295
    std::optional<int> prosperScore;        // 1..11, 11 the lowest risk
    std::optional<qint64> listingStatus;    // 2 is active in every table of Prosper's numbers
    std::optional<QByteArray> statusReason; // listing_status_reason: "Active", "Completed", ...
    std::optional<qint64> investmentType;   // investment_typeid: 1 is fractional, the notes a retail
                                            // investor buys
};
// Why the buyers never order the listing ("it is full: \"amount_remaining\" 0"), or nothing when it may be
// ordered: it must say it takes bids and that the account has not invested in it, be neither full nor in a
// status other than active, and be fractional. A status, amount or type the listing leaves out is not held
// against it; a missing flag is.
QByteArray whyNotOrderable(const ProsperListingFacts &facts);
// "remaining 7166.09 funded 833.91 score 4 lender yield 16.06%", unknown figures as "unknown".
QByteArray listingFigures(const ProsperListingFacts &facts);

// A page of listings as loans the criteria judge (listing_number as the loan id), with each readable
// listing's facts by that id. Listing::entries counts the page's items, skipped ones included.
struct ProsperListings
{
    Listing listing;
    QHash<qint64, ProsperListingFacts> facts;
    qint64 totalCount = 0;
};
ProsperListings prosperListings(const QJsonObject &answer);

// How each inexact criterion the filter sets was read from a Prosper listing, one fixed line each, in
// the filter's order; nothing for criteria that are unset or read exactly.
QList<QByteArray> criteriaReadings(const LoanFilter &filter);

// GET accounts/prosper/: "availableCash: <available_cash_balance>" first (the word the program's check
// looks for), then every other top-level field "name: value", objects flattened ("invested_notes.AA: 0").
// No available_cash_balance, or one that is no plain number, throws.
struct ProsperAccount
{
    Decimal availableCash;
    QList<QByteArray> lines;
};
ProsperAccount prosperAccount(const QJsonObject &answer);

// A page of the account's notes: what it holds of each listing (sum of note_ownership_amount by
// listing_number). A note that cannot be read throws: what the account owns is then not known.
struct ProsperNotes
{
    QHash<qint64, Decimal> heldByListing;
    qint64 resultCount = 0;
    qint64 totalCount = 0;
};
ProsperNotes prosperNotes(const QJsonObject &answer);

enum class BidStatus { Pending, Invested, Expired, Other };

struct ProsperBid
{
    qint64 listingId = 0;
    Decimal amount; // bid_amount, what was asked
    BidStatus status = BidStatus::Other;
    QByteArray statusText;               // as Prosper wrote it, also for Other
    QByteArray result;                   // bid_result; empty while pending (absent or "NONE")
    std::optional<Decimal> amountPlaced; // bid_amount_placed; absent while pending
};

struct ProsperOrder
{
    QByteArray orderId; // letters, digits and dashes only: it goes into the order's address
    QByteArray status;  // IN_PROGRESS, COMPLETED
    QList<ProsperBid> bids;
    std::optional<QDateTime> date; // UTC
};
// The answer of POST orders/ and of GET orders/{id}; anything it cannot read for certain throws.
ProsperOrder prosperOrder(const QJsonObject &answer);

struct ProsperOrders
{
    QList<ProsperOrder> orders;
    qint64 totalCount = 0;
};
// The order's bids as the buyers' journal and result lines take confirmations: the amount invested is
// what was placed of an INVESTED bid (less than asked when partly filled) and 0 for any other; the
// statuses are bid_status and, once there is one, bid_result.
QList<OrderConfirmation> bidConfirmations(const ProsperOrder &order);

// GET orders/: the orders of one page.
ProsperOrders prosperOrders(const QJsonObject &answer);

// Every time format Prosper writes, as UTC: "2015-12-04 17:02:28 +0000", "2026-11-17 12:01:34 -0500",
// "2014-02-22" (midnight UTC), "2025-02-03T08:00:00.000+0000", "2020-12-10T20:41:43.35Z". None for
// anything else, an impossible date or time among them.
std::optional<QDateTime> prosperTime(const QByteArray &text);

// The token path's answer to a grant: the access token, its life and the refresh token, when one came.
// An answer the tools cannot use as it stands throws an AppError ("Prosper's sign-in answer could not be
// read: ..."), which may quote the body.
struct ProsperGrant
{
    QByteArray accessToken;  // printable ASCII: it goes into a header line as it stands
    qint64 lifeSecs = 0;     // below a thousand million; 3599 when the answer leaves it out
    QByteArray refreshToken; // the same, or empty when none came
};
ProsperGrant prosperGrant(const QByteArray &body);
