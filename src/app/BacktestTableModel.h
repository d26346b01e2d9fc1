// The backtest's table: a row for all years, then one for each issue year, grade, term and purpose, each
// with the filter's loans and all loans of the file side by side.
#pragma once

#include "backtest/Backtest.h"

#include <QAbstractTableModel>

class BacktestTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Group,
        LoansMatched,
        LoansAll,
        RunningMatched,
        RunningAll,
        RateMatched,
        RateAll,
        ChargedOffMatched,
        ChargedOffAll,
        LostMatched,
        LostAll,
        ReturnMatched,
        ReturnAll,
        NetMatched,
        NetAll,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void setResult(const BacktestResult &result);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row
    {
        QString label;
        Figures matched;
        Figures all;
    };
    QString cellText(const Row &row, int column) const;

    QList<Row> rows_;
};

// A share as the window writes it: "12.34 %" in the user's locale; "n/a" where nothing had finished.
QString backtestPercent(double share);
