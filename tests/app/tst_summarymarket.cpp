// The program itself against the local marketplace: "Summary" runs the real Mysummary.exe, which asks
// the marketplace, and both account indicators turn OK.
#include "FakeSeams.h"
#include "MainControls.h"
#include "RenamedTools.h"
#include "app/MainWindow.h"
#include "platform/Processes.h"
#include "platform/TextFile.h"
#include "platform/ui/StatusIndicator.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestSummaryMarket : public QObject
{
    Q_OBJECT

private slots:
    void summaryAgainstTheMarketplace_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ok");
        QTest::addRow("the account's key") << "SummaryTestKey0000000000000000" << true;
        QTest::addRow("a wrong key") << "WrongKey" << false;
    }
    void summaryAgainstTheMarketplace()
    {
        QFETCH(QString, key);
        QFETCH(bool, ok);
        const QString bin = qEnvironmentVariable("QUORVANE_BIN_DIR");
        QTemporaryDir root;
        const Directories dirs{root.path() + "/prog/", root.path() + "/work/"};
        QVERIFY(QDir().mkpath(dirs.program));
        QVERIFY(QDir().mkpath(dirs.working));
        QVERIFY(QFile::copy(bin + "/Mysummary.exe", RenamedTools::place(dirs.program, "Mysummary.exe")));

        QProcess market;
        market.start(bin + "/quorvane-market",
                     {"--port", "0", "--db", root.filePath("market.db"), "--create-account",
                      "SummaryTestKey0000000000000000:1234678:5000:6789123:Main"});
        QVERIFY(market.waitForStarted());
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += market.readAllStandardOutput(), said.contains('\n')), 10000);
        const QString port = listening.match(QString::fromLatin1(said)).captured(1);
        QVERIFY2(!port.isEmpty(), said.constData());
        writeFileAtomic(dirs.programFile("Companion.cfg"), "base=http://127.0.0.1:" + port.toLatin1() + "\n",
                        FileErrors::Stream);

        FakeSeams fakes;
        RecordingSleeper toolSleeper;
        RenamedTools tools; // the summary tool runs under a name of this test's own
        // A pause lasts until the tool has ended, so that one pause is the whole wait.
        toolSleeper.onSleep = [&](int) {
            QVERIFY(QTest::qWaitFor([&] { return tools.lastStartEnded(); }, 30000));
        };
        Services services = fakes.servicesWith(dirs, tools, tools);
        ToolRunner runner{dirs, tools, tools, toolSleeper, fakes.dialogs};

        TDemoForm form(services, runner);
        const MainControls ui(form);
        ui.Edit1->setText(key);
        form.Panel1Click(); // the tool reads config.txt as last saved
        form.show();
        form.Summary2Click();

        QVERIFY(fakes.dialogs.errors.isEmpty());
        QCOMPARE(ui.CheckBox1->isVisible(), ok);
        QCOMPARE(ui.CheckBox2->isVisible(), ok);
        QCOMPARE(ui.Memo1->toPlainText().contains("availableCash: 5000"), ok);
        QVERIFY(!ui.Memo1->toPlainText().contains(key)); // the key never appears in a result

        market.terminate();
        QVERIFY(market.waitForFinished(5000));
    }
};

QTEST_MAIN(TestSummaryMarket)
#include "tst_summarymarket.moc"
