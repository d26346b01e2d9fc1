// The history window's table model and the proxy that sorts it.
#include "HistoryTableModel.h"

void HistoryTableModel::setRows(QList<HistoryRow> rows)
{
    // A full reset, so that views and the sort proxy rebuild from the new rows in one pass.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const
{
    // Indexes past the end can reach here while rows are being replaced; they yield no data.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const HistoryRow &row = rows_.at(index.row());
    if (role == Qt::TextAlignmentRole) {
        // Numeric columns are right-aligned and the others left-aligned, all centred vertically.
        const bool number = index.column() == LoanId || index.column() == Rate ||
                            index.column() == Requested || index.column() == Invested;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Time:
        return row.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case LoanId:
        return QString::number(row.loanId);
    case Grade:
        return row.grade;
    case Rate:
        // A row without a rate shows an empty cell, not 0%.
        return row.rate ? rateText(*row.rate) + QLatin1Char('%') : QString();
    case Purpose:
        return row.purpose;
    case Requested:
        return dollarsShown(row.requested);
    case Invested:
        // Not $0.00: the service has yet to say.
        return row.pendingBid ? row.status : dollarsShown(row.invested);
    case Status:
        return row.status;
    }
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const kHeadings[ColumnCount] = {"Time",    "Loan ID",   "Grade",    "Rate",
                                                       "Purpose", "Requested", "Invested", "Status"};
    // Only the horizontal display headings come from the table; all other sections and roles fall
    // back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(kHeadings[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Compares the rows' own values: a QVariant per comparison made sorting 100 000 rows slow.
bool HistorySortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The cast holds only while the proxy's source is a HistoryTableModel; the indexes are source
    // indexes, so their rows index rows_ directly.
    const auto *model = static_cast<const HistoryTableModel *>(sourceModel());
    const HistoryRow &a = model->rows().at(left.row());
    const HistoryRow &b = model->rows().at(right.row());
    switch (left.column()) {
    case HistoryTableModel::Time:
        return a.time < b.time;
    case HistoryTableModel::LoanId:
        return a.loanId < b.loanId;
    case HistoryTableModel::Grade:
        return a.grade < b.grade;
    case HistoryTableModel::Rate:
        // A missing rate counts as -1, so such rows sort before every rate of zero or more in
        // ascending order.
        return a.rate.value_or(-1) < b.rate.value_or(-1);
    case HistoryTableModel::Purpose:
        return a.purpose < b.purpose;
    case HistoryTableModel::Requested:
        return a.requested < b.requested;
    case HistoryTableModel::Invested:
        return a.invested < b.invested;
    case HistoryTableModel::Status:
        return a.status < b.status;
    }
    // Unknown columns compare as equal, so those rows keep the model's order.
    return false;
}
