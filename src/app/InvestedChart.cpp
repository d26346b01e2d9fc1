// The history's bar charts: round value axes, amounts a screen reader reads out, and the month chart's
// grouping of months into longer periods until every label fits.
#include "InvestedChart.h"

#include "platform/ui/FocusRing.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLocale>
#include <QValueAxis>
#include <cmath>

namespace {

// The month chart's bars span one of these many months each: the first whose labels all fit.
constexpr int kMonthsPerBar[] = {1, 3, 12, 24, 60, 120, 240, 600, 1200};
// Qt Charts' padding on each side of a category label, and some room to spare beside it, in pixels.
constexpr int kChartLabelPadding = 5;
constexpr int kLabelSlack = 4;
// At most this many steps up the value axis.
constexpr int kValueSteps = 5;

QString amountText(const QLocale &locale, double value)
{
    return QLatin1Char('$') + locale.toString(value, 'f', value == std::floor(value) ? 0 : 2);
}

QString periodLabel(const QString &month, int monthsPerBar)
{
    const QDate first = QDate::fromString(month, QStringLiteral("yyyy-MM"));
    // "Jul 26" fits under a bar where "2026-07" is cut short.
    if (monthsPerBar == 1)
        return QLocale::c().toString(first, QStringLiteral("MMM yy"));
    if (monthsPerBar == 3)
        return QStringLiteral("Q%1 %2")
            .arg((first.month() - 1) / 3 + 1)
            .arg(first.toString(QStringLiteral("yy")));
    return QString::number(first.year());
}

QString periodTitle(int monthsPerBar)
{
    switch (monthsPerBar) {
    case 1:
        return QStringLiteral("Invested by month");
    case 3:
        return QStringLiteral("Invested by quarter");
    case 12:
        return QStringLiteral("Invested by year");
    }
    return QStringLiteral("Invested by %1 years").arg(monthsPerBar / 12);
}

// A step of 1, 2, 2.5 or 5 times a power of ten, so that every tick is a round amount.
double roundStep(double top)
{
    const double rough = top / kValueSteps;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 2.5, 5.0})
        if (factor * power >= rough * (1 - 1e-9))
            return factor * power;
    return 10 * power;
}

// The digits after the point that a multiple of `step` needs: 1 for 2.5, 2 for 0.25.
int decimalsOf(double step)
{
    int decimals = 0;
    for (double scaled = step; decimals < 4 && std::abs(scaled - std::round(scaled)) > 1e-6 * scaled;
         scaled *= 10)
        ++decimals;
    return decimals;
}

QChart *barChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    // Value labels with the user's thousands separator.
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    return chart;
}

// A value axis up to a round amount at or above `top`, in round steps.
QValueAxis *valueAxis(double top)
{
    auto *y = new QValueAxis;
    const double step = roundStep(top > 0 ? top : 1);
    const int steps = std::max(1, int(std::ceil(top / step - 1e-9)));
    y->setRange(0, steps * step);
    y->setTickCount(steps + 1);
    y->setLabelFormat(QStringLiteral("$%.%1f").arg(decimalsOf(step)));
    return y;
}

} // namespace

InvestedChart::InvestedChart(const char *name, const QString &title, QWidget *parent)
    : QChartView(barChart(title), parent)
{
    setObjectName(QLatin1String(name));
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(320, 220);
    // Reached by Tab, so that a screen reader user lands on the figures; a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    addFocusRing(this);
}

void InvestedChart::showSeries(const HistorySeries &series, const QStringList &labels)
{
    QChart *chart = this->chart();
    chart->removeAllSeries();
    // A removed axis is handed back to us, not deleted with the chart.
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    auto *set = new QBarSet(QStringLiteral("Invested"));
    double top = 0;
    QStringList figures;
    for (qsizetype i = 0; i < series.size(); ++i) {
        const double value = series.at(i).second.toDouble();
        *set << value;
        top = std::max(top, value);
        figures << QStringLiteral("%1: %2").arg(labels.at(i), amountText(chart->locale(), value));
    }
    auto *bars = new QBarSeries;
    bars->append(set);
    chart->addSeries(bars);
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    chart->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    QValueAxis *y = valueAxis(top);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    // What a screen reader reads out in place of the bars.
    setAccessibleDescription(figures.isEmpty() ? QStringLiteral("Nothing invested in the shown range")
                                               : figures.join(QStringLiteral("; ")));
}

MonthChart::MonthChart(const char *name, const QChartView *fontSource, QWidget *parent)
    : InvestedChart(name, periodTitle(1), parent), fontSource_(fontSource)
{
    // Queued: the chart is laying itself out when it tells.
    connect(chart(), &QChart::plotAreaChanged, this, &MonthChart::fit, Qt::QueuedConnection);
}

void MonthChart::showMonths(const HistorySeries &byMonth)
{
    byMonth_ = byMonth;
    monthsPerBar_ = 0;
    fit();
}

void MonthChart::fit()
{
    QChart *chart = this->chart();
    // Before its first layout a chart has no plot area: its width is guessed from the view's.
    constexpr int kValueAxisRoom = 100;
    const qreal width =
        chart->plotArea().width() > 0 ? chart->plotArea().width() : this->width() - kValueAxisRoom;
    // Every chart's axes take the theme's label font once added; the other chart has its axes by now.
    QList<QAbstractAxis *> axes = chart->axes(Qt::Horizontal);
    if (axes.isEmpty())
        axes = fontSource_->chart()->axes(Qt::Horizontal);
    const QFontMetricsF metrics(axes.isEmpty() ? chart->font() : axes.first()->labelsFont());
    int chosen = std::end(kMonthsPerBar)[-1];
    for (int months : kMonthsPerBar) {
        const HistorySeries series = investedByPeriod(byMonth_, months);
        qreal widest = 0;
        for (const auto &[month, value] : series)
            widest = std::max(widest, metrics.horizontalAdvance(periodLabel(month, months)));
        // Qt Charts cuts a label short beyond the width of one slot more than there are bars, less its
        // padding on both sides.
        const qreal room = width / qreal(series.size() + 1) - 2 * kChartLabelPadding;
        if (series.isEmpty() || widest + kLabelSlack <= room) {
            chosen = months;
            break;
        }
    }
    if (chosen != monthsPerBar_)
        showPeriods(chosen);
}

void MonthChart::showPeriods(int monthsPerBar)
{
    monthsPerBar_ = monthsPerBar;
    const HistorySeries series = investedByPeriod(byMonth_, monthsPerBar);
    QStringList labels;
    for (const auto &[month, value] : series)
        labels << periodLabel(month, monthsPerBar);
    chart()->setTitle(periodTitle(monthsPerBar));
    showSeries(series, labels);
}
