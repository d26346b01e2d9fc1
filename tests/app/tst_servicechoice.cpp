// The service chosen in the program: the Service dialog writes Companion.cfg, keeping its other lines,
// and the window follows at once (the service line, the settings' captions and fields, the indicators,
// Prosper's menu); the result panes show a line too long for them whole in a tooltip.
#include "FakeRig.h"
#include "MainControls.h"
#include "TestFiles.h"
#include "account/CompanionTools.h"
#include "account/ServiceSettings.h"
#include "app/MainWindow.h"
#include "app/PaneLineTips.h"
#include "app/ServiceDialog.h"
#include "filter/CriteriaColumns.h"
#include "platform/AppError.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QRadioButton>
#include <QTextBlock>
#include <QtTest>

namespace {

// "-": no such file.
const QByteArray kNone = "-";

QByteArray companionBytes(const FakeRig &rig)
{
    const QString path = rig.dirs.programFile(kCompanionSettingsFile);
    // A missing file yields kNone, so it never compares equal to an empty file.
    return QFileInfo::exists(path) ? fileText(path) : kNone;
}

// Answers the dialog with a choice, or cancels it.
std::function<void(ServiceDialog &)> answer(std::optional<ServiceKind> choice)
{
    return [choice](ServiceDialog &dialog) {
        if (!choice) {
            dialog.reject();
            return;
        }
        (*choice == ServiceKind::Prosper ? dialog.prosperButton : dialog.lendingClubButton)->setChecked(true);
        dialog.accept();
    };
}

// A tool that leaves the given result each time it is started.
void toolLeaving(FakeRig &rig, const CompanionTool &tool, const QByteArray &result)
{
    // A file named after the tool is put in the program folder. onStart then writes the tool's
    // result file at each start the launcher records.
    QVERIFY(writeFile(rig.dirs.programFile(QString::fromLatin1(tool.name)), "#!/bin/sh\n"));
    // rig and tool are captured by reference, so both must outlive the launcher's use. The result
    // is copied into the lambda.
    rig.launcher.onStart = [&rig, &tool, result](const RecordingLauncher::Start &) {
        // The old result file is removed first, so each start leaves a newly written file.
        QFile::remove(tool.resultPath(rig.dirs)); // a new file each run, as a tool writes it afresh
        QVERIFY(writeFile(tool.resultPath(rig.dirs), result));
    };
}

QStringList captions(const MainControls &ui)
{
    QStringList shown;
    // Six captions in a fixed order. windowFollowsTheChoice expects the last two, at indexes 4 and
    // 5, to stay the same under either service.
    for (const char *name : {"Label1", "Label5", "Label6", "Label7", "Label8", "Label21"})
        shown << ui.find<QLabel>(name)->text();
    return shown;
}

} // namespace

class TestServiceChoice : public QObject
{
    Q_OBJECT

private slots:
    void choiceWritesCompanionCfg_data()
    {
        QTest::addColumn<QByteArray>("before");
        // The value is cast straight to ServiceKind, so the column's numbering must match the
        // enum's.
        QTest::addColumn<int>("choice"); // 0 Lending Club, 1 Prosper, -1 cancelled
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("error"); // part of the error box's text; empty: none

        // A file made from nothing gets CRLF line ends.
        QTest::addRow("no file, Prosper") << kNone << 1 << QByteArray("service=prosper\r\n") << QString();
        QTest::addRow("no file, Lending Club: nothing written") << kNone << 0 << kNone << QString();
        QTest::addRow("cancelled: nothing written") << kNone << -1 << kNone << QString();
        // The new service line goes first and takes the file's own LF line end.
        QTest::addRow("local market, Prosper: the line first, the rest as it was")
            << QByteArray("base=http://127.0.0.1:8080\n") << 1
            << QByteArray("service=prosper\nbase=http://127.0.0.1:8080\n") << QString();
        QTest::addRow("back to Lending Club: the service line goes")
            << QByteArray("service=prosper\r\nbase=http://127.0.0.1:8080\r\nrequests_per_second=2\r\n") << 0
            << QByteArray("base=http://127.0.0.1:8080\r\nrequests_per_second=2\r\n") << QString();
        // When only the service line and a blank line remain, the whole file is removed rather
        // than left empty.
        QTest::addRow("Prosper alone back to Lending Club: the file goes")
            << QByteArray("service=prosper\r\n\r\n") << 0 << kNone << QString();
        // A bare CR, mixed line ends and blanks in other lines all survive. The blank-padded
        // service line is still recognised and rewritten in its place, with its CRLF kept.
        QTest::addRow("every other byte kept, the line set where it was")
            << QByteArray("base=http://localhost:9\rlisting_wait=5\ncredentials_folder=/x y \r\n service= "
                          "lendingclub \r\norder_wait=3")
            << 1
            << QByteArray("base=http://localhost:9\rlisting_wait=5\ncredentials_folder=/x y "
                          "\r\nservice=prosper\r\norder_wait=3")
            << QString();
        // The added line gets CRLF, while the old last line stays without an end.
        QTest::addRow("a last line without its end stays so")
            << QByteArray("base=http://127.0.0.1:1") << 1
            << QByteArray("service=prosper\r\nbase=http://127.0.0.1:1") << QString();
        // Both service lines go, not only the first.
        QTest::addRow("every service line goes for Lending Club")
            << QByteArray("service=prosper\nbase=http://127.0.0.1:1\nservice=prosper\n") << 0
            << QByteArray("base=http://127.0.0.1:1\n") << QString();
        QTest::addRow("mistyped service replaced")
            << QByteArray("service=zopa\nbase=http://127.0.0.1:1\n") << 1
            << QByteArray("service=prosper\nbase=http://127.0.0.1:1\n") << QString();
        // An error row: the file is left unchanged, and exactly one error box names the reason.
        QTest::addRow("Lending Club without an address among other lines: kept, told why")
            << QByteArray("service=prosper\nrequests_per_second=2\n") << 0
            << QByteArray("service=prosper\nrequests_per_second=2\n")
            << "holds no base=<address> line; remove the file to use the real service. Companion.cfg was "
               "left as it is";
        QTest::addRow("Prosper at plain http elsewhere: kept, told why")
            << QByteArray("base=http://example.com\n") << 1 << QByteArray("base=http://example.com\n")
            << "would send the API key unencrypted";
    }
    void choiceWritesCompanionCfg()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, choice);
        QFETCH(QByteArray, after);
        QFETCH(QString, error);

        FakeRig rig;
        const QString path = rig.dirs.programFile(kCompanionSettingsFile);
        if (before != kNone)
            QVERIFY(writeFile(path, before));
        TDemoForm form(rig.services, rig.runner);
        const MainControls ui(form);
        // A negative choice means cancel; 0 and 1 become the ServiceKind the column names.
        form.runServiceDialog = answer(choice < 0 ? std::nullopt : std::optional(ServiceKind(choice)));
        ui.find<QAction>("Service1")->trigger();

        QCOMPARE(companionBytes(rig), after);
        if (error.isEmpty()) {
            QCOMPARE(rig.dialogs.errors, QStringList());
        } else {
            QCOMPARE(rig.dialogs.errors.size(), 1);
            QVERIFY2(rig.dialogs.errors.first().contains(error), qPrintable(rig.dialogs.errors.first()));
        }
        // The mask covers the group and other bits of QFileDevice::Permissions, so a written file
        // must carry none of them. Unchanged files are not checked.
        if (after != kNone && after != before)
            QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions()); // owner only
        // The window shows what the tools will read.
        try {
            // companionService throws AppError for an unusable file. The catch then expects the
            // label to show that error and no Prosper menu.
            const CompanionService now = companionService(rig.dirs);
            QVERIFY2(
                ui.ServiceLabel->text().startsWith(QStringLiteral("Service: ") + serviceKindTitle(now.kind)),
                qPrintable(ui.ServiceLabel->text()));
            QCOMPARE(form.findChild<QMenu *>("Prosper1") != nullptr, now.kind == ServiceKind::Prosper);
        } catch (const AppError &unusable) {
            QCOMPARE(ui.ServiceLabel->text(), QStringLiteral("Service: ") + unusable.text());
            QVERIFY(!form.findChild<QMenu *>("Prosper1"));
        }
    }

    // The dialog starts on the service in use and names its address.
    void dialogStartsOnTheServiceInUse_data()
    {
        QTest::addColumn<QByteArray>("companion");
        QTest::addColumn<bool>("prosper");
        QTest::addRow("none") << kNone << false;
        QTest::addRow("prosper") << QByteArray("service=prosper\n") << true;
    }
    void dialogStartsOnTheServiceInUse()
    {
        QFETCH(QByteArray, companion);
        QFETCH(bool, prosper);
        FakeRig rig;
        if (companion != kNone)
            QVERIFY(writeFile(rig.dirs.programFile(kCompanionSettingsFile), companion));
        TDemoForm form(rig.services, rig.runner);
        const MainControls ui(form);
        bool asked = false;
        // The hook only inspects the dialog's starting state and rejects it, so nothing is
        // written.
        form.runServiceDialog = [&](ServiceDialog &dialog) {
            asked = true;
            QCOMPARE(dialog.prosperButton->isChecked(), prosper);
            QCOMPARE(dialog.lendingClubButton->isChecked(), !prosper);
            // The dialog names the same address the window's service line shows.
            QCOMPARE(dialog.whereLabel->text(), ui.ServiceLabel->text());
            dialog.reject();
        };
        ui.find<QAction>("Service1")->trigger();
        QVERIFY(asked);
        // Service1 sits at index 3 in the File menu.
        QCOMPARE(form.menuBar()->findChild<QMenu *>("File1")->actions().indexOf(ui.find<QAction>("Service1")),
                 3);
    }

    // Lending Club, then Prosper, then Lending Club again: the window follows each choice at once, and the
    // checks judge for the service in use.
    void windowFollowsTheChoice()
    {
        FakeRig rig;
        TDemoForm form(rig.services, rig.runner);
        const MainControls ui(form);
        // The captions with no Companion.cfg, kept to prove the switch back restores them exactly.
        const QStringList lendingClub = captions(ui);
        const QString keyHint = ui.Edit1->toolTip();
        // With Lending Club, this summary result ticks both the key and the account indicator.
        toolLeaving(rig, kSummaryTool, "availableCash: 5000\r\n");
        ui.Summary2->trigger();
        QCOMPARE(ui.CheckBox1->state(), StatusIndicator::State::Ok);
        QCOMPARE(ui.CheckBox2->state(), StatusIndicator::State::Ok);

        form.runServiceDialog = answer(ServiceKind::Prosper);
        ui.find<QAction>("Service1")->trigger();
        QCOMPARE(ui.ServiceLabel->text(), QStringLiteral("Service: Prosper, https://api.prosper.com"));
        // The criteria grid's fifth column changes to Prosper's items as soon as Prosper is
        // chosen.
        QCOMPARE(ui.xg->columns().at(4).items.at(1), QByteArray("AA"));
        QVERIFY(form.findChild<QMenu *>("Prosper1"));
        QCOMPARE(form.menuBar()->actions().last(), form.findChild<QMenu *>("Prosper1")->menuAction());
        QCOMPARE(captions(ui),
                 (QStringList{"API key: not used with Prosper",
                              "Account number: only shown; the sign-in names the account",
                              "API version: not used with Prosper", "Portfolio number: not used with Prosper",
                              lendingClub.at(4), lendingClub.at(5)}));
        // The key, API version and portfolio fields are disabled; the other three stay in use.
        for (QLineEdit *unused : {ui.Edit1, ui.Edit3, ui.Edit4})
            QVERIFY(!unused->isEnabled());
        for (QLineEdit *used : {ui.Edit2, ui.Edit5, ui.Edit6})
            QVERIFY(used->isEnabled());
        QCOMPARE(ui.Edit1->accessibleName(), QStringLiteral("API key: not used with Prosper"));
        QCOMPARE(ui.CheckBox2->accessibleName(), QStringLiteral("Prosper sign-in check"));
        // A Lending Club check says nothing of Prosper.
        for (StatusIndicator *box : {ui.CheckBox1, ui.CheckBox2, ui.CheckBox3})
            QCOMPARE(box->state(), StatusIndicator::State::NotOk);

        // The sign-in is the account indicator; the key and the portfolio are never Tested OK.
        ui.Summary2->trigger();
        // Under Prosper, the same summary result ticks only CheckBox2, the sign-in, and leaves
        // CheckBox1 unticked.
        QCOMPARE(ui.CheckBox1->state(), StatusIndicator::State::NotOk);
        QCOMPARE(ui.CheckBox2->state(), StatusIndicator::State::Ok);
        // The portfolios result leaves CheckBox3 unticked and ticks CheckBox4.
        toolLeaving(rig, kPortfoliosTool, "6789123 the portfolio number of config.txt is not used\r\n");
        form.findChild<QAction *>("Portfolios1")->trigger();
        QCOMPARE(ui.CheckBox3->state(), StatusIndicator::State::NotOk);
        QCOMPARE(ui.CheckBox4->state(), StatusIndicator::State::Ok);

        form.runServiceDialog = answer(ServiceKind::LendingClub);
        ui.find<QAction>("Service1")->trigger();
        // The file held only the service line, so choosing Lending Club removes it.
        QCOMPARE(companionBytes(rig), kNone);
        QCOMPARE(ui.ServiceLabel->text(),
                 QStringLiteral("Service: Lending Club, https://api.lendingclub.com"));
        QCOMPARE(captions(ui), lendingClub);
        QCOMPARE(ui.Edit1->toolTip(), keyHint);
        QCOMPARE(ui.CheckBox2->accessibleName(), QStringLiteral("Account number check"));
        for (QLineEdit *field : {ui.Edit1, ui.Edit2, ui.Edit3, ui.Edit4, ui.Edit5, ui.Edit6})
            QVERIFY(field->isEnabled());
        QVERIFY(!form.findChild<QMenu *>("Prosper1") && !form.findChild<QAction *>("Credentials1"));
        QCOMPARE(form.menuBar()->actions().last(), ui.History1);
        // The sign-in tick earned under Prosper does not carry over to the account number check.
        QCOMPARE(ui.CheckBox2->state(), StatusIndicator::State::NotOk);
        QCOMPARE(rig.dialogs.errors, QStringList());
    }

    // A Companion.cfg edited by hand while the program runs is followed at the next check.
    void handEditFollowedAtTheNextCheck()
    {
        FakeRig rig;
        TDemoForm form(rig.services, rig.runner);
        const MainControls ui(form);
        // The file is written after the form is built, so only the next check can notice it.
        QVERIFY(writeFile(rig.dirs.programFile(kCompanionSettingsFile), "service=prosper\n"));
        toolLeaving(rig, kSummaryTool, "availableCash: 5000\r\n");
        ui.Summary2->trigger();
        QCOMPARE(ui.ServiceLabel->text(), QStringLiteral("Service: Prosper, https://api.prosper.com"));
        QVERIFY(!ui.Edit1->isEnabled());
        QCOMPARE(ui.CheckBox1->state(), StatusIndicator::State::NotOk);
        QCOMPARE(ui.CheckBox2->state(), StatusIndicator::State::Ok);
    }

    // Lending Club's key checked OK, then Companion.cfg edited by hand to Prosper: coming back to the window
    // reads it again, and the indicators of the fields Prosper does not use are not ticked, before any check
    // and after each (a test buy included, which reads no Companion.cfg of its own).
    void handEditToProsperLeavesNoStaleTick()
    {
        FakeRig rig;
        TDemoForm form(rig.services, rig.runner);
        const MainControls ui(form);
        toolLeaving(rig, kSummaryTool, "availableCash: 5000\r\n");
        ui.Summary2->trigger();
        QCOMPARE(ui.CheckBox1->state(), StatusIndicator::State::Ok);
        form.show();
        // A second window takes activation, so giving it back to the form is a real activation
        // change.
        QWidget elsewhere;
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));

        // The edit happens while the form is inactive; reactivating the form must read it again.
        QVERIFY(writeFile(rig.dirs.programFile(kCompanionSettingsFile), "service=prosper\n"));
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(ui.ServiceLabel->text(), QStringLiteral("Service: Prosper, https://api.prosper.com"));
        QVERIFY(!ui.Edit1->isEnabled());
        // The key tick from before the edit does not survive the switch.
        for (StatusIndicator *box : {ui.CheckBox1, ui.CheckBox2, ui.CheckBox3})
            QCOMPARE(box->state(), StatusIndicator::State::NotOk);

        ui.Summary2->trigger();
        QCOMPARE(ui.CheckBox1->state(), StatusIndicator::State::NotOk);
        QCOMPARE(ui.CheckBox2->state(), StatusIndicator::State::Ok);
        QCOMPARE(rig.dialogs.errors, QStringList());
    }

    // A line wider than its pane is shown whole over it; a line that fits, and the room below the text,
    // show nothing. The pane keeps its lines unwrapped and both scroll bars.
    void longLinesShownWholeInTheirPane_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::addRow("summary") << "Memo1";
        QTest::addRow("portfolios") << "Memo2";
        QTest::addRow("test buy results") << "Memo5";
    }
    void longLinesShownWholeInTheirPane()
    {
        QFETCH(QString, pane);
        FakeRig rig;
        TDemoForm form(rig.services, rig.runner);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *memo = form.findChild<QPlainTextEdit *>(pane);
        const QString longLine =
            QStringLiteral("Prosper keeps no portfolios: the portfolio number of config.txt "
                           "is not used with Prosper <and> & nothing is checked");
        memo->setPlainText(QStringLiteral("short\n") + longLine);
        // cursorRect at the start of each block gives a rectangle whose middle lies on that line.
        const QRect firstLine = memo->cursorRect(QTextCursor(memo->document()->firstBlock()));
        const QRect secondLine = memo->cursorRect(QTextCursor(memo->document()->lastBlock()));
        // x = 5 is just inside the left edge, so the point falls on the short line, which fits,
        // and no tip is shown.
        QCOMPARE(wholeLineTip(*memo, QPoint(5, firstLine.center().y())), QString());
        const QString tip = wholeLineTip(*memo, QPoint(5, secondLine.center().y()));
        // The tip is rich text so the tooltip wraps. longLine holds <, > and &, so reading the
        // HTML back proves they were escaped rather than taken as markup.
        QVERIFY2(Qt::mightBeRichText(tip), qPrintable(tip)); // wrapped by the tooltip
        QTextDocument shown;
        shown.setHtml(tip);
        QCOMPARE(shown.toPlainText(), longLine);
        // 40 pixels below the last line there is no text, so there is no tip.
        QCOMPARE(wholeLineTip(*memo, QPoint(5, secondLine.bottom() + 40)), QString());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
};

QTEST_MAIN(TestServiceChoice)
#include "tst_servicechoice.moc"
