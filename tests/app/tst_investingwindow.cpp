// The investing window offscreen: its controls, the investing check box, closing, a real buyer
// started by a trigger that the clock reports, and a trigger that finds a real buyer still running.
#include "FakeSeams.h"
#include "FocusShown.h"
#include "Palettes.h"
#include "ProcessState.h"
#include "RealBuyer.h"
#include "RenamedTools.h"
#include "account/ToolRunner.h"
#include "app/InvestingWindow.h"
#include "platform/Processes.h"
#include "platform/TextFile.h"
#include "platform/ui/AnalogClock.h"
#include "platform/ui/Contrast.h"
#include "platform/ui/SpinEdit.h"

#include "SpecialFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

namespace {

class FakeMainWindow : public MainWindowAccess
{
public:
    QString captionText = QStringLiteral("/home/u/good.flt");
    QList<QByteArray> text{"{", "\"addrState\":", "\"CA NY\",", "\"Term\":", "\"36\"", "}"};
    int shown = 0;
    QString caption() const override { return captionText; }
    QByteArray firstHeading() const override { return "addrState <>"; }
    QList<QByteArray> buyingFilterText() const override { return text; }
    void showMainWindow() override { ++shown; }
};

struct WindowRig : FakeSeams
{
    QTemporaryDir dir;
    RenamedTools tools_; // started and looked for under names of this test's own
    ProcessLauncher &launcher = tools_;
    ProcessList &processes = tools_;
    Services services = servicesWith(sameFolder(dir), launcher, processes);
    ToolRunner tools{services.dirs, launcher, processes, sleeper, dialogs};
    FakeMainWindow main;
    TForm2 form{services, tools, main};

    template <typename T> T *control(const char *name) const
    {
        T *found = form.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QString text(const char *name) const { return control<QLineEdit>(name)->text(); }
    QString paneText(const char *name) const { return control<QPlainTextEdit>(name)->toPlainText(); }
    SpinEdit *spin(int n) const { return control<SpinEdit>(qPrintable(QStringLiteral("SpinEdit%1").arg(n))); }

    // The clock reports the second that the wall clock shows now.
    void reportAt(const QTime &time)
    {
        clock.current.setTime(time);
        form.clock()->tick();
    }
    void settle()
    {
        for (int i = 1; i <= kSettleChanges + 1; ++i)
            reportAt(QTime(9, 0, i));
    }
};

QColor textColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// The signal colour as the control shows it on its own background: itself where it reads, else a shade.
QColor signalOn(const QWidget *widget, const QColor &signal)
{
    return readableShadeOf(signal, widget->palette().color(widget->backgroundRole()));
}

const QByteArray kBuyerKey = "WindowTestKey00000000000000000";

// Live processes running the executable at path; the buyers the window starts are no children of ours.
int runningCopies(const QString &path)
{
    int copies = 0;
    const QString target = QFileInfo(path).canonicalFilePath();
    DIR *proc = ::opendir("/proc");
    while (const dirent *entry = proc ? ::readdir(proc) : nullptr) {
        bool isPid = false;
        const qint64 pid = QByteArray(entry->d_name).toLongLong(&isPid);
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == target &&
            processState(pid) != 'Z')
            ++copies;
    }
    if (proc)
        ::closedir(proc);
    return copies;
}

} // namespace

class TestInvestingWindow : public QObject
{
    Q_OBJECT

private slots:
    void controlsAsDesigned()
    {
        WindowRig rig;
        QCOMPARE(rig.form.objectName(), QStringLiteral("Form2"));
        QVERIFY(!rig.form.isVisible());
        QCOMPARE(rig.form.windowTitle(), QStringLiteral("Investing"));
        // No stand-in text where nothing is known yet: no filter checked, no second of the clock.
        QCOMPARE(rig.control<QLabel>("Label2")->text(), QString());
        QVERIFY(rig.control<QLabel>("Label2")->isHidden());
        QCOMPARE(rig.control<QLabel>("Label4")->text(),
                 QStringLiteral("Hour           Min                Sec"));
        QCOMPARE(rig.control<QLabel>("Label5")->text(), QStringLiteral("24 Hour buy trigger times."));
        QCOMPARE(rig.control<QLabel>("Label1")->text(), QStringLiteral("Your time zone"));
        auto *box = rig.control<QCheckBox>("CheckBox1");
        QCOMPARE(box->text(), QStringLiteral("Start Investing"));
        QCOMPARE(box->toolTip(),
                 QStringLiteral("Once all 4 times are set check this box to start investing"));
        QCOMPARE(textColor(box), signalOn(box, QColor(255, 0, 0)));
        QVERIFY(!box->isChecked());
        for (const char *readout : {"Edit3", "Edit2", "Edit1"})
            QCOMPARE(rig.text(readout), QString());
        QCOMPARE(rig.paneText("Memo2"), QStringLiteral("Memo2"));
        QCOMPARE(rig.paneText("Memo1"), QStringLiteral("Memo1"));
        QCOMPARE(rig.paneText("Memo3"), QString());
        QVERIFY(rig.control<QPlainTextEdit>("Memo2")->isHidden());
        QVERIFY(rig.control<QPlainTextEdit>("Memo1")->isHidden());
        QVERIFY(!rig.control<QPlainTextEdit>("Memo3")->isHidden());
        QCOMPARE(rig.form.clock()->color(), QColor(0x80, 0x80, 0x80));
        for (int n = 1; n <= kTimeFieldCount; ++n) {
            const bool hour = (n - 1) % 3 == 0;
            QCOMPARE(rig.spin(n)->minValue(), hour ? 1 : 0);
            QCOMPARE(rig.spin(n)->maxValue(), hour ? 23 : 59);
            QCOMPARE(rig.spin(n)->text(), QStringLiteral("1"));
        }
    }

    // Tab and Shift+Tab go round the controls in their order, through the bought-loans log and out of
    // it again, and never type into it.
    void tabNeverTypesIntoTheLog_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("visited");
        QStringList forward{"Edit3", "Edit2", "Edit1"};
        for (int n = 1; n <= kTimeFieldCount; ++n)
            forward << QStringLiteral("SpinEdit%1").arg(n);
        forward << "Memo3"
                << "CheckBox1";
        QStringList backward(forward.crbegin() + 1, forward.crend());
        backward << "CheckBox1";
        QTest::addRow("Tab") << int(Qt::Key_Tab) << forward;
        QTest::addRow("Shift+Tab") << int(Qt::Key_Backtab) << backward;
    }

    void tabNeverTypesIntoTheLog()
    {
        QFETCH(int, key);
        QFETCH(QStringList, visited);
        WindowRig rig;
        rig.form.show();
        QApplication::setActiveWindow(&rig.form);
        QVERIFY(QTest::qWaitForWindowActive(&rig.form));
        auto *log = rig.control<QPlainTextEdit>("Memo3");
        const QString bought = QStringLiteral("Bought 2 notes\n101 25.00\n102 25.00");
        log->setPlainText(bought);
        rig.control<QCheckBox>("CheckBox1")->setFocus();

        QStringList seen;
        for (int i = 0; i < 2 * visited.size() && (seen.isEmpty() || seen.last() != "CheckBox1"); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QWidget *at = QApplication::focusWidget();
            while (at && (at->objectName().isEmpty() || at->objectName().startsWith(QLatin1String("qt_"))))
                at = at->parentWidget();
            seen << (at ? at->objectName() : QStringLiteral("(none)"));
        }
        QCOMPARE(seen, visited);
        QCOMPARE(log->toPlainText(), bought);
    }

    // The panes and read-outs the focus can rest on show it around their whole edge.
    void focusShownOnPanes_data()
    {
        QTest::addColumn<QString>("control");
        for (const char *name : {"Edit3", "Edit2", "Edit1", "Memo3"})
            QTest::addRow("%s", name) << name;
    }

    void focusShownOnPanes()
    {
        QFETCH(QString, control);
        WindowRig rig;
        rig.form.show();
        QApplication::setActiveWindow(&rig.form);
        QVERIFY(QTest::qWaitForWindowActive(&rig.form));
        auto *pane = rig.control<QWidget>(qPrintable(control));
        const double changed = edgeChangedByFocus(pane, rig.control<QCheckBox>("CheckBox1"));
        QVERIFY2(changed > 0.6, qPrintable(QString::number(changed)));
    }

    // A screen reader names the window as its title reads: the caption, or while that is empty the
    // program's name, which the desktop shows in its place.
    void nameFollowsTheTitle_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addRow("a filter file") << "/home/u/good.flt";
        QTest::addRow("no filter file") << "";
    }

    void nameFollowsTheTitle()
    {
        QFETCH(QString, caption);
        WindowRig rig;
        QCOMPARE(rig.form.accessibleName(), rig.form.windowTitle());
        rig.main.captionText = caption;
        rig.form.showInvesting();
        QCOMPARE(rig.form.windowTitle(), caption);
        QCOMPARE(rig.form.accessibleName(),
                 caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption);
    }

    void checkBoxShowsTheInvestingState()
    {
        WindowRig rig;
        rig.form.showInvesting();
        auto *box = rig.control<QCheckBox>("CheckBox1");
        box->click();
        QCOMPARE(box->text(), QStringLiteral("Investing"));
        QCOMPARE(textColor(box), signalOn(box, QColor(0, 0x80, 0)));
        QCOMPARE(rig.form.clock()->color(), QColor(0, 0x80, 0));
        // Any change of a time field switches investing off.
        QTest::keyClick(rig.spin(5)->editor(), Qt::Key_Up);
        QVERIFY(!box->isChecked());
        QCOMPARE(box->text(), QStringLiteral("Start Investing"));
        QCOMPARE(textColor(box), signalOn(box, QColor(255, 0, 0)));
        QCOMPARE(rig.form.clock()->color(), QColor(255, 0, 0));
    }

    // The red and green texts read on a light and on a dark desktop (4.5:1, measured on the pixels drawn),
    // red and green still, including when the desktop's palette changes with the window open.
    void signalTextsReadOnEveryPalette_data()
    {
        QTest::addColumn<QPalette>("palette");
        addPaletteRows();
    }

    void signalTextsReadOnEveryPalette()
    {
        QFETCH(QPalette, palette);
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        WindowRig rig;
        writeFileAtomic(rig.services.dirs.programFile("LC_Config.cfg"),
                        "9\r\n30\r\n0\r\n13\r\n5\r\n59\r\n1\r\n1\r\n1\r\n23\r\n59\r\n59\r\n",
                        FileErrors::Stream);
        rig.form.showInvesting();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.form));
        QApplication::setPalette(palette);
        QCoreApplication::processEvents(); // the change reaches the widgets as posted events
        const QColor background = palette.color(QPalette::Window);
        QCOMPARE(rig.form.palette().color(QPalette::Window), background);
        auto *box = rig.control<QCheckBox>("CheckBox1");
        auto *filter = rig.control<QLabel>("Label2");
        const auto ink = [&](QWidget *control) {
            QRect text = control->rect();
            if (auto *check = qobject_cast<QCheckBox *>(control)) {
                QStyleOptionButton option;
                option.initFrom(check);
                option.text = check->text();
                text = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
            }
            return strongestInk(control->grab(text).toImage(), background);
        };
        const auto reads = [&](QWidget *control, const QColor &signal) {
            const QColor drawn = ink(control);
            const QString what = QStringLiteral("%1: %2 on %3, %4")
                                     .arg(control->objectName(), drawn.name(), background.name())
                                     .arg(contrastRatio(drawn, background));
            return contrastRatio(drawn, background) >= kReadableContrast && keepsItsHue(drawn, signal)
                       ? QString()
                       : what;
        };
        QCOMPARE(reads(box, Qt::red), QString());
        QCOMPARE(reads(filter, QColor(0, 0x80, 0)), QString());
        box->click();
        QVERIFY(box->isChecked());
        QCOMPARE(reads(box, QColor(0, 0x80, 0)), QString());
    }

    void activationReadsTheFileAndShowsTheFilter()
    {
        WindowRig rig;
        writeFileAtomic(rig.services.dirs.programFile("LC_Config.cfg"),
                        "9\r\n30\r\n0\r\n13\r\n5\r\n59\r\n1\r\n1\r\n1\r\n23\r\n59\r\n59\r\n",
                        FileErrors::Stream);
        rig.form.showInvesting();
        QCOMPARE(rig.form.windowTitle(), rig.main.captionText);
        QCOMPARE(rig.paneText("Memo2"), QString());
        QCOMPARE(rig.spin(1)->value(), 9);
        QCOMPARE(rig.spin(12)->value(), 59);
        QCOMPARE(rig.control<QLabel>("Label2")->text(), QStringLiteral("Filter OK"));
        QVERIFY(!rig.control<QLabel>("Label2")->isHidden());
        QCOMPARE(textColor(rig.control<QLabel>("Label2")),
                 signalOn(rig.control<QLabel>("Label2"), QColor(0, 0x80, 0)));
    }

    void settlesWhileMinimisedAndCloses()
    {
        WindowRig rig;
        rig.form.showInvesting();
        rig.form.showMinimized();
        rig.settle();
        QVERIFY(rig.form.scheduler().Settled());

        QVERIFY(QDir(rig.dir.path()).mkdir("LC_Config.cfg"));
        QVERIFY(!rig.form.close());
        QVERIFY(rig.form.isVisible());
        QCOMPARE(rig.main.shown, 0);
        QCOMPARE(rig.dialogs.errors.size(), 1);

        QVERIFY(QDir(rig.dir.path()).rmdir("LC_Config.cfg"));
        QVERIFY(rig.form.close());
        QVERIFY(!rig.form.isVisible());
        QCOMPARE(rig.main.shown, 1);
        QVERIFY(fileExists(rig.services.dirs.programFile("LC_Config.cfg")));
    }

    void triggerStartsTheRealBuyer()
    {
        WindowRig rig;
        const QString buyer = RenamedTools::place(rig.dir.path(), QStringLiteral("Myrealbuy.exe"));
        // Records its arguments and the Filter.txt it found, then marks that it is done.
        writeFileAtomic(buyer,
                        "#!/bin/sh\n"
                        "dir=$(dirname \"$0\")\n"
                        "echo \"$@\" > \"$dir/args.txt\"\n"
                        "cp \"$dir/Filter.txt\" \"$dir/filter-copy.txt\"\n"
                        "touch \"$dir/done\"\n",
                        FileErrors::Stream);
        QVERIFY(QFile::setPermissions(buyer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        rig.form.showInvesting();
        rig.spin(1)->setValue(9);
        rig.spin(2)->setValue(0);
        rig.spin(3)->setValue(20);
        rig.control<QCheckBox>("CheckBox1")->click();
        rig.reportAt(QTime(9, 0, 19));
        QVERIFY(!fileExists(rig.services.dirs.programFile("Filter.txt")));

        rig.reportAt(QTime(9, 0, 20));

        QCOMPARE(rig.text("Edit1"), QStringLiteral("20"));
        QCOMPARE(rig.text("Edit2"), QStringLiteral("0"));
        QCOMPARE(rig.text("Edit3"), QStringLiteral("9"));
        QCOMPARE(rig.paneText("Memo2"), QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(fileExists(rig.services.dirs.programFile("done")), 10000);
        QCOMPARE(readWholeFile(rig.services.dirs.programFile("args.txt"), FileErrors::Stream),
                 QByteArray("param1 param2\n"));
        QCOMPARE(readWholeFile(rig.services.dirs.programFile("filter-copy.txt"), FileErrors::Stream),
                 joinCrLf(rig.main.text));
        QVERIFY(rig.dialogs.errors.isEmpty());

        // Coming back from minimised or from another window is no activation: the trigger log stays.
        rig.form.showMinimized();
        rig.form.showNormal();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&rig.form, &activate);
        QCOMPARE(rig.paneText("Memo2"), QStringLiteral("1"));
    }

    void triggerFindsABuyerStillRunning_data()
    {
        QTest::addColumn<bool>("otherFolder"); // the held buyer's folder: this one, or another on the account
        QTest::addRow("this folder's buyer") << false;
        QTest::addRow("another folder's buyer on the same account") << true;
    }

    void triggerFindsABuyerStillRunning()
    {
        QFETCH(bool, otherFolder);
        if (qEnvironmentVariableIsEmpty("QUORVANE_BIN_DIR"))
            QSKIP("needs the built buyer and marketplace (QUORVANE_BIN_DIR)");

        WindowRig rig;
        QTemporaryDir elsewhere;
        QProcess market;
        const quint16 port = startMarket(market, elsewhere.filePath("market.db"), kBuyerKey);
        QVERIFY(port != 0);
        const QString buyer = installBuyer(rig.dir.path(), port, kBuyerKey, true);
        QVERIFY(!buyer.isEmpty());
        const QString heldDir = otherFolder ? elsewhere.path() : rig.dir.path();
        const QString heldBuyer = otherFolder ? installBuyer(heldDir, port, kBuyerKey, true) : buyer;
        QVERIFY(!heldBuyer.isEmpty());

        // An earlier buyer, stopped by itself before it orders: it holds its folder's and its account's
        // locks until it ends.
        QProcess held;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVANE_BUYER_HOLD"), QStringLiteral("before-intent"));
        held.setProcessEnvironment(environment);
        held.setWorkingDirectory(heldDir);
        // The boot time that /proc counts from is given in whole seconds.
        const QTime startedBefore = QTime::currentTime().addMSecs(-2000);
        held.start(heldBuyer, {"param1", "param2"});
        QVERIFY(held.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(processState(held.processId()), 'T', 30000);
        const QTime startedAfter = QTime::currentTime().addMSecs(2000);

        rig.clock.current = QDateTime(QDate::currentDate(), QTime(9, 0, 0));
        rig.form.showInvesting();
        rig.spin(1)->setValue(14);
        rig.spin(2)->setValue(0);
        rig.spin(3)->setValue(0);
        rig.spin(4)->setValue(14);
        rig.spin(5)->setValue(5);
        rig.spin(6)->setValue(0);
        rig.control<QCheckBox>("CheckBox1")->click();
        auto *status = rig.control<QLabel>("BuyerStatus");
        QCOMPARE(status->accessibleName(), QStringLiteral("Buyer status"));
        QCOMPARE(status->text(), QString());

        // The held buyer marked its start in its own folder's LoansBought.txt; the one the trigger starts
        // must leave that file as it is.
        const QString loansBought = rig.services.dirs.programFile("LoansBought.txt");
        const auto shown = [&loansBought] {
            return fileExists(loansBought) ? readWholeFile(loansBought, FileErrors::Stream)
                                           : QByteArray("<none>");
        };
        const QByteArray before = shown();
        QVERIFY2(otherFolder ? before == "<none>" : before.startsWith("run started "), before);
        rig.reportAt(QTime(14, 0, 0));
        const QRegularExpression skipped(
            QStringLiteral("^Trigger 14:00:00: the buyer started (\\d\\d:\\d\\d:\\d\\d) "
                           "\\(process %1\\) still runs, so this trigger "
                           "bought nothing$")
                .arg(held.processId()));
        const QRegularExpressionMatch line = skipped.match(status->text());
        QVERIFY2(line.hasMatch(), qPrintable(status->text()));
        const QTime started = QTime::fromString(line.captured(1), QStringLiteral("HH:mm:ss"));
        QVERIFY2(started >= startedBefore.addMSecs(-startedBefore.msec()) && started <= startedAfter,
                 qPrintable(line.captured(1)));
        // The log itself is only cleared, as at every trigger.
        QCOMPARE(rig.paneText("Memo3"), QString());

        // The buyer this trigger started found a lock held and ended; the held one still stands.
        QTRY_COMPARE_WITH_TIMEOUT(runningCopies(buyer), otherFolder ? 0 : 1, 10000);
        QCOMPARE(shown(), before);
        ::kill(pid_t(held.processId()), SIGKILL);
        QVERIFY(held.waitForFinished(10000));

        // The next trigger's buyer runs: the line goes, and that buyer orders.
        rig.reportAt(QTime(14, 5, 0));
        QCOMPARE(status->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(fileExists(rig.services.dirs.programFile("LoansBought.txt")), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(runningCopies(buyer), 0, 30000);
        const QByteArray bought =
            readWholeFile(rig.services.dirs.programFile("LoansBought.txt"), FileErrors::Stream);
        QVERIFY2(bought.startsWith("Real buy ") && bought.contains("The service's answer, order "), bought);
        QVERIFY(rig.dialogs.errors.isEmpty());
        market.terminate();
        QVERIFY(market.waitForFinished(10000));
    }

    // LoansBought.txt that cannot be read (a FIFO) over several minutes of the clock: one box, shown
    // without waiting for it to be closed, not one a minute. A different failure is shown again, and so is
    // the first one once a readable file came in between.
    void unreadableBoughtLoansIsShownOnce()
    {
        WindowRig rig;
        const QString loans = rig.services.dirs.programFile("LoansBought.txt");
        const QString cannotOpen = QStringLiteral("Cannot open file %1.").arg(loans);
        const QString tooLarge =
            QStringLiteral("File %1 is too large: more than %2 bytes.").arg(loans).arg(kSmallFileMaxBytes);
        rig.form.showInvesting();
        rig.settle();
        QVERIFY(makeSpecialFile(SpecialFile::Fifo, loans));
        int minute = 0;
        auto minutesPass = [&](int count) {
            for (int end = minute + count; minute < end;) {
                ++minute;
                for (int second = 0; second < 60; second += 15)
                    rig.reportAt(QTime(9, minute, second));
            }
        };

        minutesPass(5);
        QCOMPARE(rig.dialogs.postedErrors, QStringList(cannotOpen));
        QVERIFY(rig.dialogs.errors.isEmpty());
        QCOMPARE(rig.text("Edit2"), QString::number(minute)); // the clock went on

        QVERIFY(QFile::remove(loans));
        QVERIFY(makeSparseFile(loans, kSmallFileMaxBytes + 1));
        minutesPass(3);
        QCOMPARE(rig.dialogs.postedErrors, QStringList({cannotOpen, tooLarge}));

        QVERIFY(QFile::remove(loans));
        writeFileAtomic(loans, "LOAN 7\r\n", FileErrors::Stream);
        minutesPass(1);
        QCOMPARE(rig.paneText("Memo3"), QStringLiteral("LOAN 7"));
        QVERIFY(QFile::remove(loans));
        QVERIFY(makeSpecialFile(SpecialFile::Fifo, loans));
        minutesPass(3);
        QCOMPARE(rig.dialogs.postedErrors, QStringList({cannotOpen, tooLarge, cannotOpen}));
        QCOMPARE(rig.paneText("Memo3"), QStringLiteral("LOAN 7")); // the log keeps what it showed
        QVERIFY(rig.dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(TestInvestingWindow)
#include "tst_investingwindow.moc"
