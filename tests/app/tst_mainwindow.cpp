// The main window: creation and closing sequences, the account checks with real script tools,
// the switch to investing and back, and the error guard.
#include "FakeSeams.h"
#include "MainControls.h"
#include "Palettes.h"
#include "RenamedTools.h"
#include "account/CompanionTools.h"
#include "app/ClickableLabel.h"
#include "app/InvestingWindow.h"
#include "app/MainWindow.h"
#include "filter/CriteriaColumns.h"
#include "filter/ui/CriteriaGrid.h"
#include "platform/DesktopPageOpener.h"
#include "platform/Processes.h"
#include "platform/TextFile.h"
#include "platform/ui/StatusIndicator.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

// A program directory and a working directory of their own, with the seams a test controls.
struct Fixture : FakeSeams
{
    // The temporary directory is removed with everything in it when the fixture goes, so no test
    // sees another's files. Members are built in declaration order, so root must come before dirs,
    // which reads its path.
    QTemporaryDir root;
    // The program and working directories are separate subfolders of the temporary root, so a test
    // can tell which folder a file was written to. The trailing slashes are part of each path as
    // given.
    Directories dirs{root.path() + "/prog/", root.path() + "/work/"};
    // The runner's pauses go through this sleeper and not through f.sleeper. A test can then tell
    // the waits for a tool apart from the form's own pauses, as saveConfigShowsSavingAndPauses and
    // failedSaveStopsTestBuyingFilterBeforeItsTool do.
    RecordingSleeper toolSleeper;
    RenamedTools tools; // the companion tools run and are looked for under names of this test's own
    // Both references bind to the one RenamedTools object, so a start through the launcher and a
    // lookup through the process list see the same tools.
    ProcessLauncher &launcher = tools;
    ProcessList &processes = tools;
    Services services = servicesWith(dirs, launcher, processes);
    // The runner must come after toolSleeper and tools, and it takes the dialogs of the base
    // seams, which exist before any member. Its waits are governed by the onSleep hook set in the
    // constructor.
    ToolRunner runner{dirs, launcher, processes, toolSleeper, dialogs};

    Fixture()
    {
        // Both folders are created up front because the tests write tool scripts, config.txt and
        // other files straight into them.
        QDir().mkpath(dirs.program);
        QDir().mkpath(dirs.working);
        // A pause lasts until the script tool started has ended, so that one pause is the whole wait.
        toolSleeper.onSleep = [this](int) {
            QVERIFY(QTest::qWaitFor([this] { return tools.lastStartEnded(); }, 10000));
        };
    }

    // These are short paths into the fixture's folders, used for both the files a test writes and
    // the files it checks.
    QString program(const QString &name) const { return dirs.programFile(name); }
    QString working(const QString &name) const { return dirs.workingFile(name); }

    void write(const QString &path, const QByteArray &bytes) const
    {
        writeFileAtomic(path, bytes, FileErrors::Stream);
    }

    // A companion tool (or another program) as a shell script in the program directory.
    void tool(const QString &name, const QByteArray &body) const
    {
        // Names ending in .exe are placed through RenamedTools::place, where the form's lookup
        // finds them under this test's names. Any other name, such as the help opener, goes
        // plainly into the program directory.
        const QString path =
            name.endsWith(QLatin1String(".exe")) ? RenamedTools::place(dirs.program, name) : program(name);
        // The #!/bin/sh line lets the launcher run the script directly. The closing newline ends
        // the last command.
        write(path, "#!/bin/sh\n" + body + "\n");
        // The owner's execute bit is added to the file's existing permissions. Without it the
        // start fails with the EACCES text that the "not executable" rows expect.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }

    // A summary tool that answers with the word, so that the account indicator shows OK.
    void workingSummaryTool() const
    {
        // In the C++ literal, \\r\\n becomes \r\n in the script, and printf turns that into CR LF.
        // $(dirname "$0") puts Mysummary.txt beside the script, in the program directory, where
        // the summary check reads it.
        tool(QStringLiteral("Mysummary.exe"),
             "printf 'availableCash 10\\r\\n' > \"$(dirname \"$0\")/Mysummary.txt\"");
    }
};

// The helper looks up a control by its object name. qFatal stops the whole run when the name is
// missing, so a renamed control shows up at once and not as a null pointer used further on.
template <typename T> T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data supplies the rows for
// the slot of the same name, which reads them with QFETCH. Every test builds its own Fixture and
// form, so the tests share no state apart from the application palette, which one test restores.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // The red save panel and the green indicators read on a light and on a dark desktop (4.5:1, measured
    // on the pixels drawn), red and green still.
    void signalTextsReadOnEveryPalette_data()
    {
        // The rows come from addPaletteRows, one palette per row.
        QTest::addColumn<QPalette>("palette");
        addPaletteRows();
    }

    void signalTextsReadOnEveryPalette()
    {
        QFETCH(QPalette, palette);
        const QPalette before = QApplication::palette();
        // The guard puts the application palette back on every way out, including a failed
        // QCOMPARE that returns early. Later tests are then drawn with the default palette again.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The palette is switched only once the window is up, so the check covers a change made
        // while it is shown and not only the palette present when it was created.
        QApplication::setPalette(palette);
        QCoreApplication::processEvents(); // the change reaches the widgets as posted events
        // setOk(true) puts CheckBox5 into its OK state, whose caption the green check below
        // measures.
        ui.CheckBox5->setOk(true);
        const QColor background = palette.color(QPalette::Window);
        // The lambda returns an empty string on a pass and a description of what it found
        // otherwise. A failing QCOMPARE against QString() therefore prints the control's name, the
        // colour drawn, the background and the ratio. All of them are measured against the
        // palette's Window colour.
        const auto reads = [&](QWidget *control, const QRect &area, const QColor &signal) {
            const QColor drawn = strongestInk(control->grab(area).toImage(), background);
            const QString what = QStringLiteral("%1: %2 on %3, %4")
                                     .arg(control->objectName(), drawn.name(), background.name())
                                     .arg(contrastRatio(drawn, background));
            return contrastRatio(drawn, background) >= kReadableContrast && keepsItsHue(drawn, signal)
                       ? QString()
                       : what;
        };
        // Inside the panel's raised frame, whose dark edge is no text.
        QCOMPARE(reads(ui.Panel1, ui.Panel1->contentsRect(), Qt::red), QString());
        // The option is filled in the way the check box fills its own, so SE_CheckBoxContents
        // gives the caption's rectangle without the tick square. Only the caption's pixels are
        // then judged.
        QStyleOptionButton option;
        option.initFrom(ui.CheckBox5);
        option.text = ui.CheckBox5->text();
        const QRect caption =
            ui.CheckBox5->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, ui.CheckBox5);
        QCOMPARE(reads(ui.CheckBox5, caption, QColor(0, 0x80, 0)), QString());
    }

    void controlsAsDesigned()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        QCOMPARE(form.windowTitle(), QString());
        QCOMPARE(ui.Edit2->text(), QStringLiteral("1234678"));
        // Only the length and the echo mode are checked, not the text itself. A fresh form holds a
        // 30-character key that is shown masked.
        QCOMPARE(ui.Edit1->text().size(), 30);
        QCOMPARE(ui.Edit1->echoMode(), QLineEdit::Password);
        QCOMPARE(ui.Edit6->toolTip(),
                 QStringLiteral("Maximum  amount to invest per session  Multiple of 25"));
        QCOMPARE(ui.Panel1->text(), QStringLiteral("Click here to save the items below to config.txt"));
        QVERIFY(ui.Memo3->isHidden());
        QVERIFY(ui.Memo4->isHidden());
        for (StatusIndicator *box :
             {ui.CheckBox1, ui.CheckBox2, ui.CheckBox3, ui.CheckBox4, ui.CheckBox5, ui.CheckBox6}) {
            QVERIFY(box->isHidden());
            QCOMPARE(box->text(), QStringLiteral("Not OK"));
        }
        QCOMPARE(ui.About1->text().remove(QLatin1Char('&')),
                 QStringLiteral("Test Buying Filter")); // as shown
        QCOMPARE(ui.About1->statusTip(),
                 QStringLiteral("Run this a couple of seconds after a new note release"));
        QCOMPARE(ui.xg->cell(0, 0), QByteArray("addrState <>"));
        QCOMPARE(ui.xg->cell(10, 0), QByteArray("Term"));
        // The grid leaves 20 logical units of the form's width, scaled by the DPI over 120. At 120
        // dpi that is 20 pixels; at 96 dpi qRound(20 * 96 / 120.0) gives 16.
        QCOMPARE(ui.xg->width(), form.width() - qRound(20 * form.logicalDpiX() / 120.0));
    }

    // The line names the service and address the tools use, or why Companion.cfg cannot be read; the grid's
    // lists follow it.
    void serviceLine_data()
    {
        // "-" and "/" are markers and not file contents: the test writes no file for "-" and makes
        // a directory named Companion.cfg for "/".
        QTest::addColumn<QByteArray>(
            "companion"); // Companion.cfg's bytes; "-" none, "/" a folder of that name
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("grade"); // the grade list's second item

        // With no file, the default service and its secure address are used, and the grade list
        // starts its values with A.
        QTest::addRow("none") << QByteArray("-") << "Service: Lending Club, https://api.lendingclub.com"
                              << "A";
        QTest::addRow("local market")
            << QByteArray("base=http://127.0.0.1:8080/\r\n") << "Service: Lending Club, http://127.0.0.1:8080"
            << "A";
        // Choosing the second service changes both the line and the grade list, whose second item
        // becomes AA.
        QTest::addRow("prosper") << QByteArray("service=prosper\r\n")
                                 << "Service: Prosper, https://api.prosper.com"
                                 << "AA";
        QTest::addRow("prosper at a local address")
            << QByteArray("base=http://localhost:8081\nservice=prosper\n")
            << "Service: Prosper, http://localhost:8081"
            << "AA";
        // Each error row falls back to the default service's grade list ("A") while the line
        // carries the reason instead of an address.
        QTest::addRow("unknown service")
            << QByteArray("service=zopa\r\n")
            << "Service: Companion.cfg: service must be lendingclub or prosper, not \"zopa\""
            << "A";
        QTest::addRow("plain http elsewhere")
            << QByteArray("service=prosper\r\nbase=http://api.prosper.com\r\n")
            << "Service: Companion.cfg: base \"http://api.prosper.com\" would send the API key unencrypted; "
               "use "
               "https, or http to this computer only"
            << "A";
        QTest::addRow("not a file") << QByteArray("/")
                                    << "Service: Cannot read Companion.cfg: it is not a plain file"
                                    << "A";
    }
    void serviceLine()
    {
        QFETCH(QByteArray, companion);
        QFETCH(QString, line);
        QFETCH(QString, grade);

        Fixture f;
        // A directory in the file's place makes the read fail with the "not a plain file" reason.
        if (companion == "/")
            QVERIFY(QDir().mkpath(f.program("Companion.cfg")));
        else if (companion != "-")
            f.write(f.program("Companion.cfg"), companion);
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(ui.ServiceLabel->text(), line);
        QCOMPARE(ui.ServiceLabel->accessibleName(), QStringLiteral("Service"));
        QCOMPARE(ui.ServiceLabel->accessibleDescription(), line);
        // Even the error rows leave the error list empty, because the problem is shown only on the
        // window's line.
        QVERIFY(f.dialogs.errors.isEmpty()); // told on the window, not in a box at every start
        QVERIFY(ui.ServiceLabel->isVisible());

        // In free room: on the surface, clear of every control, the waiting line included.
        QWidget *surface = form.centralWidget();
        const QRect place = ui.ServiceLabel->geometry();
        QVERIFY(surface->rect().contains(place));
        // The waiting line is normally hidden, so it is shown here to make sure its place is also
        // kept clear of the service line.
        ui.WaitLabel->show();
        // Only direct children of the central widget are compared, so that controls nested inside
        // others are not measured against the label twice.
        for (QWidget *other : surface->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other != ui.ServiceLabel && other->isVisible())
                QVERIFY2(!other->geometry().intersects(place), qPrintable(other->objectName()));
        }

        // Column 4 of the grid holds the grade list, and its second item follows the service named
        // on the line.
        QCOMPARE(ui.xg->columns().at(4).items.at(1), grade.toLatin1());
    }

    void creationRestoresFilterReadsSettingsAndRemovesFilterText()
    {
        Fixture f;
        const QString filter = f.root.filePath("mine.flt");
        QByteArray flt = "11\r\n2\r\n";
        for (int c = 0; c < 11; ++c)
            flt += "h\r\n" + QByteArray::number(c) + "\r\n";
        f.write(filter, flt);
        // LcLastFilter.cfg holds only the path of the filter to restore, in the local 8-bit
        // encoding.
        f.write(f.program("LcLastFilter.cfg"), filter.toLocal8Bit());
        // config.txt is read line by line into the fields: the first line goes to Edit1 and the
        // sixth to Edit6.
        f.write(f.working("config.txt"), "key\r\n42\r\nv1\r\n7\r\n50\r\n200\r\n");
        // Filter.txt is present before creation so that its removal at start can be seen.
        f.write(f.program("Filter.txt"), "{\r\n}\r\n");

        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        QCOMPARE(form.windowTitle(), filter);
        QCOMPARE(ui.xg->cell(3, 1), QByteArray("3"));
        // The file's own headings, all "h", are ignored and the grid keeps its built-in headings,
        // while the values are taken.
        QCOMPARE(ui.xg->cell(3, 0), QByteArray("Delinq2yrs <=")); // fixed headings, not the file's
        QCOMPARE(ui.Edit1->text(), QStringLiteral("key"));
        QCOMPARE(ui.Edit6->text(), QStringLiteral("200"));
        QVERIFY(!QFile::exists(f.program("Filter.txt")));
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // Without LcLastFilter.cfg and config.txt, creation leaves Filter.txt in place; it is removed
    // only when the window closes.
    void filterTextSurvivesStartWithoutSettingsAndGoesAtClose()
    {
        Fixture f;
        f.write(f.program("Filter.txt"), "{\r\n}\r\n");
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        QVERIFY(QFile::exists(f.program("Filter.txt")));
        QCOMPARE(ui.xg->cell(1, 1), QByteArray());
        QSignalSpy closed(&form, &TDemoForm::closed);
        form.show();
        QVERIFY(form.close());
        // The closed signal is counted to show that a successful close emits it exactly once.
        QCOMPARE(closed.count(), 1);
        QVERIFY(!QFile::exists(f.program("Filter.txt")));
        QVERIFY(!QFile::exists(f.program("LcLastFilter.cfg"))); // empty caption writes nothing
    }

    void closingErrorKeepsTheWindowOpen()
    {
        Fixture f;
        f.write(f.program("Filter.txt"), "{\r\n}\r\n");
        // A directory under the name LcLastFilter.cfg cannot be replaced by a file, so writing the
        // window title out at close fails.
        QVERIFY(QDir().mkpath(f.program("LcLastFilter.cfg"))); // cannot be replaced by a file
        TDemoForm form(f.services, f.runner);
        form.setWindowTitle(QStringLiteral("/x/a.flt"));
        form.show();
        // close() returns false because the error refuses the close event, and the window stays up
        // with one error shown.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(f.dialogs.errors,
                 QStringList{QStringLiteral("Cannot create file %1.").arg(f.program("LcLastFilter.cfg"))});
        QVERIFY(QFile::exists(f.program("Filter.txt"))); // later closing steps skipped
    }

    void creationErrorSkipsLaterSteps()
    {
        Fixture f;
        const QString filter = f.root.filePath("bad.flt");
        // "eleven" where a number is expected stops the filter load with "Invalid numeric input.".
        f.write(filter, "eleven\r\n2\r\n");
        f.write(f.program("LcLastFilter.cfg"), filter.toLocal8Bit());
        f.write(f.working("config.txt"), "key\r\n42\r\n");
        f.write(f.program("Filter.txt"), "{\r\n}\r\n");
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("Invalid numeric input.")});
        // The title is set to the filter's path before loading is tried, so it stays set even
        // though the load fails.
        QCOMPARE(form.windowTitle(), filter); // set before the load failed
        QVERIFY(QFile::exists(f.program("Filter.txt")));
        QCOMPARE(ui.Edit2->text(), QStringLiteral("1234678"));
        // After the failure the grid keeps its designed width of 1073 logical units scaled by DPI
        // over 120. At 96 dpi that is qRound(1073 * 96 / 120.0) = 858 pixels, not the width
        // matched to the form.
        QCOMPARE(ui.xg->width(), qRound(1073 * form.logicalDpiX() / 120.0)); // width step skipped too
    }

    void saveConfigShowsSavingAndPauses()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        QString captionDuringPause;
        // The hook records the panel's caption while the pause is running, which is the only
        // moment the "Saving " text can be seen.
        f.sleeper.onSleep = [&](int) { captionDuringPause = ui.Panel1->text(); };
        // The blanks around the version are kept, and the file is expected to hold them unchanged.
        ui.Edit3->setText(QStringLiteral(" v2 "));
        form.Panel1Click();
        QCOMPARE(f.sleeper.pauses, QList<int>{1000});
        QCOMPARE(captionDuringPause, QStringLiteral("Saving "));
        QCOMPARE(ui.Panel1->text(), QStringLiteral("Click here to save the items below to config.txt"));
        // Splitting the CR LF file on '\n' leaves each line's '\r' in place. Index 2 is the third
        // line, the one Edit3 is saved to.
        QCOMPARE(readWholeFile(f.working("config.txt"), FileErrors::Stream).split('\n').at(2),
                 QByteArray(" v2 \r"));
    }

    void startInvestingSwitchesWindowsAndBack()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        // The investing window gets the main form, and setInvestingWindow gives the form the
        // window to switch to.
        TForm2 form2(f.services, f.runner, form);
        form.setInvestingWindow(&form2);
        form.show();
        // The trailing blank in the state cell is dropped in the built filter, which holds the
        // value quoted and followed by a comma.
        ui.xg->setCell(0, 1, "CA NY ");
        form.StartInvesting1Click();
        QVERIFY(QFile::exists(f.working("config.txt")));
        // Start Investing builds the filter text in memory and saves config.txt, but it leaves no
        // Filter.txt behind.
        QVERIFY(!QFile::exists(f.program("Filter.txt"))); // not written by this command
        QCOMPARE(form.buyingFilterText().value(2), QByteArray("\"CA NY\","));
        QVERIFY(!ui.CheckBox5->isHidden());
        QCOMPARE(ui.CheckBox5->text(), QStringLiteral("Tested OK"));
        QVERIFY(form2.isVisible());
        QVERIFY(!form.isVisible());

        // Closing the investing window brings the main form back, so the two windows swap in both
        // directions.
        form2.close();
        QVERIFY(form.isVisible());
        QVERIFY(!form2.isVisible());
    }

    void failedSaveStopsStartInvesting()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        TForm2 form2(f.services, f.runner, form);
        form.setInvestingWindow(&form2);
        form.show();
        // A directory named config.txt makes the save fail with "File access denied.", before the
        // point where the pause and the window switch would happen.
        QVERIFY(QDir().mkpath(f.working("config.txt")));
        form.StartInvesting1Click();
        QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("File access denied.")});
        // On this failing path the caption is left at "Saving " and not put back.
        QCOMPARE(ui.Panel1->text(), QStringLiteral("Saving "));
        QVERIFY(f.sleeper.pauses.isEmpty());
        QVERIFY(form.isVisible());
        QVERIFY(!form2.isVisible());
    }

    void summary_data()
    {
        QTest::addColumn<bool>("toolPresent");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<bool>("ok");
        // Only the exact word availableCash counts, and other lines around it do no harm.
        QTest::addRow("availableCash") << true << QByteArray("investorId\r\navailableCash 10\r\n") << true;
        // The check is case-sensitive: "AvailableCash" does not count, although the pane still
        // shows the line.
        QTest::addRow("capital A") << true << QByteArray("AvailableCash 10\r\n") << false;
        // With the tool missing, an earlier Mysummary.txt is shown but never marked OK, and an
        // information box names the missing tool.
        QTest::addRow("tool missing, old result") << false << QByteArray("availableCash 10\r\n") << false;
    }
    void summary()
    {
        QFETCH(bool, toolPresent);
        QFETCH(QByteArray, result);
        QFETCH(bool, ok);
        Fixture f;
        if (toolPresent)
            f.tool("Mysummary.exe",
                   "printf '" + result.replace("\r\n", "\\r\\n") + "' > \"$(dirname \"$0\")/Mysummary.txt\"");
        else
            f.write(f.program("Mysummary.txt"), result);
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        form.Summary2Click();
        QCOMPARE(f.dialogs.informations,
                 toolPresent ? QStringList{} : QStringList{QStringLiteral("Mysummary.exe does not exist")});
        QCOMPARE(ui.CheckBox1->isVisible(), ok);
        QCOMPARE(ui.CheckBox2->isVisible(), ok);
        QCOMPARE(ui.CheckBox1->isChecked(), ok);
        // "vailableCash" matches both spellings, so the pane is checked to show the result in
        // every row.
        QVERIFY(ui.Memo1->toPlainText().contains(QStringLiteral("vailableCash 10")));
        // The old result stays in view, said to be old.
        QCOMPARE(ui.Memo1->toPlainText().contains(QStringLiteral("This result is from an earlier run (")),
                 !toolPresent);
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    void waitingLineCountsUpAndGoes()
    {
        Fixture f;
        // The tool keeps running as long as the hold file exists, checking every 0.02 s, so the
        // test decides when it ends.
        f.tool("Mysummary.exe", "while [ -e \"$(dirname \"$0\")/hold\" ]; do sleep 0.02; done");
        f.write(f.program("hold"), "");
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        // The runner's progress is connected to the form's waiting line here, so each pause
        // reports the tool's name and the time waited so far.
        f.runner.onWaitProgress = [&](const QByteArray &tool, int waitedMs) {
            form.showWaitProgress(tool, waitedMs);
        };
        QStringList shown;
        // The tool holds on through the first pause, seen by its name, and ends in the second.
        f.toolSleeper.onSleep = [&](int) {
            shown << ui.WaitLabel->text();
            if (shown.size() == 1)
                QVERIFY(QTest::qWaitFor([&] { return f.tools.isRunning("Mysummary.exe"); }, 10000));
            if (shown.size() == 2) {
                QFile::remove(f.program("hold"));
                QVERIFY(QTest::qWaitFor([&] { return f.tools.lastStartEnded(); }, 10000));
            }
        };
        form.Summary2Click();
        QCOMPARE(shown.size(), 2);
        // The line counts 0 s at the first pause and 2 s at the second, and it is hidden once the
        // command has finished.
        QCOMPARE(shown.first(), QStringLiteral("Waiting for Mysummary.exe ... 0 s"));
        QCOMPARE(shown.at(1), QStringLiteral("Waiting for Mysummary.exe ... 2 s"));
        QVERIFY(ui.WaitLabel->isHidden());
    }

    void portfolios_data()
    {
        QTest::addColumn<QString>("portfolio");
        QTest::addColumn<bool>("portfolioOk");
        // The tool lists "6789123 Main" and "44 Savings 2024". A portfolio counts only when it is
        // a whole number at the start of a line.
        QTest::addRow("listed") << "6789123" << true;
        QTest::addRow("listed on the second line") << "44" << true;
        // A prefix, a suffix or digits inside a name do not match a listed number, and neither
        // does an empty field.
        QTest::addRow("start of a longer number") << "678" << false;
        QTest::addRow("end of a longer number") << "123" << false;
        QTest::addRow("digits in a name") << "2024" << false;
        QTest::addRow("empty portfolio") << "" << false;
        // What the buyer would order into is OK, as the buyer reads config.txt's line.
        QTest::addRow("leading blank") << " 44" << true;
        QTest::addRow("leading zero") << "06789123" << true;
    }
    void portfolios()
    {
        QFETCH(QString, portfolio);
        QFETCH(bool, portfolioOk);
        Fixture f;
        f.tool("Myportfolios.exe",
               "printf '6789123 Main\\r\\n44 Savings 2024\\r\\n' > \"$(dirname \"$0\")/Myportfolios.txt\"");
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        ui.Edit4->setText(portfolio);
        form.Portfolios1Click();
        // The pane shows the tool's lines joined with plain newlines, with the final CR LF gone.
        QCOMPARE(ui.Memo2->toPlainText(), QStringLiteral("6789123 Main\n44 Savings 2024"));
        QCOMPARE(ui.CheckBox3->isVisible(), portfolioOk);
        QCOMPARE(ui.CheckBox3->text(), portfolioOk ? QStringLiteral("Tested OK") : QStringLiteral("Not OK"));
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // The money fields as typed: what the indicators show, and the line that says why a text is no
    // amount of dollars.
    void moneyFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        // The flag is about indicator 4 for Edit5 and indicator 6 for Edit6, as chosen in the test
        // body.
        QTest::addColumn<bool>("ok");           // indicator 4 or 6
        QTest::addColumn<bool>("accountShown"); // indicator 2, OK before the check
        QTest::addColumn<QString>("reason");    // the line below the result; empty: none

        // The buyers' own reasons (readMoneySetting), after the field's name.
        const auto notDecimal = [](const QString &setting, const QString &typed, const QString &why) {
            return QStringLiteral("%1 must be whole dollars in the digits 0 to 9, not \"%2\" (%3)")
                .arg(setting, typed, why);
        };
        const auto notMultiple = [](const QString &setting, const QString &value) {
            return QStringLiteral("%1 must be a positive multiple of 25, not %2").arg(setting, value);
        };
        const QString perNote = QStringLiteral("Amount per note");
        const QString maximum = QStringLiteral("Maximum amount per session");
        // Each row gives the text typed into the per-note field, the expected indicators, and the
        // reason shown. The reason is either empty, the word "multiple", or the words put after
        // the quoted text.
        const struct
        {
            const char *typed;
            bool ok;
            bool accountShown;
            const char *why; // after "not "..."": empty, none; "multiple": no positive multiple of 25
        } perNoteRows[] = {
            {"25", true, true, ""},
            {" 25", true, true, ""},
            {"+75", true, true, ""},
            {"0", false, false, "multiple"},
            {"-50", false, false, "multiple"},
            {"-25", false, false, "multiple"},
            {"30", false, false, "multiple"},
            {"$19", false, false, "it holds \"$\""},
            {"0x19", false, false, "it holds \"x\""},
            {"0X19", false, false, "it holds \"X\""},
            {"x19", false, false, "it holds \"x\""},
            {"X19", false, false, "it holds \"X\""},
            {"1e3", false, false, "it holds \"e\""},
            {"25.0", false, false, "it holds \".\""},
            {"25 ", false, false, "it holds a blank"},
        };
        // A "multiple" row quotes the value as a number, read with toInt(): "-25" gives "Amount
        // per note must be a positive multiple of 25, not -25". Any other reason quotes the text
        // as typed.
        for (const auto &row : perNoteRows) {
            const QString typed = QString::fromLatin1(row.typed);
            const QString why = QString::fromLatin1(row.why);
            QTest::addRow("per note \"%s\"", row.typed)
                << "Edit5" << typed << row.ok << row.accountShown
                << (why.isEmpty()                      ? QString()
                    : why == QLatin1String("multiple") ? notMultiple(perNote, QString::number(typed.toInt()))
                                                       : notDecimal(perNote, typed, why));
        }
        QTest::addRow("per note empty")
            << "Edit5" << QString() << false << false
            << perNote +
                   " is empty; it must be whole dollars in the digits 0 to 9, a positive multiple of 25";
        // 2147483650 is beyond the largest 32-bit int, 2147483647, so the reason reports the size
        // and not the digits.
        QTest::addRow("per note beyond 32 bits")
            << "Edit5"
            << "2147483650" << false << false
            << perNote + " is too large: \"2147483650\" is more than 2147483647 dollars";
        // The tab is shown in the reason as the two characters \t, and the typed text holds a real
        // tab.
        QTest::addRow("per note with a tab, shown as a tab")
            << "Edit5"
            << "25\t" << false << false << notDecimal(perNote, "25\\t", "it holds a tab");
        // A maximum that is no number leaves the account indicator alone; one that is, but that the
        // buyers refuse, hides it.
        QTest::addRow("maximum 100") << "Edit6"
                                     << "100" << true << true << QString();
        // The account indicator stays shown because a maximum that is no number does not count
        // against the account. The 110 and 0 rows below are numbers that the check refuses, and
        // those hide it.
        QTest::addRow("maximum abc") << "Edit6"
                                     << "abc" << false << true
                                     << notDecimal(maximum, "abc", "it holds \"a\"");
        QTest::addRow("maximum $64") << "Edit6"
                                     << "$64" << false << true
                                     << notDecimal(maximum, "$64", "it holds \"$\"");
        QTest::addRow("maximum 110") << "Edit6"
                                     << "110" << false << false << notMultiple(maximum, "110");
        QTest::addRow("maximum 0") << "Edit6"
                                   << "0" << false << false << notMultiple(maximum, "0");
    }
    void moneyFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(bool, accountShown);
        QFETCH(QString, reason);
        Fixture f;
        // A working summary tool and a good portfolio list let every indicator start out OK, so
        // only the field under test can change one.
        f.workingSummaryTool();
        f.tool("Myportfolios.exe", "printf '6789123 Main\\r\\n' > \"$(dirname \"$0\")/Myportfolios.txt\"");
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        // The summary runs first so that indicator 2 is shown before the portfolio check, which
        // may then hide it.
        form.Summary2Click();
        QVERIFY(ui.CheckBox2->isVisible());
        // The three fields get values that pass, and then only the field named by the row is
        // overwritten through its object name.
        ui.Edit4->setText(QStringLiteral("6789123"));
        ui.Edit5->setText(QStringLiteral("25"));
        ui.Edit6->setText(QStringLiteral("100"));
        child<QLineEdit>(&form, qPrintable(field))->setText(typed);

        form.Portfolios1Click();

        // Edit5 is judged by CheckBox4 and Edit6 by CheckBox6.
        StatusIndicator *indicator = field == "Edit5" ? ui.CheckBox4 : ui.CheckBox6;
        QCOMPARE(indicator->isVisible(), ok);
        QCOMPARE(indicator->text(), ok ? QStringLiteral("Tested OK") : QStringLiteral("Not OK"));
        QCOMPARE(ui.CheckBox2->isVisible(), accountShown);
        // Hiding indicator 2 leaves its text as it was.
        QCOMPARE(ui.CheckBox2->text(), QStringLiteral("Tested OK")); // hiding changes nothing else
        // The portfolio was judged on the list alone, whatever the line below it says.
        QVERIFY(ui.CheckBox3->isVisible());
        // Any reason appears as a line below the portfolio list in the same pane.
        QCOMPARE(ui.Memo2->toPlainText(),
                 reason.isEmpty() ? QStringLiteral("6789123 Main") : "6789123 Main\n" + reason);
    }

    // Whatever kept a tool from leaving a new result, the check never shows the old one as OK and the
    // pane says why.
    void checksNeverJudgeAnOldResult_data()
    {
        // The check number indexes the tool array, the success texts, and the switch in the test
        // body.
        QTest::addColumn<int>("check"); // 0 Summary, 1 Portfolios, 2 Test Buying Filter
        QTest::addColumn<QByteArray>("toolFile");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("earlierResult");
        QTest::addColumn<bool>("readOnlyResult");
        QTest::addColumn<QString>("failure"); // why the tool could not start; empty: it ran

        // The texts come from strerror for the same codes, so the rows hold whatever the running
        // system's messages are.
        const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
        const QString noInterpreter =
            "its interpreter /nonexistent/interpreter: " + QString::fromLocal8Bit(std::strerror(ENOENT));
        const char *names[] = {"Summary", "Portfolios", "Test Buying Filter"};
        // The first two tools write their result beside the script, in the program directory. The
        // test buyer writes LoansBought.txt in the directory it is started in.
        const char *results[] = {"\"$(dirname \"$0\")/Mysummary.txt\"",
                                 "\"$(dirname \"$0\")/Myportfolios.txt\"", "LoansBought.txt"};
        for (int check = 0; check < 3; ++check) {
            const QByteArray result = results[check];
            // As the real tools do: a read-only result is refused, never replaced, and the tool ends.
            const QByteArray serviceDown = "#!/bin/sh\nr=" + result +
                                           "\n[ \"$(stat -c %A \"$r\" | cut -c3)\" = w ] || exit 2\n"
                                           "printf 'Error: Cannot reach the service\\r\\n' > \"$r\"\n";
            const QByteArray working = "#!/bin/sh\nprintf 'fresh\\r\\n' > " + result + "\n";
            QTest::addRow("%s: not executable", names[check])
                << check << working << false << true << false << denied;
            QTest::addRow("%s: not executable, no earlier result", names[check])
                << check << working << false << false << false << denied;
            QTest::addRow("%s: read-only result while the service is down", names[check])
                << check << serviceDown << true << true << true << QString();
            // mid(10) drops "#!/bin/sh\n", which is exactly 10 bytes, so the same body runs under
            // an interpreter line that cannot be found.
            QTest::addRow("%s: interpreter missing", names[check])
                << check << "#!/nonexistent/interpreter\n" + working.mid(10) << true << true << false
                << noInterpreter;
            // This tool ends well but writes nothing, so only yesterday's result remains.
            QTest::addRow("%s: yesterday's result, not replaced", names[check])
                << check << QByteArray("#!/bin/sh\nexit 0\n") << true << true << false << QString();
        }
    }
    void checksNeverJudgeAnOldResult()
    {
        QFETCH(int, check);
        QFETCH(QByteArray, toolFile);
        QFETCH(bool, executable);
        QFETCH(bool, earlierResult);
        QFETCH(bool, readOnlyResult);
        QFETCH(QString, failure);
        // The array is indexed by the row's check number: 0 summary, 1 portfolios, 2 test buy.
        const CompanionTool tools[] = {kSummaryTool, kPortfoliosTool, kTestBuyTool};
        const CompanionTool &tool = tools[check];
        // What each check would take for success, had this run written it.
        const QByteArray successes[] = {"availableCash 10\r\n", "6789123 Main\r\n",
                                        "Loan 4 requested 25\r\n"};
        Fixture f;
        const QString toolPath = RenamedTools::place(f.dirs.program, QString::fromLatin1(tool.name));
        f.write(toolPath, toolFile);
        // The permissions are set outright and not added to, so the not-executable rows really
        // lack the execute bit.
        QFile::setPermissions(toolPath,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  (executable ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
        const QString resultPath = tool.resultPath(f.dirs);
        // Yesterday is 86400 seconds before now, and the expected pane text formats that same
        // moment.
        const QDateTime yesterday = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 86400);
        if (earlierResult) {
            f.write(resultPath, successes[check]);
            QFile file(resultPath);
            // setFileTime works only on an open file, so the result is opened before its time is
            // moved back a day.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(yesterday, QFileDevice::FileModificationTime));
            file.close();
            // The read-only bits are set after the time is changed, so that the open for writing
            // above could still succeed.
            if (readOnlyResult)
                QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        // The portfolio field is set so that a check which did judge the old list would show OK.
        ui.Edit4->setText(QStringLiteral("6789123"));

        QPlainTextEdit *pane = nullptr;
        switch (check) {
        case 0:
            form.Summary2Click();
            pane = ui.Memo1;
            break;
        case 1:
            form.Portfolios1Click();
            pane = ui.Memo2;
            break;
        default:
            form.About1Click();
            pane = ui.Memo5;
        }

        // The expected pane lists three lines in order: the old result without its CR LF
        // (chopped(2)), the reason the start failed, and the note naming the old file's time.
        // Lines that do not apply are left out.
        QStringList lines;
        if (earlierResult)
            lines << QString::fromLatin1(successes[check]).chopped(2);
        if (!failure.isEmpty())
            lines << QStringLiteral("%1 could not be started: %2").arg(QLatin1String(tool.name), failure);
        if (earlierResult)
            lines << QStringLiteral("This result is from an earlier run (%1); %2 left no new one")
                         .arg(yesterday.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                              QLatin1String(tool.name));
        QCOMPARE(pane->toPlainText(), lines.join('\n'));
        // None of the first three indicators is shown or reads OK after any of these checks.
        for (StatusIndicator *box : {ui.CheckBox1, ui.CheckBox2, ui.CheckBox3}) {
            QVERIFY(box->isHidden());
            QCOMPARE(box->text(), QStringLiteral("Not OK"));
        }
        // With the portfolio list old, the amount indicators are still shown, because they are
        // judged from the form's fields.
        if (check == 1) { // the amounts are judged from the fields all the same
            QVERIFY(ui.CheckBox4->isVisible());
            QVERIFY(ui.CheckBox6->isVisible());
        }
        // Only the test buy reads its result without asking whether it is there.
        QCOMPARE(f.dialogs.errors, check == 2 && !earlierResult
                                       ? QStringList{QStringLiteral("Cannot open file LoansBought.txt.")}
                                       : QStringList());
        QVERIFY(f.dialogs.informations.isEmpty());
        // Each row's tool either failed to start, refused a read-only file, or wrote nothing, so
        // the earlier bytes must be unchanged.
        if (earlierResult) // nothing wrote over it
            QCOMPARE(readWholeFile(resultPath, FileErrors::Stream), successes[check]);
    }

    void testBuyingFilterRunsTheTestBuyer()
    {
        Fixture f;
        // The test buyer checks that config.txt and Filter.txt are complete, then answers in its working
        // directory.
        f.tool("Mytestbuy.exe",
               "cat config.txt \"$(dirname \"$0\")/Filter.txt\" > seen.txt; echo \"$@\" >> seen.txt;"
               " printf 'LOAN 1\\r\\n' > LoansBought.txt");
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        form.About1Click();
        QVERIFY(f.dialogs.errors.isEmpty());
        QCOMPARE(ui.Memo5->toPlainText(), QStringLiteral("LOAN 1"));
        const QByteArray seen = readWholeFile(f.working("seen.txt"), FileErrors::Stream);
        // config.txt begins with the key line of a fresh form followed by CR LF, so the saved
        // settings are complete.
        QVERIFY(seen.startsWith("PasteYourLendingClubApiKey0000\r\n"));
        QVERIFY(seen.contains("{\r\n\"addrState\":\r\n"));
        // The arguments param1 and param2 are checked, and the newline after them comes from echo.
        QVERIFY(seen.endsWith("}\r\nparam1 param2\n"));
        QVERIFY(ui.CheckBox5->isVisible());
        // Filter.txt is marked hidden through the file attributes.
        QVERIFY(f.attributes.calls.contains(qMakePair(f.program("Filter.txt"), FileAttribute::Hidden)));
    }

    // "Tested OK" beside the filter only when the test buy ran on it and said no error; the build alone
    // (Start Investing) keeps its own word.
    void filterIndicatorFollowsTheTestBuy_data()
    {
        QTest::addColumn<QByteArray>("body"); // the test buyer's script; empty: no tool at all
        QTest::addColumn<bool>("ok");
        // A result whose lines hold no "Error:" counts as a good test buy, whether some loans pass
        // or none do.
        QTest::addRow("loans listed") << QByteArray("printf 'Test buy 09:00:01: no order is placed\\r\\n"
                                                    "3 loans listed, 1 pass\\r\\nLoan 4 grade A\\r\\n'"
                                                    " > LoansBought.txt")
                                      << true;
        QTest::addRow("nothing passes")
            << QByteArray("printf 'Test buy: no order is placed\\r\\nNo listed loan "
                          "passes the filter\\r\\n' > LoansBought.txt")
            << true;
        // An "Error:" line anywhere fails the check, even when the "no order is placed" line is
        // also there.
        QTest::addRow("service unreachable")
            << QByteArray("printf 'Error: Cannot reach the service\\r\\nTest buy: no order is placed\\r\\n'"
                          " > LoansBought.txt")
            << false;
        QTest::addRow("filter refused")
            << QByteArray("printf 'Error: IntRate needs a number\\r\\n' > LoansBought.txt") << false;
        // "true" ends well but writes nothing, so the day-old good result below must not count.
        QTest::addRow("no new result, an old good one") << QByteArray("true") << false;
        QTest::addRow("tool missing") << QByteArray() << false;
    }
    void filterIndicatorFollowsTheTestBuy()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        Fixture f;
        if (!body.isEmpty())
            f.tool("Mytestbuy.exe", body);
        // The earlier good result is moved back a day, so only a result written by this run can
        // turn the indicator OK.
        f.write(f.working("LoansBought.txt"), "Test buy: no order is placed\r\nLoan 1 grade A\r\n");
        QFile old(f.working("LoansBought.txt"));
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        old.close();
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        form.About1Click();
        QCOMPARE(ui.CheckBox5->isVisible(), ok);
        QCOMPARE(ui.CheckBox5->isChecked(), ok);
        QCOMPARE(ui.CheckBox5->text(), ok ? QStringLiteral("Tested OK") : QStringLiteral("Not OK"));
    }

    // An empty filter is legal and said: under the filter's label while the grid sets no criterion.
    void emptyFilterIsSaid_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("value"); // written into that column's value cell
        QTest::addColumn<bool>("none");
        // Column -1 means the grid is left as created.
        QTest::addRow("fresh grid") << -1 << QByteArray() << true;
        QTest::addRow("a state excluded") << 0 << QByteArray("CA ") << false;
        QTest::addRow("a term") << 10 << QByteArray("36 ") << false;
        QTest::addRow("an interest rate") << 7 << QByteArray("7.50") << false;
        // Blanks alone, the list word "blank", and signs alone all set no criterion, so the note
        // stays.
        QTest::addRow("blanks only") << 1 << QByteArray("   ") << true;
        QTest::addRow("the list word blank") << 4 << QByteArray("blank ") << true;
        QTest::addRow("signs only") << 3 << QByteArray("<=") << true;
    }
    void emptyFilterIsSaid()
    {
        QFETCH(int, column);
        QFETCH(QByteArray, value);
        QFETCH(bool, none);
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        QVERIFY(ui.FilterNote->isVisible()); // a new grid sets nothing
        if (column >= 0)
            ui.xg->setCell(column, 1, value);
        QCOMPARE(ui.FilterNote->isVisible(), none);
        QCOMPARE(ui.FilterNote->text(),
                 none ? QStringLiteral("No criterion set: the buyer takes any loan, highest rate first")
                      : QString());
        QCOMPARE(ui.FilterNote->accessibleDescription(), ui.FilterNote->text());
        // Clearing the cell says it again.
        ui.xg->setCell(column < 0 ? 0 : column, 1, QByteArray());
        QVERIFY(ui.FilterNote->isVisible());
        // On the surface, clear of every other control shown.
        const QRect place = ui.FilterNote->geometry();
        QVERIFY(form.centralWidget()->rect().contains(place));
        for (QWidget *other : form.centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other != ui.FilterNote && other->isVisible())
                QVERIFY2(!other->geometry().intersects(place), qPrintable(other->objectName()));
        }
    }

    // Switching investing on with an empty filter asks first; the box stays unticked while asked, so that
    // no trigger inside the question buys, and after a No.
    void emptyFilterAsksBeforeInvesting_data()
    {
        QTest::addColumn<QByteArray>("state"); // the state column's value; empty: no criterion
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("investing");
        QTest::addColumn<QString>("label");
        QTest::addRow("criterion set: nothing asked")
            << QByteArray("CA ") << QList<bool>{} << true << "Filter OK";
        QTest::addRow("empty, No") << QByteArray() << QList<bool>{false} << false << "No criterion";
        QTest::addRow("empty, Yes") << QByteArray() << QList<bool>{true} << true << "No criterion";
    }
    void emptyFilterAsksBeforeInvesting()
    {
        QFETCH(QByteArray, state);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, investing);
        QFETCH(QString, label);
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        TForm2 form2(f.services, f.runner, form);
        form.setInvestingWindow(&form2);
        form.show();
        ui.xg->setCell(0, 1, state);
        form.StartInvesting1Click();
        QVERIFY(form2.isVisible());
        auto *box = child<QCheckBox>(&form2, "CheckBox1");
        auto *filterLabel = child<QLabel>(&form2, "Label2");
        QCOMPARE(filterLabel->text(), label);
        QCOMPARE(filterLabel->toolTip(), state.isEmpty() ? QStringLiteral("No criterion set: the buyer takes "
                                                                          "any loan, highest rate first")
                                                         : QString());
        // The answers are queued before the click, and the dialogs give them back in order.
        for (bool answer : answers)
            f.dialogs.nextAnswers.enqueue(answer);
        QList<bool> tickedWhileAsked;
        // The tick is recorded each time the question is asked, to show that the box is still
        // unticked while the question is open.
        f.dialogs.onQuestion = [&](const QString &) { tickedWhileAsked << box->isChecked(); };

        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), investing);
        QCOMPARE(box->text(), investing ? QStringLiteral("Investing") : QStringLiteral("Start Investing"));
        QCOMPARE(f.dialogs.questions,
                 answers.isEmpty() ? QStringList()
                                   : QStringList{QStringLiteral("No criterion set: the buyer takes any loan, "
                                                                "highest rate first. Start investing all the "
                                                                "same?")});
        QCOMPARE(tickedWhileAsked, QList<bool>(answers.size(), false));
        // Unticking asks nothing: the number of questions stays equal to the answers queued.
        if (investing) { // switched off and on again: asked again, once
            QTest::mouseClick(box, Qt::LeftButton);
            QVERIFY(!box->isChecked());
            QCOMPARE(f.dialogs.questions.size(), answers.size());
        }
    }

    // A status indicator is no control: Tab passes it by, and no key, click or screen reader's action
    // changes its tick; a screen reader still reads it as a ticked check box named by what it checks.
    void indicatorsAreNoControls()
    {
        Fixture f;
        f.workingSummaryTool();
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        // The window must be active for the key clicks and Tab presses below to reach its
        // controls.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Summary2Click();
        StatusIndicator *box = ui.CheckBox1;
        QVERIFY(box->isVisible() && box->isChecked());

        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        // The key, the mouse, click() and toggle() are all tried in turn, and none of them may
        // change the tick.
        QTest::keyClick(box, Qt::Key_Space);
        QTest::mouseClick(box, Qt::LeftButton);
        box->click();
        box->toggle();
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(box);
        QVERIFY(spoken);
        QCOMPARE(spoken->role(), QAccessible::CheckBox);
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("API key check"));
        QVERIFY(spoken->state().checked);
        QVERIFY(!spoken->state().focusable);
        // An indicator may offer no action interface at all; if it offers one, every action it
        // names is tried.
        if (QAccessibleActionInterface *actions = spoken->actionInterface()) {
            for (const QString &action : actions->actionNames())
                actions->doAction(action);
        }
        QVERIFY(box->isChecked());
        QCOMPARE(box->state(), StatusIndicator::State::Ok);
        QVERIFY(spoken->state().checked);

        // Tab goes round the whole window without stopping at an indicator.
        ui.Edit1->setFocus();
        QSet<QWidget *> reached;
        // The 40 Tab presses give the focus room to go round, and each stop is checked not to be
        // an indicator.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
            QVERIFY2(!qobject_cast<StatusIndicator *>(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget()->objectName()));
        }
        QVERIFY(reached.contains(ui.Panel1));
        QVERIFY(reached.contains(ui.Memo5));
        QVERIFY(reached.contains(ui.Edit6));
    }

    void testBuyingFilterWithoutResultNamesIt()
    {
        Fixture f;
        // The tool ends well but writes no LoansBought.txt.
        f.tool("Mytestbuy.exe", "true");
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        form.About1Click();
        QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("Cannot open file LoansBought.txt.")});
        QVERIFY(ui.Memo5->toPlainText().isEmpty());
        // config.txt and Filter.txt are written before the tool runs and are left in place when
        // its result is missing.
        QVERIFY(QFile::exists(f.working("config.txt")));
        QVERIFY(QFile::exists(f.program("Filter.txt")));
    }

    // A result over the size a pane takes could be opened: the error says it is too large, under the
    // name the command gives the file, and the pane shows none of it.
    void oversizedResultSaysSo_data()
    {
        QTest::addColumn<bool>("testBuy"); // else Summary
        QTest::addRow("Summary") << false;
        QTest::addRow("Test Buying Filter") << true;
    }
    void oversizedResultSaysSo()
    {
        QFETCH(bool, testBuy);
        Fixture f;
        // The tool makes the file one byte over kSmallFileMaxBytes using truncate -s, without
        // writing any content.
        const QByteArray size = QByteArray::number(kSmallFileMaxBytes + 1);
        // The test buy's error names the file as LoansBought.txt, while the summary's error gives
        // Mysummary.txt's full path in the program directory.
        const QString name = testBuy ? QStringLiteral("LoansBought.txt") : f.program("Mysummary.txt");
        f.tool(testBuy ? QStringLiteral("Mytestbuy.exe") : QStringLiteral("Mysummary.exe"),
               "truncate -s " + size +
                   (testBuy ? " LoansBought.txt" : " \"$(dirname \"$0\")/Mysummary.txt\""));
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        testBuy ? form.About1Click() : form.Summary2Click();
        QCOMPARE(f.dialogs.errors, QStringList(QStringLiteral("File %1 is too large: more than %2 bytes.")
                                                   .arg(name)
                                                   .arg(kSmallFileMaxBytes)));
        QVERIFY((testBuy ? ui.Memo5 : ui.Memo1)->toPlainText().isEmpty());
    }

    void failedSaveStopsTestBuyingFilterBeforeItsTool()
    {
        Fixture f;
        // If the tool ran, it would leave a file named started in its directory, which the test
        // then looks for.
        f.tool("Mytestbuy.exe", "touch started");
        // The directory in config.txt's place makes the save fail before Filter.txt is written or
        // the tool is started.
        QVERIFY(QDir().mkpath(f.working("config.txt")));
        TDemoForm form(f.services, f.runner);
        form.show();
        form.About1Click();
        QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral("File access denied.")});
        QVERIFY(f.tools.starts.isEmpty()); // nothing was started that could still come to touch the file
        QVERIFY(!QFile::exists(f.working("started")));
        QVERIFY(!QFile::exists(f.program("Filter.txt")));
        QVERIFY(f.toolSleeper.pauses.isEmpty());
    }

    void mouseUpOverGridClearsPanesOnly()
    {
        Fixture f;
        f.workingSummaryTool();
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        form.Summary2Click();
        ui.Memo2->setPlainText(QStringLiteral("p"));
        ui.Memo5->setPlainText(QStringLiteral("t"));
        // The right button is released over the cell at column 2, row 1 of the grid's second cell
        // surface.
        QTest::mouseRelease(ui.xg->cellSurface(1), Qt::RightButton, {}, ui.xg->cellRect(2, 1).center());
        QVERIFY(ui.Memo1->toPlainText().isEmpty());
        QVERIFY(ui.Memo2->toPlainText().isEmpty());
        QVERIFY(ui.Memo5->toPlainText().isEmpty());
        // The panes are emptied, but the summary's OK indicator stays.
        QVERIFY(ui.CheckBox1->isVisible());
    }

    void helpOpensThePageFromTheProgramDirectoryEachTime()
    {
        Fixture f;
        f.write(f.program("Quorvane.Htm"), "<html></html>");
        TDemoForm form(f.services, f.runner);
        form.Help1Click();
        form.Help1Click();
        // Both clicks open the page by its full path in the program directory, one entry for each
        // click.
        QCOMPARE(f.pages.opened, QStringList(2, f.program("Quorvane.Htm")));
        QCOMPARE(f.dialogs.errors, QStringList());
    }

    // Without its page the command says so instead of starting a browser that shows nothing.
    void helpWithoutThePageShowsTheError()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        form.Help1Click();
        QCOMPARE(f.pages.opened, QStringList());
        QCOMPARE(f.dialogs.errors,
                 QStringList("The help page " + f.program("Quorvane.Htm") + " was not found."));
    }

    // A failing opener's error reaches the error message box whenever the opener gives up: xdg-open
    // without a browser takes seconds. The command returns at once, and the box does not wait to be
    // closed.
    void helpOpenerFailureShowsTheError_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("at once") << QByteArray("exit 3");
        QTest::addRow("after 3 s") << QByteArray("sleep 3; exit 3");
    }
    void helpOpenerFailureShowsTheError()
    {
        QFETCH(QByteArray, body);
        Fixture f;
        f.write(f.program("Quorvane.Htm"), "<html></html>");
        f.tool("opener", body);
        // A real DesktopPageOpener is used with the script as its program, so the failure comes
        // from a process that really ends.
        DesktopPageOpener opener(f.program("opener"));
        // The services are built here, and not by servicesWith, so that this opener takes the
        // place of the usual one.
        Services services{f.dirs,     f.clock,     f.sleeper, f.attributes,
                          f.launcher, f.processes, f.dialogs, opener};
        TDemoForm form(services, f.runner);
        form.Help1Click();
        // The command has returned with nothing posted yet, even for the opener that exits at
        // once.
        QVERIFY(f.dialogs.postedErrors.isEmpty()); // not waited for
        // The check waits up to 15 s, which covers the opener that sleeps 3 s.
        QTRY_COMPARE_WITH_TIMEOUT(f.dialogs.postedErrors.size(), 1, 15000);
        // No full stop is added after ")", which sorts before ".".
        QCOMPARE(f.dialogs.postedErrors.first(),
                 "The help page " + f.program("Quorvane.Htm") +
                     " could not be opened: " + f.program("opener") +
                     " ended with exit code 3 (no browser or other tool to open it was found)");
        // The failure arrives only as a posted error and never in the box that waits to be closed.
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // An opener that ends after its window is gone is let go of quietly; a good end shows nothing.
    void helpOpenerOutcomesAfterTheCommand()
    {
        Fixture f;
        f.write(f.program("Quorvane.Htm"), "<html></html>");
        {
            TDemoForm form(f.services, f.runner);
            form.Help1Click();
            form.Help1Click();
            // Each click leaves one pending outcome, and they are called here by hand.
            QCOMPARE(f.pages.pending.size(), 2);
            // An empty string is a good end, and nothing is posted for it.
            f.pages.pending.at(0)(QString());
            QVERIFY(f.dialogs.postedErrors.isEmpty());
        }
        // The form is gone when this outcome arrives, so its failure must not be posted.
        f.pages.pending.at(1)(QStringLiteral("late failure"));
        QVERIFY(f.dialogs.postedErrors.isEmpty());
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // The masked key is wider than its field; however it arrives, its first character is drawn whole,
    // with background between the field's frame and it, not cut by the left edge.
    void maskedKeyShowsItsFirstCharacterWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("placeholder") << "placeholder";
        QTest::addRow("read from config.txt") << "config";
        QTest::addRow("typed, then the focus moved on") << "typed";
        QTest::addRow("revealed and masked again") << "revealed";
    }
    void maskedKeyShowsItsFirstCharacterWhole()
    {
        QFETCH(QString, how);
        // The key is longer than the field can show when masked, so the start of the text can be
        // pushed past the left edge.
        const QByteArray key = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH=";
        Fixture f;
        if (how == "config")
            f.write(f.working("config.txt"), key + "\r\n42\r\nv1\r\n7\r\n50\r\n200\r\n");
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The key is typed over the old text and the focus then moves on, which is when the field
        // is drawn masked again.
        if (how == "typed") {
            ui.Edit1->setFocus();
            ui.Edit1->selectAll();
            QTest::keyClicks(ui.Edit1, QString::fromLatin1(key));
            ui.Edit2->setFocus();
        } else if (how == "revealed") {
            // The reveal action is toggled on and back off, so the field ends up masked once more.
            auto *reveal = ui.Edit1->findChild<QAction *>("RevealKey");
            QVERIFY(reveal);
            reveal->toggle();
            reveal->toggle();
        }
        QCOMPARE(ui.Edit1->echoMode(), QLineEdit::Password);

        const QImage image = ui.Edit1->grab().toImage();
        // Only the middle row of pixels is scanned, since it crosses the masked characters.
        const int y = image.height() / 2;
        int firstLight = -1;
        int firstDark = -1;
        // Scanning goes from the left and stops at the first dark pixel, taken as the first
        // character's edge. A light pixel, grey above 200, must be found before it, meaning
        // background is drawn between the frame and the character.
        for (int x = 0; x < image.width() && firstDark < 0; ++x) {
            const int grey = qGray(image.pixel(x, y));
            if (grey > 200 && firstLight < 0)
                firstLight = x;
            if (grey < 100)
                firstDark = x;
        }
        QVERIFY(firstDark > 0);
        QVERIFY2(firstLight >= 0 && firstLight < firstDark,
                 qPrintable(QStringLiteral("first glyph pixel at %1, first background at %2")
                                .arg(firstDark)
                                .arg(firstLight)));
    }

    void mouseMoveOverTheSurfaceRestoresTheCursor()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        form.show();
        // A wait cursor is pushed so that its removal can be seen.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(form.centralWidget(), &move);
        // Once the move has reached the central widget, the stack of override cursors is empty
        // again.
        QVERIFY(!QApplication::overrideCursor());
    }
};

// QTEST_MAIN creates the QApplication and runs the slots. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
