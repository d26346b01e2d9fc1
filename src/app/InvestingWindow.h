// The investing window Form2: clock, four trigger times, investing check box and bought-loans log.
#pragma once

#include "MainWindowAccess.h"
#include "investing/InvestingControls.h"
#include "investing/InvestingScheduler.h"
#include "platform/Services.h"

#include <QWidget>
#include <array>
#include <memory>

class AnalogClock;
class QCheckBox;
class QLabel;
class ReadOutLabel;
class QLineEdit;
class Notifier;
class QPlainTextEdit;
class QSystemTrayIcon;
class SpinEdit;

class TForm2 : public QWidget, private InvestingControls
{
    Q_OBJECT

public:
    // Created hidden; the clock starts at once and reports whether the window is shown or not.
    TForm2(Services &services, ToolRunner &tools, MainWindowAccess &main, QWidget *parent = nullptr);
    ~TForm2() override;

    // What the main window's "Start Investing" calls: shows the window and runs its activation. Only
    // this is an activation; coming back from another application, from minimised or from a message
    // box is not.
    void showInvesting();

    void FormActivate();
    void CheckBox1Click(bool checked);
    void PLNClock1ChangeSec(int nHour, int nMin, int nSec, const QDate &date);

    const InvestingScheduler &scheduler() const { return scheduler_; }
    RunWatch &runWatch() { return scheduler_.runWatch(); }
    AnalogClock *clock() const { return PLNClock1; }

    // Where the notice after each real buy goes; a D-Bus notifier on the session bus until replaced.
    void setNotifier(std::unique_ptr<Notifier> notifier);
    QSystemTrayIcon *trayIcon() const { return tray_; }

    // The window's title as the desktop shows it for this caption: what a screen reader names it.
    static QString shownTitle(const QString &caption);

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose

private:
    void buildControls();
    void buildTimeFields();
    void nameForScreenReaders();
    void showNextTrigger(int nHour, int nMin, int nSec);
    void showTray(bool shown);
    SpinEdit *field(int n) const { return spinEdits_.at(n - 1); }

    // InvestingControls
    int fieldValue(int field) const override;
    bool setFieldValue(int field, int value) override;
    bool setReadout(Readout which, const QString &text) override;
    void appendTriggerLog(const QByteArray &line) override;
    void clearTriggerLog() override;
    void setScratchList(const QList<QByteArray> &lines) override;
    void setBoughtLoans(const QByteArray &text) override;
    void setBuyerStatus(const QString &text) override;
    bool investingChecked() const override;
    void uncheckInvesting() override;
    bool windowVisible() const override;
    void setWindowCaption(const QString &caption) override;
    void setFilterLabel(bool filterOk) override;
    QString mainCaption() const override;
    QByteArray mainFirstHeading() const override;
    QList<QByteArray> buyingFilterText() const override;

    Services &services_;
    MainWindowAccess &main_;

    QLabel *Label2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    AnalogClock *PLNClock1 = nullptr;
    std::array<SpinEdit *, kTimeFieldCount> spinEdits_{};
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label1 = nullptr;
    QPlainTextEdit *Memo3 = nullptr;
    ReadOutLabel *BuyerStatus = nullptr; // under the bought-loans log
    bool emptyFilterConfirmed_ = false;  // while the box is ticked again after the user said Yes

    InvestingScheduler scheduler_;

    std::unique_ptr<Notifier> notifier_; // made at the first notice, unless a test put one in place
    QSystemTrayIcon *tray_ = nullptr;
};
