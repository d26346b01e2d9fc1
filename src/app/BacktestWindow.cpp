// The backtest window: the history file's reading on a worker thread, its progress and cancel, and the
// results re-run a few milliseconds after each edit of the grid.
#include "BacktestWindow.h"

#include "AccessibleRoles.h"
#include "BacktestChart.h"
#include "BacktestTableModel.h"
#include "ReadOutLabel.h"
#include "backtest/ApplicableFilter.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"
#include "platform/ui/FocusRing.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// Edits come in bursts (a check list ticks several words); a re-run takes a millisecond or two, so the
// results still follow well within a tenth of a second.
constexpr int kRerunDelayMs = 5;
// The progress bar is polled on this period rather than signalled from the worker; the worker only
// stores counts into the shared Progress.
constexpr int kProgressTickMs = 100;
// The bar runs from 0 to this many steps, so the shown share has a resolution of one thousandth of
// the file.
constexpr int kProgressSteps = 1000;
// The settings file holds one line of the form file=<path>; lines without this prefix are ignored
// when reading it.
const QByteArray kFileKey = "file=";

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// "A", "A and B", "A, B and C".
QString listed(const QStringList &names)
{
    // Zero names yield an empty string and one name is returned as it is. For {"A", "B", "C"},
    // mid(0, 2) joins to "A, B", and " and C" is appended.
    if (names.size() <= 1)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

BacktestWindow::BacktestWindow(Services &services, std::function<GridCells()> cells,
                               std::function<ServiceKind()> service, QWidget *parent)
    : QWidget(parent, Qt::Window), services_(services), cells_(std::move(cells)), service_(std::move(service))
{
    // The object names let tests and automation find the window and its controls.
    setObjectName(QStringLiteral("BacktestForm"));
    installAccessibleRoles();
    setWindowTitle(QStringLiteral("Backtest"));
    buildControls();
    nameControls();
    layOut();

    // The timer is single-shot, so each restart in filterChanged pushes the re-run later; a burst
    // of edits costs one re-run after the last of them.
    rerunTimer_ = new QTimer(this);
    rerunTimer_->setSingleShot(true);
    rerunTimer_->setInterval(kRerunDelayMs);
    connect(rerunTimer_, &QTimer::timeout, this, &BacktestWindow::rerun);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressTickMs);
    connect(progressTimer_, &QTimer::timeout, this, &BacktestWindow::showProgress);
    connect(&watcher_, &QFutureWatcherBase::finished, this, &BacktestWindow::loaded);

    // A file read at an earlier start is loaded again; without one, rerun still runs so the empty
    // state and the file line prompt appear.
    const QString remembered = rememberedFile();
    if (!remembered.isEmpty())
        load(remembered);
    else
        rerun();
}

// The reading is told to stop and waited for, and the grid's model no longer reaches this window.
BacktestWindow::~BacktestWindow()
{
    // The watcher is disconnected before the wait, so loaded() cannot run on a window that is
    // being destroyed; the cancel flag lets the reader stop early instead of finishing the whole
    // file.
    if (followed_)
        disconnect(followed_, nullptr, this, nullptr);
    disconnect(&watcher_, nullptr, this, nullptr);
    if (progress_)
        progress_->cancelled = true;
    watcher_.waitForFinished();
}

void BacktestWindow::buildControls()
{
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("HistoryFile"));
    path_->setToolTip(QStringLiteral("A loan history file of Lending Club or Prosper (CSV, or CSV.GZ); "
                                     "Enter reads the file typed here"));
    // Enter is ignored while a file is being read or when the field holds only blanks, since load
    // would refuse a second reading anyway.
    connect(path_, &QLineEdit::returnPressed, this, [this] {
        if (!loading() && !path_->text().trimmed().isEmpty())
            load(QDir::fromNativeSeparators(path_->text().trimmed()));
    });
    choose_ = new QPushButton(QStringLiteral("&Choose..."), this);
    choose_->setObjectName(QStringLiteral("ChooseFileButton"));
    choose_->setToolTip(QStringLiteral("Choose the loan history file; it is read again at the next start"));
    connect(choose_, &QPushButton::clicked, this, &BacktestWindow::chooseFile);
    cancel_ = new QPushButton(QStringLiteral("Ca&ncel"), this);
    cancel_->setObjectName(QStringLiteral("CancelLoadButton"));
    cancel_->setToolTip(QStringLiteral("Stop reading the file"));
    // Cancel is enabled only between load and loaded.
    cancel_->setEnabled(false);
    connect(cancel_, &QPushButton::clicked, this, &BacktestWindow::cancelLoad);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("LoadProgress"));
    bar_->setRange(0, kProgressSteps);
    bar_->hide();

    fileLine_ = new ReadOutLabel(this);
    fileLine_->setObjectName(QStringLiteral("FileLine"));
    notes_ = new ReadOutLabel(this);
    notes_->setObjectName(QStringLiteral("CriteriaNotes"));
    summary_ = new ReadOutLabel(this);
    summary_->setObjectName(QStringLiteral("MatchedLine"));
    for (ReadOutLabel *label : {fileLine_, notes_, summary_})
        label->setWordWrap(true);

    model_ = new BacktestTableModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("BacktestTable"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Rows are six pixels taller than a line of the table's font.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setToolTip(QStringLiteral("The filter's loans beside all loans of the file: all years, then by "
                                      "issue year, grade, term and purpose"));
    // Tab leaves the table for the next control; the arrows move between its cells.
    table_->setTabKeyNavigation(false);
    addFocusRing(table_);

    chart_ = new BacktestChart(this);
    chart_->setToolTip(QStringLiteral("Realised return and charged-off share by issue year, the filter's "
                                      "loans beside all loans (Alt+Y)"));
}

// What a screen reader announces; the descriptions are the hints shown on hovering.
void BacktestWindow::nameControls()
{
    // Each control gets a spoken name; the read-out labels get no description, while the other
    // controls reuse their tooltips as descriptions.
    const std::pair<QWidget *, QString> spoken[] = {
        {path_, QStringLiteral("History file")},
        {choose_, QStringLiteral("Choose history file")},
        {cancel_, QStringLiteral("Cancel reading")},
        {bar_, QStringLiteral("Reading progress")},
        {fileLine_, QStringLiteral("History file status")},
        {notes_, QStringLiteral("Criteria notes")},
        {summary_, QStringLiteral("Loans matched")},
        {table_, QStringLiteral("Backtest results")},
        {chart_, QStringLiteral("Return and charged off by year")}};
    // Since the ReadOutLabels get no tooltip in buildControls, copying one would leave their
    // descriptions empty; the cast skips them.
    for (const auto &[widget, name] : spoken) {
        widget->setAccessibleName(name);
        if (!qobject_cast<ReadOutLabel *>(widget))
            widget->setAccessibleDescription(widget->toolTip());
    }
}

void BacktestWindow::layOut()
{
    auto *fileRow = new QHBoxLayout;
    auto *fileLabel = new QLabel(QStringLiteral("History &file"), this);
    fileLabel->setBuddy(path_);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(path_, 1);
    fileRow->addWidget(choose_);
    fileRow->addWidget(cancel_);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(bar_);
    layout->addWidget(fileLine_);
    layout->addWidget(notes_);
    layout->addWidget(summary_);
    auto *tableLabel = new QLabel(QStringLiteral("&Results"), this);
    tableLabel->setBuddy(table_);
    layout->addWidget(tableLabel);
    layout->addWidget(table_, 1);
    layout->addWidget(chart_, 1);

    // Tab runs from the path through the two buttons to the table and then the chart; the labels
    // in between are skipped.
    QWidget *order[] = {path_, choose_, cancel_, table_, chart_};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The chart has no label to carry a letter: its key is told in its hint.
    auto *chartKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Y), this);
    // The chart takes the focus with ShortcutFocusReason, as if reached through a label's
    // mnemonic.
    connect(chartKey, &QShortcut::activated, chart_, [this] { chart_->setFocus(Qt::ShortcutFocusReason); });

    // Room for the window's frame on a small screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The size is capped by the screen's free area less a 20 by 40 margin: on a 1024 by 768 free
    // area the window opens at 1004 by 728.
    const QSize wanted(1180, 760);
    resize(screen ? wanted.boundedTo(screen->availableGeometry().size() - QSize(20, 40)) : wanted);
}

void BacktestWindow::followGrid(QAbstractItemModel *cells)
{
    // Only one grid model is followed at a time; its old connections go first so a replaced model
    // no longer triggers re-runs. followed_ is a QPointer, so a model deleted elsewhere reads as
    // null here.
    if (followed_)
        disconnect(followed_, nullptr, this, nullptr);
    followed_ = cells;
    if (!cells)
        return;
    // Every kind of change to the cells, including a reset, goes through the same debounced
    // re-run.
    connect(cells, &QAbstractItemModel::dataChanged, this, &BacktestWindow::filterChanged);
    connect(cells, &QAbstractItemModel::rowsInserted, this, &BacktestWindow::filterChanged);
    connect(cells, &QAbstractItemModel::rowsRemoved, this, &BacktestWindow::filterChanged);
    connect(cells, &QAbstractItemModel::columnsInserted, this, &BacktestWindow::filterChanged);
    connect(cells, &QAbstractItemModel::columnsRemoved, this, &BacktestWindow::filterChanged);
    connect(cells, &QAbstractItemModel::modelReset, this, &BacktestWindow::filterChanged);
}

void BacktestWindow::filterChanged()
{
    rerunTimer_->start();
}

void BacktestWindow::chooseFile()
{
    // The dialog opens at the last file read, or at the home folder before any file was read.
    const QString start = loadedPath_.isEmpty() ? QDir::homePath() : loadedPath_;
    const std::optional<QString> path = services_.dialogs.openFileName(
        {QStringLiteral("Choose Loan History"),
         QStringLiteral("Loan history (*.csv *.csv.gz *.gz);;All files (*)"), QString(), start});
    // A reading that started while the dialog was open takes precedence; the chosen path is then
    // dropped.
    if (path && !loading())
        load(*path);
}

void BacktestWindow::load(const QString &path)
{
    // Only one reading runs at a time: progress_, loadingPath_ and the watcher's result belong to
    // it.
    if (loading())
        return;
    loadingPath_ = path;
    // A fresh Progress per reading, so a cancel flag left by an earlier reading does not stop this
    // one.
    progress_ = std::make_shared<Progress>();
    path_->setText(native(path));
    bar_->setValue(0);
    bar_->show();
    cancel_->setEnabled(true);
    choose_->setEnabled(false);
    progressTimer_->start();

    const std::shared_ptr<Progress> progress = progress_;
    // The reader is copied into the task, so changing the reader member during a reading does not
    // affect it; progress is shared, so the worker and this window both keep it alive.
    const auto read = reader;
    watcher_.setFuture(QtConcurrent::run([read, path, progress]() -> Loaded {
        const LoadCallbacks callbacks{[progress](qint64 done, qint64 total) {
                                          progress->done = done;
                                          progress->total = total;
                                      },
                                      [progress] { return progress->cancelled.load(); }};
        try {
            std::optional<HistoryFile> file = read(path, callbacks);
            // A cancelled reading yields an empty Loaded, with no file and no error, which
            // loaded() reports as cancelled even if the reader returned a file.
            if (!file || progress->cancelled)
                return {};
            auto shared = std::make_shared<const HistoryFile>(std::move(*file));
            // The all-loans figures are computed on the worker, so each later rerun only has to
            // compute the filtered side.
            BacktestResult allLoans = allLoansResult(*shared);
            return {shared, allLoans, {}};
        } catch (const AppError &error) {
            return {nullptr, {}, error.text()};
        } catch (const std::bad_alloc &) {
            // Running out of memory on a large file becomes a reading error like any other instead
            // of ending the program.
            return {nullptr, {}, QStringLiteral("not enough memory to hold its loans")};
        }
    }));
    // The file line switches to the reading message at once, while the previous file's results
    // stay visible.
    showFileLine();
}

void BacktestWindow::cancelLoad()
{
    // The flag is only a request: the reader polls it through the callbacks, and loaded() follows
    // once the task has returned.
    if (progress_)
        progress_->cancelled = true;
}

void BacktestWindow::showProgress()
{
    if (!progress_)
        return;
    // With no total known yet the bar stays put. Otherwise done=250 of total=1000 gives step 250;
    // a done above total is capped at the full 1000.
    const qint64 total = progress_->total, done = progress_->done;
    if (total > 0)
        bar_->setValue(int(std::min<qint64>(kProgressSteps, done * kProgressSteps / total)));
}

void BacktestWindow::loaded()
{
    progressTimer_->stop();
    bar_->hide();
    // Disabling a focused button would drop the focus; it moves to Choose instead so the keyboard
    // user is not stranded.
    const bool cancelFocused = cancel_->hasFocus();
    cancel_->setEnabled(false);
    choose_->setEnabled(true);
    if (cancelFocused)
        choose_->setFocus();
    const Loaded outcome = watcher_.result();
    // kept names the file already shown and is built before file_ can be replaced, so a failed or
    // cancelled reading says whose results stay on screen.
    const QString kept =
        file_ ? QStringLiteral(" The results of %1 are shown.").arg(native(loadedPath_)) : QString();
    if (outcome.file) {
        file_ = outcome.file;
        allLoans_ = outcome.allLoans;
        loadedPath_ = loadingPath_;
        fileError_.clear();
        // A new file clears columnsSized_ so that rerun fits the columns once more to the new
        // figures.
        columnsSized_ = false;
        // rememberFile runs after fileError_ was cleared, so a failure to save the path survives
        // as the file line's message.
        rememberFile(loadedPath_);
    } else if (!outcome.error.isEmpty()) {
        fileError_ = QStringLiteral("Cannot read %1: %2.%3").arg(native(loadingPath_), outcome.error, kept);
    } else {
        fileError_ = QStringLiteral("Reading %1 was cancelled.%2").arg(native(loadingPath_), kept);
    }
    // After a failure the path field goes back to the file that is still shown, not the one that
    // failed.
    if (file_)
        path_->setText(native(loadedPath_));
    showFileLine();
    rerun();
}

void BacktestWindow::showFileLine()
{
    QStringList lines;
    // The reading message and the last error never show together; a loaded file's line is added
    // under either one.
    if (loading())
        lines << QStringLiteral("Reading %1...").arg(native(loadingPath_));
    else if (!fileError_.isEmpty())
        lines << fileError_;
    if (file_) {
        const QLocale locale;
        QString line = QStringLiteral("%1: %2 loans read")
                           .arg(historyKindTitle(file_->kind), locale.toString(qint64(file_->loans.size())));
        if (file_->unreadableRows > 0)
            line += QStringLiteral(", %1 rows unreadable and left out (%2)")
                        .arg(locale.toString(file_->unreadableRows), file_->unreadableExamples.value(0));
        lines << line + QLatin1Char('.');
    } else if (lines.isEmpty()) {
        lines << QStringLiteral("Choose a loan history file of Lending Club or Prosper.");
    }
    fileLine_->showText(lines.join(QLatin1Char('\n')));
}

void BacktestWindow::rerun()
{
    // Without a file every read-out is emptied, and the file line then shows the prompt or the
    // last error.
    if (!file_) {
        model_->clear();
        chart_->showYears({});
        notes_->showText(QString());
        summary_->showText(QString());
        showFileLine();
        return;
    }
    QStringList notes;
    // The result starts as all loans alone, so if the grid cannot make a filter the table still
    // shows the file's figures.
    BacktestResult result = allLoans_;
    const ServiceKind chosen = service_();
    const QString fileService = serviceKindTitle(file_->service);
    try {
        const ApplicableFilter applied = applicableFilter(cells_(), file_->service);
        if (!applied.leftOut.isEmpty()) {
            // Criteria that cannot apply to the file's service are named; the wording depends on
            // whether the grid's service differs from the file's.
            const QString verb = applied.leftOut.size() == 1 ? QStringLiteral("is") : QStringLiteral("are");
            notes << (chosen != file_->service
                          ? QStringLiteral("This file is %1's and the grid holds %2's words: %3 cannot apply "
                                           "and %4 left out.")
                                .arg(fileService, serviceKindTitle(chosen), listed(applied.leftOut), verb)
                          : QStringLiteral("%1 cannot be read for %2 and %3 left out.")
                                .arg(listed(applied.leftOut), fileService, verb));
        } else if (chosen != file_->service) {
            notes << QStringLiteral("This file is %1's and the grid holds %2's words; every criterion set "
                                    "applies.")
                         .arg(fileService, serviceKindTitle(chosen));
        }
        // The all-loans figures from the reading are passed in and reused rather than computed
        // again.
        result = runBacktest(*file_, applied.filter, allLoans_);
    } catch (const AppError &error) {
        notes
            << QStringLiteral("The grid makes no filter, so only all loans are shown: %1").arg(error.text());
    }
    if (!file_->inexactCriteria.isEmpty())
        notes << QStringLiteral("Inexact on this file: %1.")
                     .arg(file_->inexactCriteria.join(QStringLiteral("; ")));
    notes_->showText(notes.join(QLatin1Char('\n')));

    const QLocale locale;
    // The matched share guards against an empty file: with zero loans it is passed as 0.
    const qint64 all = result.total.all.loans;
    summary_->showText(
        QStringLiteral("Matched %1 of %2 loans (%3). Loans a month in the last twelve months: %4 of %5.")
            .arg(locale.toString(result.total.matched.loans), locale.toString(all),
                 backtestPercent(all > 0 ? double(result.total.matched.loans) / double(all) : 0),
                 locale.toString(result.matchedPerMonthLastYear, 'f', 1),
                 locale.toString(result.allPerMonthLastYear, 'f', 1)));
    model_->setResult(result);
    chart_->showYears(result.byYear);
    // columnsSized_ is reset only in loaded(), so re-runs after an edit leave the widths as the
    // user set them.
    if (!columnsSized_) {
        // Sized once a file, so that a later drag by the user is kept.
        table_->resizeColumnsToContents();
        columnsSized_ = true;
    }
}

QString BacktestWindow::rememberedFile() const
{
    // A missing or unreadable settings file is treated as no remembered file; the first line with
    // the key wins.
    const FileRead read = readFile(services_.dirs.programFile(kBacktestSettingsFileName), {});
    if (read.failure != FileRead::Failure::None)
        return {};
    for (const QByteArray &line : splitAnyLineEnds(read.bytes))
        if (line.startsWith(kFileKey))
            return QFile::decodeName(line.mid(kFileKey.size()));
    return {};
}

void BacktestWindow::rememberFile(const QString &path)
{
    // The absolute path is compared with what is stored, so reading the same file again does not
    // rewrite the settings file.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute == rememberedFile())
        return;
    try {
        // The file is written atomically with a single line holding the key and the encoded path;
        // any other lines that were in it are not kept.
        writeFileAtomic(services_.dirs.programFile(kBacktestSettingsFileName),
                        joinCrLf({kFileKey + QFile::encodeName(absolute)}), FileErrors::IoResult);
    } catch (const AppError &error) {
        fileError_ = QStringLiteral("The file is read, but cannot be remembered for the next start: %1.")
                         .arg(error.text());
    }
}
