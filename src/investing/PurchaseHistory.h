// The purchase history drawn from the order journal: one row per note ordered, whose orders they are
// (an account at a service), the totals of a range of rows, the dollars invested by grade and by month,
// and the rows as CSV.
#pragma once

#include "JournalSums.h"
#include "account/OrderJournal.h"
#include "platform/Decimal.h"
#include "platform/Directories.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <optional>

struct HistoryRow
{
    QDateTime time; // when the order was sent, in the local zone
    qint64 loanId = 0;
    QString grade;
    std::optional<double> rate;
    QString purpose;
    Decimal requested;
    Decimal invested;
    QString status; // bought, not bought, failed, unknown, pending (no outcome yet, or a bid not settled)
    QString account;
    QString service;         // as the journal has it: empty in lines written before it was kept
    QString key;             // the order's key: with the loan id, names the row across reads of the journal
    bool pendingBid = false; // a bid the service took and has yet to settle: nothing invested is known

    bool bought() const { return invested.isPositive(); }
    bool operator==(const HistoryRow &) const = default;
};

struct HistoryTotals
{
    int notes = 0;                     // notes bought
    DollarSum invested;                // dollars
    std::optional<double> averageRate; // weighted by the dollars invested; none when nothing was bought
    int pending = 0;                   // pending bids
    DollarSum pendingRequested;        // the dollars they asked for

    bool operator==(const HistoryTotals &) const = default;
};

using HistorySeries = QList<QPair<QString, Decimal>>; // label, dollars invested

// An account at a service: whose orders a view of the history shows.
struct OrderOwner
{
    QString account;
    QString service; // as serviceName() gives it; empty only for old lines while the service is unknown

    bool operator==(const OrderOwner &) const = default;
};

// The account and service the program works with now: the account number of config.txt as last saved
// and the service the tools use. What cannot be known stays empty, and `problem` says why in one line.
struct CurrentOwner
{
    std::optional<QString> account;
    std::optional<QString> service;
    QString problem;

    std::optional<OrderOwner> owner() const; // when both are known
};

inline const QString kAllOwnersLabel = QStringLiteral("All accounts and services");

// Newest first; rows of the same order keep the order's sequence.
QList<HistoryRow> historyRows(const QList<JournalEntry> &entries);

// Reads config.txt (working directory) and Companion.cfg (program directory); never throws.
CurrentOwner currentOrderOwner(const Directories &dirs);
// Whose order a row is. A line written before the service was kept went to the service of its time,
// taken to be the current one; while that is unknown, such rows keep an empty service of their own.
OrderOwner rowOwner(const HistoryRow &row, const std::optional<QString> &currentService);
// The owners a view can choose, "All" not among them: the current one first, with orders or without,
// then `kept` and every other owner of the rows, by account and then service.
QList<OrderOwner> orderOwners(const QList<HistoryRow> &rows, const CurrentOwner &current,
                              const std::optional<OrderOwner> &kept = std::nullopt);
// The rows of `owner`, in their order; every row when there is no owner.
QList<HistoryRow> rowsOf(const QList<HistoryRow> &rows, const std::optional<OrderOwner> &owner,
                         const std::optional<QString> &currentService);
// "Account 1234678 at https://api.lendingclub.com"
QString ownerLabel(const OrderOwner &owner);
// Rows whose local date lies in [from, to]; an invalid bound is open.
QList<HistoryRow> rowsBetween(const QList<HistoryRow> &rows, QDate from, QDate to);
HistoryTotals historyTotals(const QList<HistoryRow> &rows);
HistorySeries investedByGrade(const QList<HistoryRow> &rows); // grades in letter order
// "yyyy-MM", oldest first, every month from the first to the last purchase (0 in a month without one).
HistorySeries investedByMonth(const QList<HistoryRow> &rows);
// Months summed in periods of `months` each (3: quarters, 12: years), aligned to the calendar: a period
// starts in a month whose index since year 0 is a multiple of `months`. Labelled with its first month.
HistorySeries investedByPeriod(const HistorySeries &byMonth, int months);
// A rate with the digits it has, two at least and four at most: "10.99", "7.50", "13.5679".
QString rateText(double rate);
// "$12,500.00": dollars and cents with the locale's digit grouping and decimal point.
QString dollarsShown(const Decimal &amount, const QLocale &locale = QLocale());
// The same, or "more than $92,233,720,368,547.75" for a sum beyond what an amount holds.
QString dollarsShown(const DollarSum &sum, const QLocale &locale = QLocale());
// "3 notes, $1,062.50 invested, average rate 11.60%", and ", $75.00 pending on 3 listings" where bids are
// pending; "1 note" for one.
QString totalsText(const HistoryTotals &totals, const QLocale &locale = QLocale());
// A header line, then one line per row; a pending bid's invested dollars are left empty, not yet known.
QByteArray historyCsv(const QList<HistoryRow> &rows);
