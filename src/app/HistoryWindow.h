// The history window: every note ordered from the order journal, by default those of the current
// account and service with a choice of the others, a date range, totals, charts of the dollars invested
// by grade and by month, and an export of the shown rows.
#pragma once

#include "investing/PurchaseHistory.h"
#include "platform/Services.h"

#include <QAbstractTableModel>
#include <QFutureWatcher>
#include <QWidget>

class QChartView;
class QComboBox;
class QDateEdit;
class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

// Display text in DisplayRole; the value that sorts in Qt::UserRole.
class HistoryTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, LoanId, Grade, Rate, Purpose, Requested, Invested, Status, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<HistoryRow> rows);
    const QList<HistoryRow> &rows() const { return rows_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<HistoryRow> rows_;
};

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

    HistoryTableModel *model_ = nullptr;
    QSortFilterProxyModel *proxy_ = nullptr;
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
