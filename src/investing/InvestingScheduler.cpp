// The investing rules, driven by the window's events and its controls.
#include "InvestingScheduler.h"

#include "RunNotices.h"

#include "account/AccountSettings.h"
#include "account/BuyerLocks.h"
#include "account/OrderJournal.h"
#include "filter/BuyingFilter.h"
#include "platform/AppError.h"
#include "platform/ErrorGuard.h"
#include "platform/TextFile.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// A time of the report's own day by its clock time alone.
QString clockText(const QDateTime &when, const QDate &today)
{
    return when.toString(when.date() == today ? QStringLiteral("HH:mm:ss")
                                              : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// What a trigger says when an earlier buyer still holds a lock; nothing when none does.
QString skippedTriggerText(const QDateTime &trigger, const std::optional<LockHolder> &holder)
{
    if (!holder)
        return {};
    const QString at = trigger.time().toString(QStringLiteral("HH:mm:ss"));
    if (!holder->started.isValid())
        return QStringLiteral("Trigger %1: the buyer (process %2) still runs, so this trigger bought nothing")
            .arg(at)
            .arg(holder->pid);
    return QStringLiteral("Trigger %1: the buyer started %2 (process %3) still runs, so this trigger bought "
                          "nothing")
        .arg(at, clockText(holder->started, trigger.date()))
        .arg(holder->pid);
}

} // namespace

InvestingScheduler::InvestingScheduler(const Directories &dirs, FileAttributes &attributes, ToolRunner &tools,
                                       UserDialogs &dialogs, InvestingControls &controls)
    : dirs_(dirs), attributes_(attributes), tools_(tools), dialogs_(dialogs), controls_(controls),
      runWatch_(dirs)
{
}

void InvestingScheduler::activate()
{
    guardHandler(dialogs_, [this] { FormActivate(); });
}

void InvestingScheduler::report(int hour, int minute, int second, const QDate &date)
{
    guardHandler(dialogs_, [&] { PLNClock1ChangeSec(hour, minute, second, date); });
}

void InvestingScheduler::timeFieldChanged()
{
    raiseChange(&InvestingScheduler::FormChanged);
}

bool InvestingScheduler::close()
{
    return guardHandler(dialogs_, [this] { FormChanged(); });
}

bool InvestingScheduler::raiseChange(void (InvestingScheduler::*handler)())
{
    return guardChangeEvent(dialogs_, [this, handler] { (this->*handler)(); });
}

TriggerValues InvestingScheduler::shownValues() const
{
    TriggerValues values{};
    for (int field = 1; field <= kTimeFieldCount; ++field)
        values[field - 1] = controls_.fieldValue(field);
    return values;
}

void InvestingScheduler::FormActivate()
{
    controls_.setWindowCaption(controls_.mainCaption());
    controls_.setScratchList({});
    controls_.clearTriggerLog(); // clearing is no append: no buy step

    if (triggerFileExists(dirs_)) {
        // All lines are held before the first field is set: the saves that the field changes run
        // rewrite the file, and must not alter the values still to be taken.
        const QList<QByteArray> lines = readTriggerFileLines(dirs_);
        for (int field = 1; field <= kTimeFieldCount; ++field) {
            if (controls_.setFieldValue(field, triggerFieldValue(field, lines.at(field - 1))))
                raiseChange(&InvestingScheduler::FormChanged);
        }
    }

    controls_.setFilterLabel(filterCheck(controls_.mainFirstHeading(), controls_.buyingFilterText()));
}

void InvestingScheduler::FormChanged()
{
    controls_.uncheckInvesting();
    if (!settled_)
        return;
    const QList<QByteArray> lines = triggerFileLines(shownValues());
    controls_.setScratchList(lines);
    writeTriggerFile(dirs_, lines);
}

void InvestingScheduler::Edit1Change()
{
    if (controls_.windowVisible() && !settled_)
        ++settleCount_;
    if (settleCount_ > kSettleChanges) {
        settled_ = true;
        settleCount_ = kSettleChanges + 1;
    }
}

bool InvestingScheduler::firstFiring(int trigger, const QDate &date, int secondOfDay)
{
    std::set<Firing> &fired = fired_.at(size_t(trigger - 1));
    const qint64 day = date.isValid() ? date.toJulianDay() : 0;
    // Older days can come back only with a clock set back by more than a day: a new setting.
    fired.erase(fired.begin(), fired.lower_bound(Firing(day - 1, 0)));
    return fired.emplace(day, secondOfDay).second;
}

void InvestingScheduler::PLNClock1ChangeSec(int nHour, int nMin, int nSec, const QDate &date)
{
    reportTime_ = QDateTime(date, QTime(nHour, nMin, nSec));
    if (controls_.setReadout(Readout::Second, QString::number(nSec)))
        raiseChange(&InvestingScheduler::Edit1Change);
    if (controls_.setReadout(Readout::Minute, QString::number(nMin)))
        raiseChange(&InvestingScheduler::Edit2Change);
    controls_.setReadout(Readout::Hour, QString::number(nHour));

    // Exact matches only, in trigger order; the fields are read afresh for every trigger because a
    // buy step may open a message box, inside which the user can change them. A time that the clock
    // skips (the hour lost when daylight time starts) is never reported and so never matches.
    const int secondOfDay = (nHour * 60 + nMin) * 60 + nSec;
    for (int trigger = 1; trigger <= kTriggerCount; ++trigger) {
        if (nHour == controls_.fieldValue(hourField(trigger)) &&
            nMin == controls_.fieldValue(minuteField(trigger)) &&
            nSec == controls_.fieldValue(secondField(trigger)) && firstFiring(trigger, date, secondOfDay)) {
            runWatch_.record("trigger", QStringLiteral("%1 at %2, investing %3")
                                            .arg(trigger)
                                            .arg(reportTime_.toString(QStringLiteral("HH:mm:ss")),
                                                 controls_.investingChecked() ? QStringLiteral("on")
                                                                              : QStringLiteral("off")));
            controls_.appendTriggerLog(QByteArray::number(trigger));
            raiseChange(&InvestingScheduler::Memo2Change);
        }
    }
}

void InvestingScheduler::Memo2Change()
{
    // The buyer reads Filter.txt as soon as it starts, so the file is complete before the start;
    // a failed write ends the step here and nothing is started.
    SaveFilterTextFile(dirs_, attributes_, controls_.buyingFilterText());
    controls_.setBoughtLoans({});
    shownFile_.clear();
    buyerName_ = kRealBuyerName;
    const bool investing = controls_.investingChecked();
    if (investing) {
        // Asked before the start, so the holder is an earlier buyer: the one started now finds the
        // lock held and ends at once, and nothing else would tell that this trigger bought nothing.
        lastBuyTrigger_ = reportTime_;
        skippedTrigger_ = skippedTriggerText(reportTime_, runningBuyer());
    }
    showBuyerStatus();
    if (!investing)
        return;
    const ToolStart start = tools_.RunCompanionTool(kRealBuyerName, false);
    if (start.started())
        runWatch_.buyerStarted(reportTime_, start.pid, start.child);
    if (start.failure) {
        // Nothing else would say that this trigger bought nothing: the buyer never ran to write its file.
        skippedTrigger_ = QStringLiteral("Trigger %1: %2 could not be started: %3")
                              .arg(reportTime_.time().toString(QStringLiteral("HH:mm:ss")),
                                   QString::fromLatin1(kRealBuyerName), *start.failure);
        runWatch_.record("buyer-failed", skippedTrigger_);
        showBuyerStatus();
    }
}

std::optional<LockHolder> InvestingScheduler::runningBuyer() const
{
    if (std::optional<LockHolder> holder = flockHolder(dirs_.programFile(kBuyerLockFile)))
        return holder;
    // The account's lock, named by config.txt as the buyer will read it. When it cannot be read the
    // buyer says why in LoansBought.txt.
    std::optional<QList<QByteArray>> settings;
    try {
        settings = loadAccountSettings(dirs_);
    } catch (const AppError &) {
        return std::nullopt;
    }
    const std::optional<QByteArray> account = settings ? lockAccountId(settings->value(1)) : std::nullopt;
    if (!account)
        return std::nullopt;
    return flockHolder(accountLockDirectory(LockPlaceInputs::ofProcess()) + accountLockFileName(*account));
}

void InvestingScheduler::showBuyerStatus()
{
    QStringList lines;
    if (!skippedTrigger_.isEmpty())
        lines << skippedTrigger_;
    if (!shownFile_.isEmpty())
        lines << shownFile_;
    controls_.setBuyerStatus(lines.join(QLatin1Char('\n')));
}

void InvestingScheduler::Edit2Change()
{
    if (!settled_)
        return;
    // The buyer writes LoansBought.txt while it runs; it is shown only once the buyer has ended.
    if (tools_.IsProgramRunning(buyerName_))
        return;
    const QString path = dirs_.programFile(kBoughtLoansFileName);
    if (!fileExists(path)) {
        reloadFailure_.clear();
        // A buyer that could not write its file may still have bought: the journal says what it did.
        if (lastBuyTrigger_) {
            const QString account = journalAccount(*lastBuyTrigger_);
            if (!account.isEmpty()) {
                shownFile_ = QStringLiteral("No LoansBought.txt after the trigger at %1")
                                 .arg(clockText(*lastBuyTrigger_, reportTime_.date())) +
                             account;
                showBuyerStatus();
            }
        }
        return;
    }
    QByteArray loaded;
    try {
        loaded = readWholeFile(path, FileErrors::Stream);
    } catch (const AppError &error) {
        reportReloadFailure(error.text());
        return;
    }
    reloadFailure_.clear();
    controls_.setBoughtLoans(paneText(loaded));
    runWatch_.boughtLoansShown(loaded);

    const QDateTime written = QFileInfo(path).lastModified();
    shownFile_ = QStringLiteral("LoansBought.txt of %1").arg(clockText(written, reportTime_.date()));
    // The buyer writes the file afresh on every run; one from before the trigger is an earlier run's.
    if (lastBuyTrigger_ && written < *lastBuyTrigger_)
        shownFile_ += QStringLiteral(" is older than the trigger at %1: that run left no result")
                          .arg(clockText(*lastBuyTrigger_, reportTime_.date())) +
                      journalAccount(*lastBuyTrigger_);
    showBuyerStatus();
}

QString InvestingScheduler::journalAccount(const QDateTime &trigger)
{
    if (journalAccount_ && journalAccount_->first == trigger)
        return journalAccount_->second;
    QString account;
    try {
        // Earlier runs' orders too: the run may have settled some of them.
        const QList<JournalEntry> journal = readRecentOrderJournal(dirs_.programFile(kOrderJournalFileName),
                                                                   trigger.addDays(-kOrderMemoryDays));
        if (std::any_of(journal.begin(), journal.end(),
                        [&](const JournalEntry &e) { return e.time >= trigger; })) {
            const RunNotice notice = runNotice(journal, trigger, {});
            account =
                notice.isEmpty()
                    ? QStringLiteral("; the order journal holds its orders, which bought nothing")
                    : QStringLiteral("; the order journal says: %1, %2").arg(notice.summary, notice.body);
        }
    } catch (const AppError &error) {
        account = QStringLiteral("; the order journal cannot be read: %1").arg(error.text());
    }
    journalAccount_ = std::pair{trigger, account};
    return account;
}

// The reload runs every minute, by day and by night, whether anyone looks or not: a failure that lasts
// is shown once, not once a minute, and its box does not hold up the second report that found it.
void InvestingScheduler::reportReloadFailure(const QString &text)
{
    if (text == reloadFailure_)
        return;
    reloadFailure_ = text;
    dialogs_.postError(withFullStop(text));
}
