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
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent>

namespace {

// A burst of appends (one per order step) is read once.
constexpr int kReloadDelayMs = 200;

QString dollars(double value)
{
    return QStringLiteral("$%1").arg(value, 0, 'f', 2);
}

QChartView *barChart(QWidget *parent, const char *name, const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    auto *view = new QChartView(chart, parent);
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 220);
    return view;
}

void showSeries(QChartView *view, const HistorySeries &series, QString (*labelOf)(const QString &))
{
    QChart *chart = view->chart();
    chart->removeAllSeries();
    // A removed axis is handed back to us, not deleted with the chart.
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    auto *set = new QBarSet(QStringLiteral("Invested"));
    QStringList labels;
    double top = 0;
    for (const auto &[label, value] : series) {
        *set << value;
        labels << labelOf(label);
        top = std::max(top, value);
    }
    auto *bars = new QBarSeries;
    bars->append(set);
    chart->addSeries(bars);
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    chart->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    auto *y = new QValueAxis;
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->setLabelFormat(QStringLiteral("$%.0f"));
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
}

// Compares the rows' own values: a QVariant per comparison made sorting 100 000 rows slow.
class HistoryProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const auto *model = static_cast<const HistoryTableModel *>(sourceModel());
        const HistoryRow &a = model->rows().at(left.row());
        const HistoryRow &b = model->rows().at(right.row());
        switch (left.column()) {
        case HistoryTableModel::Time:
            return a.time < b.time;
        case HistoryTableModel::LoanId:
            return a.loanId < b.loanId;
        case HistoryTableModel::Grade:
            return a.grade < b.grade;
        case HistoryTableModel::Rate:
            return a.rate.value_or(-1) < b.rate.value_or(-1);
        case HistoryTableModel::Purpose:
            return a.purpose < b.purpose;
        case HistoryTableModel::Requested:
            return a.requested < b.requested;
        case HistoryTableModel::Invested:
            return a.invested < b.invested;
        case HistoryTableModel::Status:
            return a.status < b.status;
        }
        return false;
    }
};

} // namespace

// ---- table model ----

void HistoryTableModel::setRows(QList<HistoryRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const HistoryRow &row = rows_.at(index.row());
    if (role == Qt::TextAlignmentRole) {
        const bool number = index.column() == LoanId || index.column() == Rate ||
                            index.column() == Requested || index.column() == Invested;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role == Qt::UserRole) {
        switch (index.column()) {
        case Time:
            return row.time.toMSecsSinceEpoch();
        case LoanId:
            return row.loanId;
        case Grade:
            return row.grade;
        case Rate:
            return row.rate ? *row.rate : -1.0;
        case Purpose:
            return row.purpose;
        case Requested:
            return row.requested;
        case Invested:
            return row.invested;
        case Status:
            return row.status;
        }
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Time:
            return row.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        case LoanId:
            return QString::number(row.loanId);
        case Grade:
            return row.grade;
        case Rate:
            return row.rate ? QStringLiteral("%1%").arg(*row.rate, 0, 'f', 2) : QString();
        case Purpose:
            return row.purpose;
        case Requested:
            return dollars(row.requested);
        case Invested:
            return dollars(row.invested);
        case Status:
            return row.status;
        }
    }
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const kHeadings[ColumnCount] = {"Time",    "Loan ID",   "Grade",    "Rate",
                                                       "Purpose", "Requested", "Invested", "Status"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(kHeadings[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- window ----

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
    proxy_ = new HistoryProxy(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(Qt::UserRole);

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
    model_->setRows(shown);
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
    showSeries(gradeChart_, investedByGrade(rows), [](const QString &grade) { return grade; });
    // "Jul 26" fits under a bar where "2026-07" is cut short.
    showSeries(monthChart_, investedByMonth(rows), [](const QString &month) {
        return QLocale::c().toString(QDate::fromString(month, QStringLiteral("yyyy-MM")),
                                     QStringLiteral("MMM yy"));
    });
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
             services_.dirs.workingFile(QStringLiteral("History.csv"))});
        if (!path)
            return;
        writeFileAtomic(*path, historyCsv(shownRows()), FileErrors::IoResult);
    });
}
