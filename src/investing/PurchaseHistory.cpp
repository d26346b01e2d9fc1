// The purchase history drawn from the order journal.
#include "PurchaseHistory.h"

#include <QMap>
#include <algorithm>

namespace {

QString rowStatus(const JournalEntry &entry, const std::optional<JournalConfirmation> &confirmation)
{
    if (entry.status == QLatin1String("answered") || entry.status == QLatin1String("settled")) {
        if (confirmation && confirmation->investedAmount > 0)
            return QStringLiteral("bought");
        return QStringLiteral("not bought");
    }
    if (entry.status == QLatin1String("failed"))
        return QStringLiteral("failed");
    if (entry.status == QLatin1String("unknown"))
        return QStringLiteral("unknown");
    return QStringLiteral("pending");
}

std::optional<JournalConfirmation> confirmationOf(const JournalEntry &entry, qint64 loanId)
{
    for (const JournalConfirmation &c : entry.confirmations)
        if (c.loanId == loanId)
            return c;
    return std::nullopt;
}

QByteArray csvField(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r'))
        bytes = '"' + bytes.replace('"', "\"\"") + '"';
    return bytes;
}

QByteArray amount(double value)
{
    return QByteArray::number(value, 'f', 2);
}

} // namespace

QList<HistoryRow> historyRows(const QList<JournalEntry> &entries)
{
    QList<HistoryRow> rows;
    for (const JournalEntry &entry : entries) {
        for (const JournalOrder &order : entry.orders) {
            const std::optional<JournalConfirmation> confirmation = confirmationOf(entry, order.loanId);
            const bool executed =
                entry.status == QLatin1String("answered") || entry.status == QLatin1String("settled");
            rows.append({entry.time, order.loanId, order.grade, order.intRate, order.purpose,
                         order.requestedAmount, executed && confirmation ? confirmation->investedAmount : 0.0,
                         rowStatus(entry, confirmation)});
        }
    }
    // Keys computed once: comparing QDateTimes with offsets converts both at every comparison.
    QList<QPair<qint64, qsizetype>> order;
    order.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.append({rows.at(i).time.toMSecsSinceEpoch(), i});
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<HistoryRow> sorted;
    sorted.reserve(rows.size());
    for (const auto &[msecs, index] : order)
        sorted.append(std::move(rows[index]));
    return sorted;
}

QList<HistoryRow> rowsBetween(const QList<HistoryRow> &rows, QDate from, QDate to)
{
    QList<HistoryRow> shown;
    for (const HistoryRow &row : rows) {
        const QDate day = row.time.date();
        if ((from.isValid() && day < from) || (to.isValid() && day > to))
            continue;
        shown.append(row);
    }
    return shown;
}

HistoryTotals historyTotals(const QList<HistoryRow> &rows)
{
    HistoryTotals totals;
    double rated = 0, weighted = 0;
    for (const HistoryRow &row : rows) {
        if (!row.bought())
            continue;
        ++totals.notes;
        totals.invested += row.invested;
        if (row.rate) {
            rated += row.invested;
            weighted += row.invested * *row.rate;
        }
    }
    if (rated > 0)
        totals.averageRate = weighted / rated;
    return totals;
}

HistorySeries investedByGrade(const QList<HistoryRow> &rows)
{
    QMap<QString, double> sums;
    for (const HistoryRow &row : rows)
        if (row.bought())
            sums[row.grade.isEmpty() ? QStringLiteral("?") : row.grade] += row.invested;
    HistorySeries series;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        series.append({it.key(), it.value()});
    return series;
}

HistorySeries investedByMonth(const QList<HistoryRow> &rows)
{
    QMap<QString, double> sums;
    for (const HistoryRow &row : rows)
        if (row.bought())
            sums[row.time.toString(QStringLiteral("yyyy-MM"))] += row.invested;
    HistorySeries series;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        series.append({it.key(), it.value()});
    return series;
}

QByteArray historyCsv(const QList<HistoryRow> &rows)
{
    QByteArray csv = "time,loan id,grade,rate,purpose,requested,invested,status\r\n";
    for (const HistoryRow &row : rows) {
        csv += csvField(row.time.toString(Qt::ISODateWithMs)) + ',' + QByteArray::number(row.loanId) + ',' +
               csvField(row.grade) + ',' + (row.rate ? QByteArray::number(*row.rate, 'f', 2) : QByteArray()) +
               ',' + csvField(row.purpose) + ',' + amount(row.requested) + ',' + amount(row.invested) + ',' +
               csvField(row.status) + "\r\n";
    }
    return csv;
}
