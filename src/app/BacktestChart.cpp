// The backtest's bar chart by issue year, drawn in the window's palette so that a dark one stays readable.
#include "BacktestChart.h"

#include "BacktestTableModel.h"
#include "platform/ui/FocusRing.h"

#include <QAccessible>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QEvent>
#include <QLegend>
#include <QValueAxis>
#include <cmath>

namespace {

// Percent steps of the value axis: the first that gives at most this many. More would not fit the
// chart's height on a small screen, and Qt draws labels that do not fit as dots.
constexpr int kMaxSteps = 4;

QChart *newChart()
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Return and charged off by issue year"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    return chart;
}

} // namespace

BacktestChart::BacktestChart(QWidget *parent) : QChartView(newChart(), parent)
{
    setObjectName(QStringLiteral("BacktestChart"));
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(320, 200);
    // Reached by Tab so that a screen reader lands on the figures; a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    addFocusRing(this);
    applyPalette();
}

QStringList BacktestChart::headings()
{
    return {QStringLiteral("Issue year"), QStringLiteral("Return, filter"),
            QStringLiteral("Return, all loans"), QStringLiteral("Charged off, filter"),
            QStringLiteral("Charged off, all loans")};
}

void BacktestChart::changeEvent(QEvent *event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

// The theme's bar colours are told apart on a light and on a dark background alike; the background and
// the texts are the palette's.
void BacktestChart::applyPalette()
{
    QChart *chart = this->chart();
    const QPalette colours = palette();
    const bool dark = colours.color(QPalette::Window).lightness() < 128;
    const QChart::ChartTheme theme = dark ? QChart::ChartThemeDark : QChart::ChartThemeLight;
    // A new theme sets the axes' fonts and colours anew: only when the palette turned light or dark.
    if (chart->theme() != theme)
        chart->setTheme(theme);
    chart->setBackgroundBrush(colours.brush(QPalette::Window));
    chart->setTitleBrush(colours.brush(QPalette::WindowText));
    chart->legend()->setLabelColor(colours.color(QPalette::WindowText));
    for (QAbstractAxis *axis : chart->axes())
        axis->setLabelsBrush(colours.brush(QPalette::WindowText));
}

void BacktestChart::showYears(const QList<BacktestRow> &byYear)
{
    QChart *chart = this->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    figures_.clear();
    ++figuresVersion_;
    const QStringList names = headings();
    QList<QBarSet *> sets;
    for (int i = 1; i < int(names.size()); ++i)
        sets << new QBarSet(names.at(i));
    QStringList years;
    double low = 0, high = 0;
    for (const BacktestRow &row : byYear) {
        const double values[] = {row.matched.realisedReturn(), row.all.realisedReturn(),
                                 row.matched.chargedOffShare(), row.all.chargedOffShare()};
        const bool finished[] = {row.matched.finished() > 0, row.all.finished() > 0};
        QStringList figure{QString::fromUtf8(row.label)};
        for (int i = 0; i < 4; ++i) {
            const bool known = finished[i % 2];
            *sets[i] << (known ? values[i] * 100 : 0.0);
            figure << (known ? backtestPercent(values[i]) : QStringLiteral("n/a"));
            low = std::min(low, known ? values[i] * 100 : 0.0);
            high = std::max(high, known ? values[i] * 100 : 0.0);
        }
        years << figure.first();
        figures_ << figure;
    }
    auto *bars = new QBarSeries;
    for (QBarSet *set : sets)
        bars->append(set);
    chart->addSeries(bars);
    auto *x = new QBarCategoryAxis;
    x->append(years);
    chart->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    auto *y = new QValueAxis;
    double step = 5;
    while ((high - low) / step > kMaxSteps)
        step *= 2;
    const double bottom = std::floor(low / step) * step, top = std::max(step, std::ceil(high / step) * step);
    y->setRange(bottom, top);
    y->setTickCount(int(std::lround((top - bottom) / step)) + 1);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(QStringLiteral("Percent"));
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    applyPalette();

    QStringList spoken;
    for (const QStringList &figure : std::as_const(figures_)) {
        QStringList parts{figure.first()};
        for (int i = 1; i < int(figure.size()); ++i)
            parts << names.at(i) + QStringLiteral(" ") + figure.at(i);
        spoken << parts.join(QStringLiteral(", "));
    }
    setAccessibleDescription(spoken.isEmpty() ? QStringLiteral("No loans")
                                              : spoken.join(QStringLiteral("; ")));
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
}
