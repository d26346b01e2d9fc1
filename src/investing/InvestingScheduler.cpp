// The investing rules, driven by the window's events and its controls.
#include "InvestingScheduler.h"

#include "filter/BuyingFilter.h"
#include "platform/AppError.h"
#include "platform/ErrorGuard.h"
#include "platform/TextFile.h"

InvestingScheduler::InvestingScheduler(const Directories &dirs, FileAttributes &attributes, ToolRunner &tools,
                                       UserDialogs &dialogs, InvestingControls &controls)
    : dirs_(dirs), attributes_(attributes), tools_(tools), dialogs_(dialogs), controls_(controls)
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
    buyerName_ = kRealBuyerName;
    if (controls_.investingChecked())
        tools_.RunCompanionTool(kRealBuyerName, false);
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
