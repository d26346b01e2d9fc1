// The backtest's chart: by issue year, the realised return and the charged-off share of the filter's loans
// beside all loans'.
#pragma once

#include "backtest/Backtest.h"

#include <QChartView>

class BacktestChart : public QChartView
{
    Q_OBJECT

public:
    explicit BacktestChart(QWidget *parent = nullptr);

    // The figures drawn, a row a year: the year, then the four bars' values as written ("12.34 %").
    // A screen reader reads them as a table with the headings below.
    const QList<QStringList> &figures() const { return figures_; }
    static QStringList headings();
    int figuresVersion() const { return figuresVersion_; }

    void showYears(const QList<BacktestRow> &byYear);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyPalette();

    QList<QStringList> figures_;
    int figuresVersion_ = 0;
};
