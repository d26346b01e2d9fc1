// The history window: the journal's rows in a sortable table, the range, totals, charts and export.
#include "HistoryWindow.h"

#include "platform/AppError.h"
#include "platform/ErrorGuard.h"
#include "platform/TextFile.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent>
#include <cmath>
#include <set>

namespace {

// A burst of appends (one per order step) is read once.
constexpr int kReloadDelayMs = 200;

QString dollars(double value)
{
    return QStringLiteral("$%1").arg(value, 0, 'f', 2);
}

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

QChartView *barChart(QWidget *parent, const char *name, const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    // Value labels with the user's thousands separator.
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    auto *view = new QChartView(chart, parent);
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 220);
    return view;
}

// `labels` name the bars of `series` in its order.
void showSeries(QChartView *view, const HistorySeries &series, const QStringList &labels)
{
    QChart *chart = view->chart();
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
        const double value = series.at(i).second;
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
    auto *y = new QValueAxis;
    const double step = roundStep(top > 0 ? top : 1);
    const int steps = std::max(1, int(std::ceil(top / step - 1e-9)));
    y->setRange(0, steps * step);
    y->setTickCount(steps + 1);
    y->setLabelFormat(QStringLiteral("$%.%1f").arg(decimalsOf(step)));
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    // What a screen reader reads out in place of the bars.
    view->setAccessibleDescription(figures.isEmpty() ? QStringLiteral("Nothing invested in the shown range")
                                                     : figures.join(QStringLiteral("; ")));
}

} // namespace

HistoryWindow::HistoryWindow(Services &services, QWidget *parent)
    : QWidget(parent, Qt::Window), services_(services)
{
    setObjectName(QStringLiteral("HistoryForm"));
    setWindowTitle(QStringLiteral("Purchase History"));
    buildControls();

    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(kReloadDelayMs);
    connect(reloadTimer_, &QTimer::timeout, this, &HistoryWindow::reload);
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, reloadTimer_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, reloadTimer_, qOverload<>(&QTimer::start));
    read_ = new QFutureWatcher<JournalRead>(this);
    preview_ = new QFutureWatcher<JournalRead>(this);
    connect(preview_, &QFutureWatcher<JournalRead>::finished, this, [this] {
        const JournalRead read = preview_->result();
        if (wholeShown_ || !read.problem.isEmpty())
            return;
        showRead(read, QStringLiteral("Reading the whole journal: the newest orders are shown, and the "
                                      "totals and charts count only them for now."));
    });
    connect(read_, &QFutureWatcher<JournalRead>::finished, this, [this] {
        reading_ = false;
        wholeShown_ = true;
        showRead(read_->result());
        if (readAgain_) {
            readAgain_ = false;
            reload();
        }
    });
    reload();
}

void HistoryWindow::buildControls()
{
    model_ = new HistoryTableModel(this);
    proxy_ = new HistorySortProxy(this);
    proxy_->setSourceModel(model_);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("HistoryTable"));
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(HistoryTableModel::Time, Qt::DescendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setToolTip(QStringLiteral("Every note ordered, newest first; click a heading to sort"));

    owner_ = new QComboBox(this);
    owner_->setObjectName(QStringLiteral("OrdersOf"));
    owner_->setToolTip(QStringLiteral("Whose orders are shown: the account of the saved settings at the "
                                      "service the tools use now, another one found in the journal, or all"));
    owner_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    owner_->addItem(kAllOwnersLabel);
    connect(owner_, &QComboBox::currentIndexChanged, this, &HistoryWindow::chooseOwner);

    from_ = new QDateEdit(this);
    from_->setObjectName(QStringLiteral("FromDate"));
    to_ = new QDateEdit(this);
    to_->setObjectName(QStringLiteral("ToDate"));
    for (QDateEdit *edit : {from_, to_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        connect(edit, &QDateEdit::userDateChanged, this, [this] {
            rangeTouched_ = true;
            applyRange();
        });
    }
    from_->setToolTip(QStringLiteral("First day shown"));
    to_->setToolTip(QStringLiteral("Last day shown"));
    allDates_ = new QPushButton(QStringLiteral("All Dates"), this);
    allDates_->setObjectName(QStringLiteral("AllDatesButton"));
    connect(allDates_, &QPushButton::clicked, this, [this] {
        rangeTouched_ = false;
        reload();
    });
    export_ = new QPushButton(QStringLiteral("Export CSV..."), this);
    export_->setObjectName(QStringLiteral("ExportButton"));
    export_->setToolTip(QStringLiteral("Save the shown rows as a CSV file"));
    connect(export_, &QPushButton::clicked, this, &HistoryWindow::exportRows);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusLabel"));
    status_->setWordWrap(true);
    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("TotalsLabel"));

    gradeChart_ = barChart(this, "GradeChart", QStringLiteral("Invested by grade"));
    monthChart_ = barChart(this, "MonthChart", QStringLiteral("Invested by month"));
    // Queued: the chart is laying itself out when it tells.
    connect(monthChart_->chart(), &QChart::plotAreaChanged, this, &HistoryWindow::fitMonthChart,
            Qt::QueuedConnection);

    // What a screen reader announces; the descriptions are the hints shown on hovering.
    const std::pair<QWidget *, QString> spoken[] = {
        {table_, QStringLiteral("Purchase history")},
        {owner_, QStringLiteral("Orders of")},
        {from_, QStringLiteral("From date")},
        {to_, QStringLiteral("To date")},
        {allDates_, QStringLiteral("All dates")},
        {export_, QStringLiteral("Export to CSV")},
        {status_, QStringLiteral("Journal status")},
        {totals_, QStringLiteral("Totals")},
        {gradeChart_, QStringLiteral("Dollars invested by grade")},
        {monthChart_, QStringLiteral("Dollars invested by month")}};
    allDates_->setToolTip(QStringLiteral("Show every order in the journal"));
    for (const auto &[widget, name] : spoken) {
        widget->setAccessibleName(name);
        widget->setAccessibleDescription(widget->toolTip());
    }

    auto *ownerRow = new QHBoxLayout;
    auto *ownerLabel = new QLabel(QStringLiteral("Orders of"), this);
    ownerLabel->setBuddy(owner_);
    ownerRow->addWidget(ownerLabel);
    ownerRow->addWidget(owner_);
    ownerRow->addStretch();

    auto *range = new QHBoxLayout;
    auto *fromLabel = new QLabel(QStringLiteral("From"), this);
    fromLabel->setBuddy(from_);
    auto *toLabel = new QLabel(QStringLiteral("To"), this);
    toLabel->setBuddy(to_);
    range->addWidget(fromLabel);
    range->addWidget(from_);
    range->addWidget(toLabel);
    range->addWidget(to_);
    range->addWidget(allDates_);
    range->addStretch();
    range->addWidget(export_);

    auto *left = new QVBoxLayout;
    left->addLayout(ownerRow);
    left->addLayout(range);
    left->addWidget(status_);
    left->addWidget(table_, 1);
    left->addWidget(totals_);

    auto *charts = new QVBoxLayout;
    charts->addWidget(gradeChart_);
    charts->addWidget(monthChart_);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(charts, 2);
    resize(1280, 640);
}

QString HistoryWindow::exportFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString HistoryWindow::journalPath() const
{
    return services_.dirs.programFile(kOrderJournalFileName);
}

HistoryWindow::JournalRead HistoryWindow::readJournal(const Directories &dirs)
{
    const QString path = dirs.programFile(kOrderJournalFileName);
    JournalRead read;
    // Read with the journal, so that the rows and whose they are come from one moment.
    read.current = currentOrderOwner(dirs);
    read.exists = QFileInfo::exists(path);
    try {
        if (read.exists)
            read.rows = historyRows(readOrderJournalFile(path));
    } catch (const AppError &error) {
        read.problem = QStringLiteral("Cannot read the order journal: %1").arg(error.text());
    }
    return read;
}

HistoryWindow::JournalRead HistoryWindow::readJournalTail(const Directories &dirs, qint64 bytes)
{
    JournalRead read;
    read.current = currentOrderOwner(dirs);
    try {
        read.rows = historyRows(readOrderJournalTail(dirs.programFile(kOrderJournalFileName), bytes));
        read.exists = true;
    } catch (const AppError &error) {
        read.problem = error.text();
    }
    return read;
}

void HistoryWindow::reload()
{
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    // Watched before the read, so that a line appended meanwhile brings another read.
    watchJournal();
    // Years of orders take a while to parse; the window stays responsive meanwhile.
    read_->setFuture(QtConcurrent::run(&HistoryWindow::readJournal, services_.dirs));
    // The first read of a long journal shows its newest orders at once, read beside the whole.
    constexpr qint64 kPreviewBytes = 1 << 20;
    if (!wholeShown_ && QFileInfo(journalPath()).size() > 4 * kPreviewBytes)
        preview_->setFuture(
            QtConcurrent::run(&HistoryWindow::readJournalTail, services_.dirs, kPreviewBytes));
}

void HistoryWindow::showRead(const JournalRead &read, const QString &note)
{
    QStringList lines;
    if (!read.problem.isEmpty())
        lines << read.problem;
    else
        allRows_ = read.rows;
    current_ = read.current;
    if (!read.exists)
        lines << QStringLiteral("No purchases yet: the order journal %1 is written by the first real buy.")
                     .arg(QDir::toNativeSeparators(journalPath()));
    // Without orders there is nothing to tell apart.
    if (!current_.problem.isEmpty() && !allRows_.isEmpty())
        lines << current_.problem;
    if (!note.isEmpty())
        lines << note;
    status_->setText(lines.join(QLatin1Char('\n')));
    status_->setAccessibleDescription(status_->text()); // read out under its name, and told when it changes
    status_->setVisible(!lines.isEmpty());
    fillOwners();

    if (!rangeTouched_) {
        // The range follows the journal until the user picks dates of his own.
        const QDate today = services_.clock.now().date();
        const QDate first = allRows_.isEmpty() ? today : allRows_.constLast().time.date();
        const QDate last = allRows_.isEmpty() ? today : std::max(today, allRows_.constFirst().time.date());
        const QSignalBlocker blockFrom(from_), blockTo(to_);
        from_->setDate(first);
        to_->setDate(last);
    }
    applyRange();
    watchJournal();
    if (!columnsSized_ && !allRows_.isEmpty()) {
        // Sized once to the rows in view, so that a later drag by the user is kept.
        table_->resizeColumnsToContents();
        columnsSized_ = true;
    }
}

void HistoryWindow::watchJournal()
{
    // A file replaced or created anew drops out of the watch, so both are added again at every read.
    const QString path = journalPath();
    const QString dir = QFileInfo(path).absolutePath();
    if (!watcher_->directories().contains(dir) && QFileInfo(dir).isDir())
        watcher_->addPath(dir);
    if (!watcher_->files().contains(path) && QFileInfo::exists(path))
        watcher_->addPath(path);
}

std::optional<OrderOwner> HistoryWindow::shownOwner() const
{
    return ownerTouched_ ? ownerChosen_ : current_.owner();
}

void HistoryWindow::fillOwners()
{
    owners_ = orderOwners(allRows_, current_, ownerTouched_ ? ownerChosen_ : std::nullopt);
    QStringList labels;
    for (const OrderOwner &owner : owners_)
        labels << ownerLabel(owner);
    labels << kAllOwnersLabel;
    const std::optional<OrderOwner> shown = shownOwner();
    const int index = shown ? int(owners_.indexOf(*shown)) : int(owners_.size());
    const QSignalBlocker block(owner_);
    QStringList before;
    for (int i = 0; i < owner_->count(); ++i)
        before << owner_->itemText(i);
    // Left alone when nothing changed, so that a reload does not close the open list under the mouse.
    if (before != labels) {
        owner_->clear();
        owner_->addItems(labels);
    }
    owner_->setCurrentIndex(index);
}

void HistoryWindow::chooseOwner(int index)
{
    if (index < 0)
        return;
    ownerChosen_ = index < owners_.size() ? std::optional<OrderOwner>(owners_.at(index)) : std::nullopt;
    // The current owner's entry follows the settings when they change; any other stays as chosen.
    ownerTouched_ = !(ownerChosen_ && ownerChosen_ == current_.owner());
    applyRange();
}

void HistoryWindow::applyRange()
{
    const QList<HistoryRow> shown =
        rowsBetween(rowsOf(allRows_, shownOwner(), current_.service), from_->date(), to_->date());

    // The rows are made anew at every read: the selection, the current row and the row at the top of the
    // view are found again by their order and loan. The proxy keeps the sort by itself.
    using RowKey = std::pair<QString, qint64>;
    auto keyAt = [this](const QModelIndex &index) {
        const HistoryRow &row = model_->rows().at(proxy_->mapToSource(index).row());
        return RowKey{row.key, row.loanId};
    };
    QItemSelectionModel *selection = table_->selectionModel();
    std::set<RowKey> selected;
    for (const QModelIndex &index : selection->selectedRows())
        selected.insert(keyAt(index));
    const QModelIndex current = selection->currentIndex();
    const std::optional<RowKey> currentKey = current.isValid() ? std::optional(keyAt(current)) : std::nullopt;
    // Scrolled to the top, the view stays there and shows the newest orders as they come.
    const QScrollBar *bar = table_->verticalScrollBar();
    const QModelIndex top = table_->indexAt(QPoint(0, 0));
    const std::optional<RowKey> topKey =
        bar->value() > bar->minimum() && top.isValid() ? std::optional(keyAt(top)) : std::nullopt;
    const int across = table_->horizontalScrollBar()->value();

    model_->setRows(shown);

    if (!selected.empty() || currentKey || topKey) {
        QItemSelection rows;
        QModelIndex currentAt, topAt;
        for (int i = 0; i < proxy_->rowCount(); ++i) {
            const QModelIndex index = proxy_->index(i, 0);
            const RowKey key = keyAt(index);
            if (selected.count(key))
                rows.select(index, proxy_->index(i, HistoryTableModel::ColumnCount - 1));
            if (currentKey && key == *currentKey)
                currentAt = proxy_->index(i, current.column());
            if (topKey && key == *topKey)
                topAt = index;
        }
        // The current row found again must not scroll the view to it.
        const bool autoScroll = table_->hasAutoScroll();
        table_->setAutoScroll(false);
        if (currentAt.isValid())
            selection->setCurrentIndex(currentAt, QItemSelectionModel::NoUpdate);
        selection->select(rows, QItemSelectionModel::ClearAndSelect);
        table_->setAutoScroll(autoScroll);
        if (topAt.isValid()) {
            table_->doItemsLayout(); // the scroll range of the new rows
            table_->scrollTo(topAt, QAbstractItemView::PositionAtTop);
        } else if (!topKey) {
            table_->scrollToTop();
        }
    }
    table_->horizontalScrollBar()->setValue(across);

    const HistoryTotals totals = historyTotals(shown);
    totals_->setText(QStringLiteral("%1 notes, %2 invested, average rate %3")
                         .arg(totals.notes)
                         .arg(dollars(totals.invested))
                         .arg(totals.averageRate ? QStringLiteral("%1%").arg(*totals.averageRate, 0, 'f', 2)
                                                 : QStringLiteral("-")));
    totals_->setAccessibleDescription(totals_->text());
    updateCharts(shown);
}

void HistoryWindow::updateCharts(const QList<HistoryRow> &rows)
{
    const HistorySeries byGrade = investedByGrade(rows);
    QStringList grades;
    for (const auto &[grade, value] : byGrade)
        grades << grade;
    showSeries(gradeChart_, byGrade, grades);
    byMonth_ = investedByMonth(rows);
    monthsPerBar_ = 0;
    fitMonthChart();
}

void HistoryWindow::fitMonthChart()
{
    QChart *chart = monthChart_->chart();
    // Before its first layout a chart has no plot area: its width is guessed from the view's.
    constexpr int kValueAxisRoom = 100;
    const qreal width =
        chart->plotArea().width() > 0 ? chart->plotArea().width() : monthChart_->width() - kValueAxisRoom;
    // Every chart's axes take the theme's label font once added; the grade chart has its axes by now.
    QList<QAbstractAxis *> axes = chart->axes(Qt::Horizontal);
    if (axes.isEmpty())
        axes = gradeChart_->chart()->axes(Qt::Horizontal);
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
        showMonthChart(chosen);
}

void HistoryWindow::showMonthChart(int monthsPerBar)
{
    monthsPerBar_ = monthsPerBar;
    const HistorySeries series = investedByPeriod(byMonth_, monthsPerBar);
    QStringList labels;
    for (const auto &[month, value] : series)
        labels << periodLabel(month, monthsPerBar);
    monthChart_->chart()->setTitle(periodTitle(monthsPerBar));
    showSeries(monthChart_, series, labels);
}

QList<HistoryRow> HistoryWindow::shownRows() const
{
    QList<HistoryRow> rows;
    rows.reserve(proxy_->rowCount());
    for (int i = 0; i < proxy_->rowCount(); ++i)
        rows.append(model_->rows().at(proxy_->mapToSource(proxy_->index(i, 0)).row()));
    return rows;
}

void HistoryWindow::exportRows()
{
    guardHandler(services_.dialogs, [this] {
        const std::optional<QString> path = services_.dialogs.saveFileName(
            {QStringLiteral("Export History"), QStringLiteral("CSV Files (*.csv)"), QStringLiteral("csv"),
             QDir(exportFolder()).filePath(QStringLiteral("History.csv"))});
        if (!path)
            return;
        writeFileAtomic(*path, historyCsv(shownRows()), FileErrors::IoResult);
    });
}
