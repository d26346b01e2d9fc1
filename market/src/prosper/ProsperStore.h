// Prosper's orders and bids, kept in the marketplace's one SQLite file beside the loans and notes they fund.
#pragma once

#include "MarketStore.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace market::prosper {

namespace bid {
inline const QString pending = "PENDING";
inline const QString invested = "INVESTED";
inline const QString expired = "EXPIRED";
inline const QString succeeded = "BID_SUCCEEDED";
inline const QString partial = "PARTIAL_BID_SUCCEEDED";
inline const QString notBiddable = "LISTING_NOT_BIDDABLE";
inline const QString insufficientFunds = "INSUFFICIENT_FUNDS";
} // namespace bid

inline const QString kInProgress = "IN_PROGRESS";
inline const QString kCompleted = "COMPLETED";
// The status of a listing that is still in funding but takes no bids.
inline const QString kPendingCompletion = "PENDING_COMPLETION";
// The same, where the listing search does not show it yet: listed as active and biddable, an order that
// names it is refused, as when a listing changes state between the search and the order.
inline const QString kTurnsPending = "TURNS_PENDING";

struct Bid
{
    qint64 listingId = 0;
    int amount = 0; // whole dollars, a multiple of kNoteStep
    QString status = bid::pending;
    QString result = QStringLiteral("NONE"); // Prosper's word while the bid is pending
    int placed = 0;
    int held = 0; // the account's cash the bid holds while pending: its amount, or 0 when the cash was short
};

struct Order
{
    QString id;
    qint64 investorId = 0;
    QDateTime date;
    QDateTime due; // when its bids settle
    QString status = kInProgress;
    QList<Bid> bids;
};

struct NoteRow
{
    qint64 noteId = 0;
    qint64 loanId = 0;
    int amount = 0;
    QDateTime orderDate;
    Loan loan;
};

// What the account answer sums up, in cents and whole dollars.
struct AccountFigures
{
    qint64 cashCents = 0;
    qint64 inFunding = 0; // notes of loans still in funding
    qint64 issued = 0;    // notes of fully funded loans
    QHash<QString, qint64> notesByGrade;
    QHash<QString, qint64> pendingByGrade;
    qint64 heldByBids = 0; // cash held by pending bids, not in cashCents
};

class ProsperStore
{
public:
    explicit ProsperStore(MarketStore &store) : store_(store) {}

    bool open(QString *error);

    // A listing so marked refuses every order naming it; an empty status clears the mark.
    bool markListing(qint64 loanId, const QString &status, QString *error);
    QHash<qint64, QString> listingMarks();

    // Takes the order and holds the cash of its bids, in order, as long as the cash covers them; the
    // order's `held` figures are set to what each holds.
    bool addOrder(Order &order, QString *error);
    std::optional<Order> order(const QString &id);
    // The investor's orders, oldest first or newest first.
    QList<Order> orders(qint64 investorId, int offset, int limit, bool newestFirst, int *total);

    // Settles the bids of every order due by `now`, oldest first, each order in one write transaction, so a
    // bid settles once even with two processes on the file.
    bool settleDue(const QDateTime &now, QString *error);

    std::optional<AccountFigures> figures(qint64 investorId);
    // Loan id -> the investor's note amount.
    QHash<qint64, int> holdings(qint64 investorId);
    // The listings the investor has a pending bid on.
    QSet<qint64> pendingListings(qint64 investorId);
    QList<NoteRow> notes(qint64 investorId, int offset, int limit, int *total);

private:
    bool exec(const QString &sql, QString *error);
    // Adds the columns a file made by an older marketplace lacks.
    bool upgrade(QString *error);
    bool settle(const QString &orderId, const QDateTime &now, QString *error);
    QList<Bid> bidsOf(const QString &orderId);

    MarketStore &store_;
};

} // namespace market::prosper
