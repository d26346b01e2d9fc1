// The history window: every note ordered from the order journal, by default those of the current
// account and service with a choice of the others, a date range, totals, charts of the dollars invested
// by grade and by month, and an export of the shown rows.
#pragma once

#include "HistoryTableModel.h"
#include "investing/JournalFollower.h"
#include "investing/PurchaseHistory.h"
#include "platform/Services.h"

#include <QWidget>

class InvestedChart;
class MonthChart;
class QComboBox;
class QDateEdit;
class QLabel;
class ReadOutLabel;
class QPushButton;
class QTableView;

class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryWindow(Services &services, QWidget *parent = nullptr);

    // Reads the journal again, away from the window's thread, and then shows the rows in the range.
    void reload();
    bool reading() const { return journal_->reading(); }
    void exportRows();

    // The size it opens at on a screen with this much room: as large as it needs, never larger.
    static QSize openingSize(const QSize &available);

private:
    // Where the export's file dialog opens: the user's documents folder, or his home without one.
    static QString exportFolder();
    QList<HistoryRow> shownRows() const;          // in the table's current order
    std::optional<OrderOwner> shownOwner() const; // none: every account and service

    void showRead(const JournalRead &read, const QString &note = {});
    void buildControls();
    void nameControls();
    void layOut();
    void fillOwners();
    void chooseOwner(int index);
    void applyRange();
    void showRows(const QList<HistoryRow> &rows);
    void showTotals(const QList<HistoryRow> &rows);
    void updateCharts(const QList<HistoryRow> &rows);

    Services &services_;
    QList<HistoryRow> allRows_;
    CurrentOwner current_;
    QList<OrderOwner> owners_;              // the choice's entries before "All accounts and services"
    bool ownerTouched_ = false;             // the user chose; until then the current owner is shown
    std::optional<OrderOwner> ownerChosen_; // what he chose; none: all
    bool rangeTouched_ = false;
    bool columnsSized_ = false;
    JournalFollower *journal_ = nullptr;

    HistoryTableModel *model_ = nullptr;
    HistorySortProxy *proxy_ = nullptr;
    QTableView *table_ = nullptr;
    QComboBox *owner_ = nullptr;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    QPushButton *allDates_ = nullptr;
    QPushButton *export_ = nullptr;
    ReadOutLabel *status_ = nullptr;
    ReadOutLabel *totals_ = nullptr;
    InvestedChart *gradeChart_ = nullptr;
    MonthChart *monthChart_ = nullptr;
};
