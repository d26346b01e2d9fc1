// The history's bar charts: round value axes, amounts a screen reader reads out, and the month chart's
// labels on every bar or every few bars, grouping months into longer periods only where even that does not
// fit.
#include "InvestedChart.h"

#include "platform/ui/FocusRing.h"

#include <QAccessible>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsTextItem>
#include <QLocale>
#include <QValueAxis>
#include <cmath>

namespace {

// The month chart's bars span one of these many months each: the first whose labels fit.
constexpr int kMonthsPerBar[] = {1, 3, 12, 24, 60, 120, 240, 600, 1200};
// Room between two labels, in pixels.
constexpr int kLabelGap = 8;
// At most this many steps up the value axis.
constexpr int kValueSteps = 5;

QString amountText(const QLocale &locale, double value)
{
    return QLatin1Char('$') + locale.toString(value, 'f', value == std::floor(value) ? 0 : 2);
}

QString periodLabel(const QString &month, int monthsPerBar)
{
    const QDate first = QDate::fromString(month, QStringLiteral("yyyy-MM"));
    // The whole year: "Jul 26" reads as the 26th of July.
    if (monthsPerBar == 1)
        return QLocale::c().toString(first, QStringLiteral("MMM yyyy"));
    if (monthsPerBar == 3)
        return QStringLiteral("Q%1 %2").arg((first.month() - 1) / 3 + 1).arg(first.year());
    return QString::number(first.year());
}

// Every how many bars a label may stand, so that the labelled periods start a quarter, half year or year.
QList<int> labelSteps(int monthsPerBar)
{
    if (monthsPerBar == 1)
        return {1, 2, 3, 6, 12};
    if (monthsPerBar == 3)
        return {1, 2, 4};
    return {1, 2, 5, 10};
}

// A label drawn as nothing, different for each bar (a category axis keeps each text once).
QString blankLabel(int bar)
{
    return QString(bar + 1, QChar(0x200B));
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

InvestedChart::InvestedChart(const char *name, const QString &title, const QString &heading, QWidget *parent)
    : QChartView(barChart(title), parent), heading_(heading)
{
    setObjectName(QLatin1String(name));
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(320, 220);
    // Reached by Tab, so that a screen reader user lands on the figures; a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    addFocusRing(this);
    // In place of the axes while there is nothing to draw.
    empty_ = new QGraphicsTextItem(chart());
    empty_->hide();
    connect(chart(), &QChart::plotAreaChanged, this, [this] { placeEmptyText(); });
    followPalette();
}

void InvestedChart::changeEvent(QEvent *event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        followPalette();
}

void InvestedChart::followPalette()
{
    const QPalette &colours = palette();
    const QColor text = colours.color(QPalette::Text);
    const QColor base = colours.color(QPalette::Base);
    // Grid lines between the text and its background, so they stay quieter than the axes.
    const QColor grid = QColor::fromRgbF((text.redF() + base.redF()) / 2, (text.greenF() + base.greenF()) / 2,
                                         (text.blueF() + base.blueF()) / 2);
    setBackgroundBrush(colours.brush(QPalette::Window));
    QChart *chart = this->chart();
    chart->setBackgroundBrush(base);
    chart->setTitleBrush(text);
    empty_->setDefaultTextColor(text);
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setLabelsBrush(text);
        axis->setTitleBrush(text);
        axis->setLinePenColor(text);
        axis->setGridLineColor(grid);
    }
}

void InvestedChart::setEmptyText(const QString &text)
{
    emptyText_ = text;
}

void InvestedChart::placeEmptyText()
{
    const QRectF area = chart()->plotArea();
    empty_->setPos(area.center() - empty_->boundingRect().center());
}

void InvestedChart::showSeries(const HistorySeries &series, const QStringList &labels,
                               const QStringList &drawn)
{
    QChart *chart = this->chart();
    chart->removeAllSeries();
    // A removed axis is handed back to us, not deleted with the chart.
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    figures_.clear();
    ++figuresVersion_;
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
    empty_->setVisible(series.isEmpty());
    if (series.isEmpty()) {
        // No axis from $0 to some made-up top: the chart says there is nothing.
        empty_->setPlainText(emptyText_);
        placeEmptyText();
        setAccessibleDescription(emptyText_);
        return;
    }
    auto *set = new QBarSet(QStringLiteral("Invested"));
    double top = 0;
    QStringList figures;
    for (qsizetype i = 0; i < series.size(); ++i) {
        const double value = series.at(i).second.toDouble();
        *set << value;
        top = std::max(top, value);
        figures_.append({labels.at(i), amountText(chart->locale(), value)});
        figures << QStringLiteral("%1: %2").arg(labels.at(i), figures_.last().amount);
    }
    auto *bars = new QBarSeries;
    bars->append(set);
    chart->addSeries(bars);
    auto *x = new QBarCategoryAxis;
    x->append(drawn.isEmpty() ? labels : drawn);
    // Drawn labels were chosen to fit side by side; Qt would cut each to its own bar's width.
    x->setTruncateLabels(drawn.isEmpty());
    chart->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    QValueAxis *y = valueAxis(top);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    followPalette();
    // What a screen reader reads out in place of the bars.
    setAccessibleDescription(figures.join(QStringLiteral("; ")));
}

MonthChart::MonthChart(const char *name, const QChartView *fontSource, QWidget *parent)
    : InvestedChart(name, periodTitle(1), QStringLiteral("Month"), parent), fontSource_(fontSource)
{
    // Queued: the chart is laying itself out when it tells.
    connect(chart(), &QChart::plotAreaChanged, this, &MonthChart::fit, Qt::QueuedConnection);
}

void MonthChart::showMonths(const HistorySeries &byMonth)
{
    byMonth_ = byMonth;
    shown_ = Fit();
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
    Fit chosen{std::end(kMonthsPerBar)[-1], 1};
    bool found = false;
    for (int months : kMonthsPerBar) {
        const HistorySeries series = investedByPeriod(byMonth_, months);
        qreal widest = 0;
        for (const auto &[month, value] : series)
            widest = std::max(widest, metrics.horizontalAdvance(periodLabel(month, months)));
        const qreal slot = width / qreal(std::max<qsizetype>(1, series.size()));
        for (int step : labelSteps(months)) {
            // Labels are centred under their bars: two of them `step` bars apart must not touch.
            if (series.size() <= 1 || widest + kLabelGap <= step * slot) {
                chosen = {months, step};
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (chosen.monthsPerBar != shown_.monthsPerBar || chosen.step != shown_.step ||
        std::abs(width - shownWidth_) > 0.5) {
        shownWidth_ = width;
        showPeriods(chosen, width, metrics);
    }
}

void MonthChart::showPeriods(Fit fit, qreal width, const QFontMetricsF &metrics)
{
    shown_ = fit;
    const HistorySeries series = investedByPeriod(byMonth_, fit.monthsPerBar);
    const qreal slot = width / qreal(std::max<qsizetype>(1, series.size()));
    QStringList labels, drawn;
    for (qsizetype i = 0; i < series.size(); ++i) {
        const QString &month = series.at(i).first;
        const QString label = periodLabel(month, fit.monthsPerBar);
        labels << label;
        const QDate first = QDate::fromString(month, QStringLiteral("yyyy-MM"));
        const int period = (first.year() * 12 + first.month() - 1) / fit.monthsPerBar;
        // A label that would stick out of the plot's sides is left off rather than cut or laid over the
        // value axis.
        const qreal centre = (qreal(i) + 0.5) * slot;
        const qreal half = metrics.horizontalAdvance(label) / 2;
        const bool inside = centre - half >= -1 && centre + half <= width + 1;
        drawn << (period % fit.step == 0 && (inside || series.size() == 1) ? label : blankLabel(int(i)));
    }
    const QString title = periodTitle(fit.monthsPerBar);
    setHeading(fit.monthsPerBar == 1   ? QStringLiteral("Month")
               : fit.monthsPerBar == 3 ? QStringLiteral("Quarter")
                                       : QStringLiteral("Year"));
    chart()->setTitle(title);
    // Named as titled: "Dollars invested by quarter".
    setAccessibleName(QStringLiteral("Dollars ") + title.at(0).toLower() + title.mid(1));
    showSeries(series, labels, drawn);
}
