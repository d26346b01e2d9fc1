// Bar charts of the dollars invested: one bar a label (a grade), or the months grouped into quarters,
// years or runs of years when the months' labels would not fit under their bars.
#pragma once

#include "investing/PurchaseHistory.h"

#include <QChartView>

class InvestedChart : public QChartView
{
public:
    InvestedChart(const char *name, const QString &title, QWidget *parent);

    // `labels` name the bars of `series` in its order.
    void showSeries(const HistorySeries &series, const QStringList &labels);
};

class MonthChart : public InvestedChart
{
public:
    // `fontSource`: a chart whose axes give the labels' font while this one has no axes yet.
    MonthChart(const char *name, const QChartView *fontSource, QWidget *parent);

    // Shown with as many months a bar as its width needs, and again whenever that width changes.
    void showMonths(const HistorySeries &byMonth);

private:
    void fit();
    void showPeriods(int monthsPerBar);

    const QChartView *fontSource_;
    HistorySeries byMonth_;
    int monthsPerBar_ = 0; // as shown now; 0: not drawn yet
};
