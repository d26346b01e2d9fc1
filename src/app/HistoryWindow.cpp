// The history window: the journal's rows in a sortable table, the range, totals, charts and export.
#include "HistoryWindow.h"

#include "AccessibleRoles.h"
#include "InvestedChart.h"
#include "ReadOutLabel.h"
#include "platform/ErrorGuard.h"
#include "platform/TextFile.h"
#include "platform/ui/FocusRing.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <set>

// The order of steps matters: the controls must exist before the journal follower can deliver a
// read, and the closing reload() starts the first read only once the table, the owner choice and
// the charts are in place.
HistoryWindow::HistoryWindow(Services &services, QWidget *parent)
    : QWidget(parent, Qt::Window), services_(services)
{
    setObjectName(QStringLiteral("HistoryForm"));
    installAccessibleRoles();
    setWindowTitle(QStringLiteral("Purchase History"));
    buildControls();
    nameControls();
    layOut();

    journal_ = new JournalFollower(services_.dirs, this);
    // A preview arrives while the whole journal is still being read; its note is added to the
    // status lines, and the later whole read calls showRead without a note, which drops that line
    // again.
    connect(journal_, &JournalFollower::previewRead, this, [this](const JournalRead &read) {
        showRead(read, QStringLiteral("Reading the whole journal: the newest orders are shown, and the "
                                      "totals and charts count only them for now."));
    });
    connect(journal_, &JournalFollower::wholeRead, this, [this](const JournalRead &read) { showRead(read); });
    reload();
}

void HistoryWindow::buildControls()
{
    // The table views the sort proxy, never the model directly, so a click on a heading reorders
    // only the proxy and the model keeps the rows in the order they were set.
    model_ = new HistoryTableModel(this);
    proxy_ = new HistorySortProxy(this);
    proxy_->setSourceModel(model_);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("HistoryTable"));
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    // The default sort is newest first; a later click on another heading replaces it.
    table_->sortByColumn(HistoryTableModel::Time, Qt::DescendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Rows get the font's height plus 6 pixels, so they follow the user's font size rather than a
    // fixed height.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setToolTip(QStringLiteral("Every note ordered, newest first; click a heading to sort"));
    // Tab leaves the table for the next control; the arrows move between its cells.
    table_->setTabKeyNavigation(false);
    addFocusRing(table_);

    owner_ = new QComboBox(this);
    owner_->setObjectName(QStringLiteral("OrdersOf"));
    owner_->setToolTip(QStringLiteral("Whose orders are shown: the account of the saved settings at the "
                                      "service the tools use now, another one found in the journal, or all"));
    owner_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The "All" entry alone exists until the first read; fillOwners rebuilds the list with it kept
    // as the last entry.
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
            // Once the user edits either date, later journal reads keep his range instead of
            // resetting it to the journal's span.
            rangeTouched_ = true;
            applyRange();
        });
    }
    from_->setToolTip(QStringLiteral("First day shown"));
    to_->setToolTip(QStringLiteral("Last day shown"));
    allDates_ = new QPushButton(QStringLiteral("&All Dates"), this);
    allDates_->setObjectName(QStringLiteral("AllDatesButton"));
    connect(allDates_, &QPushButton::clicked, this, [this] {
        // Handing the range back to the journal: the reload ends in showRead, which, with
        // rangeTouched_ false, resets both dates to the span of the rows.
        rangeTouched_ = false;
        reload();
    });
    export_ = new QPushButton(QStringLiteral("&Export CSV..."), this);
    export_->setObjectName(QStringLiteral("ExportButton"));
    export_->setToolTip(QStringLiteral("Save the shown rows as a CSV file"));
    connect(export_, &QPushButton::clicked, this, &HistoryWindow::exportRows);

    status_ = new ReadOutLabel(this);
    status_->setObjectName(QStringLiteral("StatusLabel"));
    status_->setWordWrap(true);
    totals_ = new ReadOutLabel(this);
    totals_->setObjectName(QStringLiteral("TotalsLabel"));

    gradeChart_ =
        new InvestedChart("GradeChart", QStringLiteral("Invested by grade"), QStringLiteral("Grade"), this);
    monthChart_ = new MonthChart("MonthChart", gradeChart_, this);
}

// What a screen reader announces; the descriptions are the hints shown on hovering.
void HistoryWindow::nameControls()
{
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
    // These hints must be set before the loop below, because each control's accessible description
    // is copied from its tooltip.
    allDates_->setToolTip(QStringLiteral("Show every order in the journal"));
    gradeChart_->setToolTip(QStringLiteral("Dollars invested by grade (Alt+G)"));
    monthChart_->setToolTip(QStringLiteral("Dollars invested by month (Alt+M)"));
    for (const auto &[widget, name] : spoken) {
        widget->setAccessibleName(name);
        widget->setAccessibleDescription(widget->toolTip());
    }
}

void HistoryWindow::layOut()
{
    auto *ownerRow = new QHBoxLayout;
    auto *ownerLabel = new QLabel(QStringLiteral("&Orders of"), this);
    ownerLabel->setBuddy(owner_);
    ownerRow->addWidget(ownerLabel);
    ownerRow->addWidget(owner_);
    ownerRow->addStretch();

    auto *range = new QHBoxLayout;
    auto *fromLabel = new QLabel(QStringLiteral("&From"), this);
    fromLabel->setBuddy(from_);
    auto *toLabel = new QLabel(QStringLiteral("&To"), this);
    toLabel->setBuddy(to_);
    range->addWidget(fromLabel);
    range->addWidget(from_);
    range->addWidget(toLabel);
    range->addWidget(to_);
    range->addWidget(allDates_);
    range->addStretch();
    range->addWidget(export_);

    // The table across the window, the charts side by side under it: the month chart, with up to two
    // years of bars, gets the more room.
    auto *charts = new QHBoxLayout;
    // The month chart gets three parts of the row's width to the grade chart's two.
    charts->addWidget(gradeChart_, 2);
    charts->addWidget(monthChart_, 3);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(ownerRow);
    layout->addLayout(range);
    layout->addWidget(status_);
    auto *tableLabel = new QLabel(QStringLiteral("&Notes ordered"), this);
    tableLabel->setBuddy(table_);
    layout->addWidget(tableLabel);
    // Vertical room is split 3 to 2 between the table and the row of charts; the labels and status
    // lines keep their natural height.
    layout->addWidget(table_, 3);
    layout->addWidget(totals_);
    layout->addLayout(charts, 2);

    // Tab follows the layout: the choices above the table, the table, then the charts.
    QWidget *order[] = {owner_, from_, to_, allDates_, export_, table_, gradeChart_, monthChart_};
    // Each pair links one control to the next, so Tab walks the array from the owner choice to the
    // month chart.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The charts have no label to carry a letter: their keys are told in their hints.
    const std::pair<QWidget *, QKeySequence> chartKeys[] = {{gradeChart_, QKeySequence(Qt::ALT | Qt::Key_G)},
                                                            {monthChart_, QKeySequence(Qt::ALT | Qt::Key_M)}};
    for (const auto &[chart, keys] : chartKeys) {
        // The shortcut is parented to the window, so Alt+G or Alt+M works wherever the focus is
        // inside the window.
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, chart,
                [chart] { chart->setFocus(Qt::ShortcutFocusReason); });
    }
    // There may be no primary screen; the invalid size passed then makes openingSize return the
    // full wanted size.
    const QScreen *screen = QGuiApplication::primaryScreen();
    resize(openingSize(screen ? screen->availableGeometry().size() : QSize()));
}

QSize HistoryWindow::openingSize(const QSize &available)
{
    // Room for the window's frame on a small screen.
    constexpr int kFrame = 40;
    const QSize wanted(1200, 760);
    // For example, 1280×720 available becomes 1260×680 once the frame is subtracted, and the
    // result is 1200×680: each side keeps the smaller of the wanted and the room left.
    return available.isValid() ? wanted.boundedTo(available - QSize(kFrame / 2, kFrame)) : wanted;
}

QString HistoryWindow::exportFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty path or one that is not a folder falls back to the home folder.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void HistoryWindow::reload()
{
    // The read itself is done by the follower; its results come back through the previewRead and
    // wholeRead connections made in the constructor.
    journal_->reload();
}

void HistoryWindow::showRead(const JournalRead &read, const QString &note)
{
    QStringList lines;
    // On a problem the rows of the previous read are kept and the problem is shown in their place;
    // the current owner is taken from the read either way.
    if (!read.problem.isEmpty())
        lines << read.problem;
    else
        allRows_ = read.rows;
    current_ = read.current;
    if (!read.exists)
        lines << QStringLiteral("No purchases yet: the order journal %1 is written by the first real buy.")
                     .arg(QDir::toNativeSeparators(journal_->journalPath()));
    // Without orders there is nothing to tell apart.
    if (!current_.problem.isEmpty() && !allRows_.isEmpty())
        lines << current_.problem;
    if (!note.isEmpty())
        lines << note;
    status_->showText(lines.join(QLatin1Char('\n')));
    // The status label takes up no room when there is nothing to tell.
    status_->setVisible(!lines.isEmpty());
    // The owner list is refilled before applyRange, which filters by shownOwner() and so needs
    // current_ and the choice updated first.
    fillOwners();

    if (!rangeTouched_) {
        // The range follows the journal until the user picks dates of his own.
        const QDate today = services_.clock.now().date();
        // The rows are taken as newest first: the last row gives the first day and the first row
        // the last. For example, orders from 2023-03-05 to 2024-01-10 seen on 2024-02-01 give the
        // range 2023-03-05 to 2024-02-01, since the end is never before today.
        const QDate first = allRows_.isEmpty() ? today : allRows_.constLast().time.date();
        const QDate last = allRows_.isEmpty() ? today : std::max(today, allRows_.constFirst().time.date());
        // Blocking the edits' signals keeps the handlers connected in buildControls from running,
        // so rangeTouched_ stays false and the range is applied only once, below.
        const QSignalBlocker blockFrom(from_), blockTo(to_);
        from_->setDate(first);
        to_->setDate(last);
    }
    applyRange();
    if (!columnsSized_ && !allRows_.isEmpty()) {
        // Sized once to the rows in view, so that a later drag by the user is kept.
        table_->resizeColumnsToContents();
        columnsSized_ = true;
    }
}

std::optional<OrderOwner> HistoryWindow::shownOwner() const
{
    return ownerTouched_ ? ownerChosen_ : current_.owner();
}

void HistoryWindow::fillOwners()
{
    // The chosen owner is passed only while the user's choice stands; otherwise the list is built
    // from the rows and the current owner alone.
    owners_ = orderOwners(allRows_, current_, ownerTouched_ ? ownerChosen_ : std::nullopt);
    QStringList labels;
    for (const OrderOwner &owner : owners_)
        labels << ownerLabel(owner);
    labels << kAllOwnersLabel;
    const std::optional<OrderOwner> shown = shownOwner();
    // No owner shown maps to owners_.size(), the index of the "All" entry appended after the
    // owners.
    const int index = shown ? int(owners_.indexOf(*shown)) : int(owners_.size());
    // The blocker keeps clear, addItems and setCurrentIndex from reaching chooseOwner and
    // overwriting the user's choice.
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
    // An index of -1 means the combo has no current item; that is no choice and is ignored.
    if (index < 0)
        return;
    // Any index past the owners is the "All" entry, stored as no owner.
    ownerChosen_ = index < owners_.size() ? std::optional<OrderOwner>(owners_.at(index)) : std::nullopt;
    // The current owner's entry follows the settings when they change; any other stays as chosen.
    ownerTouched_ = !(ownerChosen_ && ownerChosen_ == current_.owner());
    applyRange();
}

void HistoryWindow::applyRange()
{
    // The rows are filtered by the shown owner and the current service, then by the two dates; the
    // same list feeds the table, the totals and the charts, so all three always agree.
    const QList<HistoryRow> shown =
        rowsBetween(rowsOf(allRows_, shownOwner(), current_.service), from_->date(), to_->date());

    showRows(shown);
    showTotals(shown);
    updateCharts(shown);
}

// The rows are made anew at every read: the selection, the current row and the row at the top of the
// view are found again by their order and loan. The proxy keeps the sort by itself.
void HistoryWindow::showRows(const QList<HistoryRow> &shown)
{
    using RowKey = std::pair<QString, qint64>;
    // The key is read from the model's row behind the proxy index, so it survives any sort the
    // proxy applies.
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
    // Column widths may scroll sideways; the position is put back after the rows are replaced.
    const int across = table_->horizontalScrollBar()->value();

    // Model indexes taken before this call no longer hold, which is why the keys were gathered
    // first.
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
            // Laying out the items first gives the scroll bar the range of the new rows, so
            // scrollTo can reach rows far down.
            table_->doItemsLayout(); // the scroll range of the new rows
            table_->scrollTo(topAt, QAbstractItemView::PositionAtTop);
        } else if (!topKey) {
            table_->scrollToTop();
        }
    }
    table_->horizontalScrollBar()->setValue(across);
}

void HistoryWindow::showTotals(const QList<HistoryRow> &shown)
{
    totals_->showText(totalsText(historyTotals(shown)));
}

void HistoryWindow::updateCharts(const QList<HistoryRow> &rows)
{
    // The empty text tells an empty journal from an empty range. It is set before the series,
    // because a chart uses it only from its next showSeries on.
    const QString nothing = allRows_.isEmpty() ? QStringLiteral("No purchases yet")
                                               : QStringLiteral("Nothing invested in the shown range");
    gradeChart_->setEmptyText(nothing);
    monthChart_->setEmptyText(nothing);
    const HistorySeries byGrade = investedByGrade(rows);
    QStringList grades;
    // The grade bars are labelled with the grades in the series' own order.
    for (const auto &[grade, value] : byGrade)
        grades << grade;
    gradeChart_->showSeries(byGrade, grades);
    // The month chart itself groups the months into longer periods when its width calls for it.
    monthChart_->showMonths(investedByMonth(rows));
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
        // A cancelled dialog gives no path, and nothing is written.
        if (!path)
            return;
        writeFileAtomic(*path, historyCsv(shownRows()), FileErrors::IoResult);
    });
}
