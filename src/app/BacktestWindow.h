// The backtest window: a loan history file read away from the window's thread, and how the grid's
// filter would have done on it beside all loans, following every edit of the grid.
#pragma once

#include "backtest/Backtest.h"
#include "backtest/HistoryReader.h"
#include "filter/GridCells.h"
#include "platform/Services.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class BacktestChart;
class BacktestTableModel;
class QAbstractItemModel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class ReadOutLabel;

// Where the window keeps the file last read, beside the program's other settings files.
inline const QString kBacktestSettingsFileName = QStringLiteral("Backtest.cfg");

class BacktestWindow : public QWidget
{
    Q_OBJECT

public:
    // `cells` gives the grid's cells as they stand, `service` the service the grid's words are of.
    BacktestWindow(Services &services, std::function<GridCells()> cells, std::function<ServiceKind()> service,
                   QWidget *parent = nullptr);
    ~BacktestWindow() override;

    // Results follow every change of the grid's cells.
    void followGrid(QAbstractItemModel *cells);
    // The grid changed (or its service did): the results follow a few milliseconds later.
    void filterChanged();

    // Reads the file away from the window's thread; the results before stay until it is read.
    void load(const QString &path);
    void chooseFile();
    void cancelLoad();
    bool loading() const { return watcher_.isRunning(); }

    // How a file is read; tests hold the reading back or count it.
    std::function<std::optional<HistoryFile>(const QString &, const LoadCallbacks &)> reader =
        loadHistoryFile;

private:
    struct Loaded
    {
        std::shared_ptr<const HistoryFile> file;
        BacktestResult allLoans;
        QString error; // empty: read, or cancelled when there is no file either
    };
    struct Progress
    {
        std::atomic<qint64> done{0};
        std::atomic<qint64> total{0};
        std::atomic<bool> cancelled{false};
    };

    void buildControls();
    void nameControls();
    void layOut();
    void showProgress();
    void loaded();
    void rerun();
    void showFileLine();
    QString rememberedFile() const;
    void rememberFile(const QString &path);

    Services &services_;
    std::function<GridCells()> cells_;
    std::function<ServiceKind()> service_;
    QPointer<QAbstractItemModel> followed_;

    QString loadingPath_, loadedPath_;
    std::shared_ptr<Progress> progress_;
    QFutureWatcher<Loaded> watcher_;
    std::shared_ptr<const HistoryFile> file_;
    BacktestResult allLoans_;
    bool columnsSized_ = false;
    QString fileError_; // why the last file could not be read, or that its reading was cancelled

    QTimer *rerunTimer_ = nullptr;
    QTimer *progressTimer_ = nullptr;
    QLineEdit *path_ = nullptr;
    QPushButton *choose_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QProgressBar *bar_ = nullptr;
    ReadOutLabel *fileLine_ = nullptr;
    ReadOutLabel *notes_ = nullptr;
    ReadOutLabel *summary_ = nullptr;
    BacktestTableModel *model_ = nullptr;
    QTableView *table_ = nullptr;
    BacktestChart *chart_ = nullptr;
};
