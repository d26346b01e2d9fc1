// The history window's table: one row per note ordered, and the proxy that sorts it by the rows' values.
#pragma once

#include "investing/PurchaseHistory.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

class HistoryTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, LoanId, Grade, Rate, Purpose, Requested, Invested, Status, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<HistoryRow> rows);
    const QList<HistoryRow> &rows() const { return rows_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<HistoryRow> rows_;
};

// Sorts by the rows' own values rather than the texts shown; ties keep the model's (newest-first) order.
class HistorySortProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
