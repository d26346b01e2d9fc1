// Bar charts of the dollars invested: one bar a label (a grade), or the months grouped into quarters,
// years or runs of years when the months' labels would not fit under their bars.
#pragma once

#include "investing/PurchaseHistory.h"

#include <QChartView>
#include <QFontMetricsF>

class QGraphicsTextItem;

class InvestedChart : public QChartView
{
    Q_OBJECT

public:
    // `heading`: what the bars are, "Grade" or "Month", as a screen reader's table heads its first column.
    InvestedChart(const char *name, const QString &title, const QString &heading, QWidget *parent);

    // The figures shown, one row a bar: its whole label and its dollars. `figuresVersion` changes with them.
    struct Figure
    {
        QString label;
        QString amount;
    };
    const QList<Figure> &figures() const { return figures_; }
    int figuresVersion() const { return figuresVersion_; }
    QString heading() const { return heading_; }

    // `labels` name the bars of `series` in its order; `drawn`, where given, are the texts under the bars.
    void showSeries(const HistorySeries &series, const QStringList &labels, const QStringList &drawn = {});
    // What an empty series shows, from the next showSeries on.
    void setEmptyText(const QString &text);

protected:
    void setHeading(const QString &heading) { heading_ = heading; }
    void changeEvent(QEvent *event) override;

private:
    void placeEmptyText();
    // The chart's own theme knows no desktop palette: its background, title, axes and texts take the
    // window's colours, so a dark desktop gets a dark chart.
    void followPalette();

    QList<Figure> figures_;
    int figuresVersion_ = 0;
    QString heading_;
    QGraphicsTextItem *empty_ = nullptr;
    QString emptyText_ = QStringLiteral("Nothing invested in the shown range");
};

class MonthChart : public InvestedChart
{
    Q_OBJECT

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
