// The investing window's rules: activation, saving the trigger times, the settle rule, the second
// report with its trigger comparisons, the buy step and the minute reload of the bought-loans log.
#pragma once

#include "InvestingControls.h"
#include "RunWatch.h"
#include "TriggerSchedule.h"
#include "account/ToolRunner.h"
#include "platform/Directories.h"
#include "platform/LockHolder.h"
#include "platform/Seams.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <array>
#include <optional>
#include <set>
#include <utility>

// The window settles at the sixth change of the second read-out it sees while visible.
constexpr int kSettleChanges = 5;

inline const QByteArray kRealBuyerName = QByteArrayLiteral("Myrealbuy.exe");
inline const QByteArray kNoBuyerName = QByteArrayLiteral("  "); // before the first buy step
inline const QString kBoughtLoansFileName = QStringLiteral("LoansBought.txt");

class InvestingScheduler
{
public:
    InvestingScheduler(const Directories &dirs, FileAttributes &attributes, ToolRunner &tools,
                       UserDialogs &dialogs, InvestingControls &controls);

    // Window events, each guarded: an error is shown and ends that event only.
    void activate(); // FormActivate
    // The clock's second report, with the local date it belongs to.
    void report(int hour, int minute, int second, const QDate &date);
    void timeFieldChanged(); // SpinEdit1Change .. SpinEdit12Change
    bool close();            // FormClose's save; false when it failed and the close is off

    // The handlers themselves; they throw AppError.
    void FormActivate();
    void FormChanged();
    void PLNClock1ChangeSec(int nHour, int nMin, int nSec, const QDate &date);
    void Edit1Change(); // settle rule
    void Edit2Change(); // minute reload; a failure to read is shown once while it lasts, without waiting
    void Memo2Change(); // buy step

    bool Settled() const { return settled_; }
    int SettleCount() const { return settleCount_; }
    const QByteArray &BuyerName() const { return buyerName_; }

    // The runs of the real buyer that the buy steps start, and the notice after each.
    RunWatch &runWatch() { return runWatch_; }

private:
    bool raiseChange(void (InvestingScheduler::*handler)());
    TriggerValues shownValues() const;
    bool firstFiring(int trigger, const QDate &date, int secondOfDay);
    std::optional<LockHolder> runningBuyer() const;
    void showBuyerStatus();
    void reportReloadFailure(const QString &text);
    // What the order journal tells of the run of that trigger, for when LoansBought.txt does not: empty
    // when it holds no order of it. Read once per trigger.
    QString journalAccount(const QDateTime &trigger);

    Directories dirs_;
    FileAttributes &attributes_;
    ToolRunner &tools_;
    UserDialogs &dialogs_;
    InvestingControls &controls_;

    int settleCount_ = 0;
    bool settled_ = false;
    QByteArray buyerName_ = kNoBuyerName;
    // The minute reload's failure last shown, until a reload finds the file readable or gone.
    QString reloadFailure_;

    // Per trigger, the local dates (Julian day) and times of day (seconds) it fired at, kept for the
    // report's date and the day before: a time of day shown twice (the hour repeated when daylight
    // time ends, a clock set back) buys once.
    using Firing = std::pair<qint64, int>;
    std::array<std::set<Firing>, kTriggerCount> fired_;

    // What the line under the bought-loans log says: the last trigger that found a buyer still
    // running, until a later one finds none; and when the LoansBought.txt shown was written.
    QDateTime reportTime_;                    // the second being reported
    std::optional<QDateTime> lastBuyTrigger_; // the last buy step that started the buyer
    QString skippedTrigger_;
    QString shownFile_;
    std::optional<std::pair<QDateTime, QString>> journalAccount_; // per trigger

    RunWatch runWatch_;
};
