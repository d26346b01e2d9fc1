// The history window: every note ordered from the order journal, by default those of the current
// account and service with a choice of the others, a date range, totals, charts of the dollars invested
// by grade and by month, and an export of the shown rows.
#pragma once

#include "HistoryTableModel.h"
#include "investing/PurchaseHistory.h"
#include "platform/Services.h"

#include <QFutureWatcher>
#include <QWidget>

class QChartView;
class QComboBox;
class QDateEdit;
class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryWindow(Services &services, QWidget *parent = nullptr);

    // Reads the journal again, away from the window's thread, and then shows the rows in the range.
    void reload();
    bool reading() const { return reading_; }
    void exportRows();

    QString journalPath() const;
    // Where the export's file dialog opens: the user's documents folder, or his home without one.
    static QString exportFolder();
    QList<HistoryRow> shownRows() const;          // in the table's current order
    std::optional<OrderOwner> shownOwner() const; // none: every account and service

private:
    struct JournalRead
    {
        bool exists = false;
        QList<HistoryRow> rows;
        QString problem; // the journal could not be read; the rows shown before stay
        CurrentOwner current;
    };
    static JournalRead readJournal(const Directories &dirs);
    static JournalRead readJournalTail(const Directories &dirs, qint64 bytes);
    void showRead(const JournalRead &read, const QString &note = {});
    void buildControls();
    void fillOwners();
    void chooseOwner(int index);
    void applyRange();
    void watchJournal();
    void updateCharts(const QList<HistoryRow> &rows);
    void fitMonthChart();
    void showMonthChart(int monthsPerBar);

    Services &services_;
    QList<HistoryRow> allRows_;
    CurrentOwner current_;
    QList<OrderOwner> owners_;              // the choice's entries before "All accounts and services"
    bool ownerTouched_ = false;             // the user chose; until then the current owner is shown
    std::optional<OrderOwner> ownerChosen_; // what he chose; none: all
    bool rangeTouched_ = false;
    bool reading_ = false;
    bool columnsSized_ = false;
    bool readAgain_ = false; // the journal changed while it was being read
    QFutureWatcher<JournalRead> *read_ = nullptr;
    QFutureWatcher<JournalRead> *preview_ = nullptr; // the newest orders, while a long journal is read
    bool wholeShown_ = false;
    HistorySeries byMonth_; // of the shown rows; the month chart groups it to fit its width
    int monthsPerBar_ = 0;  // as the month chart shows it now; 0: not drawn yet

    HistoryTableModel *model_ = nullptr;
    HistorySortProxy *proxy_ = nullptr;
    QTableView *table_ = nullptr;
    QComboBox *owner_ = nullptr;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    QPushButton *allDates_ = nullptr;
    QPushButton *export_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *totals_ = nullptr;
    QChartView *gradeChart_ = nullptr;
    QChartView *monthChart_ = nullptr;
    QFileSystemWatcher *watcher_ = nullptr;
    QTimer *reloadTimer_ = nullptr;
};
