// The purchase history drawn from the order journal: one row per note ordered, the totals of a range
// of rows, the dollars invested by grade and by month, and the rows as CSV.
#pragma once

#include "account/OrderJournal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

struct HistoryRow
{
    QDateTime time; // when the order was sent
    qint64 loanId = 0;
    QString grade;
    std::optional<double> rate;
    QString purpose;
    double requested = 0;
    double invested = 0;
    QString status; // bought, not bought, failed, unknown, pending

    bool bought() const { return invested > 0; }
    bool operator==(const HistoryRow &) const = default;
};

struct HistoryTotals
{
    int notes = 0;                     // notes bought
    double invested = 0;               // dollars
    std::optional<double> averageRate; // weighted by the dollars invested; none when nothing was bought

    bool operator==(const HistoryTotals &) const = default;
};

using HistorySeries = QList<QPair<QString, double>>; // label, dollars invested

// Newest first; rows of the same order keep the order's sequence.
QList<HistoryRow> historyRows(const QList<JournalEntry> &entries);
// Rows whose local date lies in [from, to]; an invalid bound is open.
QList<HistoryRow> rowsBetween(const QList<HistoryRow> &rows, QDate from, QDate to);
HistoryTotals historyTotals(const QList<HistoryRow> &rows);
HistorySeries investedByGrade(const QList<HistoryRow> &rows); // grades in letter order
HistorySeries investedByMonth(const QList<HistoryRow> &rows); // "yyyy-MM", oldest first
QByteArray historyCsv(const QList<HistoryRow> &rows);         // a header line, then one line per row
