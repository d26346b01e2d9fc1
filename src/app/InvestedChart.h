// Bar charts of the dollars invested: one bar a label (a grade), or the months grouped into quarters,
// years or runs of years when the months' labels would not fit under their bars.
#pragma once

#include "investing/PurchaseHistory.h"

#include <QChartView>
#include <QFontMetricsF>

class QGraphicsTextItem;

class InvestedChart : public QChartView
{
public:
    InvestedChart(const char *name, const QString &title, QWidget *parent);

    // `labels` name the bars of `series` in its order; `drawn`, where given, are the texts under the bars.
    void showSeries(const HistorySeries &series, const QStringList &labels, const QStringList &drawn = {});
    // What an empty series shows, from the next showSeries on.
    void setEmptyText(const QString &text);

private:
    void placeEmptyText();

    QGraphicsTextItem *empty_ = nullptr;
    QString emptyText_ = QStringLiteral("Nothing invested in the shown range");
};

class MonthChart : public InvestedChart
{
public:
    // `fontSource`: a chart whose axes give the labels' font while this one has no axes yet.
    MonthChart(const char *name, const QChartView *fontSource, QWidget *parent);

    // Shown with as many months a bar as its width needs, and again whenever that width changes.
    void showMonths(const HistorySeries &byMonth);

private:
    struct Fit
    {
        int monthsPerBar = 0; // 0: not drawn yet
        int step = 1;         // a label every this many bars
    };
    void fit();
    void showPeriods(Fit fit, qreal width, const QFontMetricsF &metrics);

    const QChartView *fontSource_;
    HistorySeries byMonth_;
    Fit shown_;
    qreal shownWidth_ = 0;
};
