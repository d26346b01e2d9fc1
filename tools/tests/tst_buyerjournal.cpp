// The real buyer killed at each step of an order against the real marketplace, then run again: the
// journal and the account's notes agree, and no loan is ordered twice.
#include "MarketTestSupport.h"
#include "ProcessState.h"
#include "TestFiles.h"
#include "ToolProcess.h"
#include "account/OrderJournal.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <csignal>
#include <sys/types.h>

namespace {

const QByteArray kKey = "JournalTestKey0000000000000000";
const QByteArray kConfig = kKey + "\r\n1234678\r\nv1\r\n6789123\r\n25\r\n75\r\n"; // three notes of 25

// "status:bought-count" per order, in journal order.
QString journalSummary(const QList<JournalEntry> &entries)
{
    QStringList parts;
    for (const JournalEntry &e : entries) {
        int bought = 0;
        for (const JournalConfirmation &c : e.confirmations)
            bought += c.investedAmount.isPositive();
        parts << (e.status.isEmpty() ? QStringLiteral("open") : e.status) + QLatin1Char(':') +
                     QString::number(bought);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestBuyerJournal : public QObject
{
    Q_OBJECT

private slots:
    void killedAtEachStep_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<bool>("tear");
        QTest::addColumn<QString>("afterKill");
        QTest::addColumn<QString>("afterNextRun");
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("laterSeconds"); // how much later the next run comes, on the tools' clock
        QTest::addRow("before the intent")
            << QByteArray("before-intent") << false << QString() << "answered:3" << 3 << 0;
        // Not in the notes may be the notes lagging: its loans stay out, whatever the clock says.
        QTest::addRow("after the intent, order not sent, next run at once")
            << QByteArray("after-intent") << false << "open:0"
            << "open:0 answered:3" << 3 << 0;
        QTest::addRow("after the intent, order not sent, next run eleven minutes later")
            << QByteArray("after-intent") << false << "open:0"
            << "open:0 answered:3" << 3 << 660;
        QTest::addRow("after sending, answer not written") << QByteArray("after-send") << false << "open:0"
                                                           << "settled:3 answered:3" << 6 << 0;
        QTest::addRow("after the answer") << QByteArray("after-answer") << false << "answered:3"
                                          << "answered:3 answered:3" << 6 << 0;
        QTest::addRow("after sending, then a torn line") << QByteArray("after-send") << true << "open:0"
                                                         << "settled:3 answered:3" << 6 << 0;
    }
    void killedAtEachStep();
};

void TestBuyerJournal::killedAtEachStep()
{
    QFETCH(QByteArray, step);
    QFETCH(bool, tear);
    QFETCH(QString, afterKill);
    QFETCH(QString, afterNextRun);
    QFETCH(int, notes);
    QFETCH(int, laterSeconds);

    QTemporaryDir dir;
    MarketProcess market;
    const quint16 port =
        market.start({"--db", dir.filePath("m.db"), "--min-interval-ms", "0", "--loans-per-release", "40",
                      "--create-account", QString::fromLatin1(kKey) + ":1234678:5000:6789123:Main"});
    QVERIFY(port != 0);

    QTemporaryDir program;
    QTemporaryDir working;
    const QString bin = qEnvironmentVariable("QUORVANE_TEST_TOOLS_DIR"); // the build with the test's seams
    QVERIFY(QFile::copy(bin + "/Myrealbuy.exe", program.filePath("Myrealbuy.exe")));
    QVERIFY(writeFile(program.filePath("Companion.cfg"),
                      "base=http://127.0.0.1:" + QByteArray::number(port) + "\r\n"));
    QVERIFY(writeFile(program.filePath("Filter.txt"), openFilter()));
    QVERIFY(writeFile(working.filePath("config.txt"), kConfig));
    const QString journal = program.filePath(kOrderJournalFileName);
    // The market keeps no pace here, so neither need the buyers.
    QProcessEnvironment quick = QProcessEnvironment::systemEnvironment();
    quick.insert(QStringLiteral("QUORVANE_TOOL_LC_SPACING_MS"), QStringLiteral("20"));
    quick.insert(QStringLiteral("QUORVANE_TOOL_LC_PATIENCE_MS"), QStringLiteral("1000"));

    // The first run stops itself at the step and is killed there.
    {
        QProcess buyer;
        QProcessEnvironment environment = quick;
        environment.insert(QStringLiteral("QUORVANE_BUYER_HOLD"), QString::fromLatin1(step));
        buyer.setProcessEnvironment(environment);
        buyer.setWorkingDirectory(working.path());
        buyer.start(program.filePath("Myrealbuy.exe"), {"param1", "param2"});
        QVERIFY(buyer.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(processState(buyer.processId()), 'T', 30000);
        ::kill(pid_t(buyer.processId()), SIGKILL);
        QVERIFY(buyer.waitForFinished(10000));
        QCOMPARE(buyer.exitStatus(), QProcess::CrashExit);
    }
    QCOMPARE(journalSummary(readOrderJournalFile(journal)), afterKill);
    {
        // What the killed run leaves in LoansBought.txt says it started, not what an earlier run did.
        QFile started(program.filePath("LoansBought.txt"));
        QVERIFY(started.open(QIODevice::ReadOnly));
        QVERIFY(started.readAll().startsWith("run started 20"));
    }
    if (tear) // as a power cut in the middle of a line would leave it
        QVERIFY(writeFile(journal, "{\"v\":1,\"type\":\"outcome\",\"time\":\"2026-12-16T01:01",
                          QIODevice::Append));

    // The next run, undisturbed.
    QProcess buyer;
    QProcessEnvironment later = quick;
    later.insert(QStringLiteral("QUORVANE_TOOL_TIME_OFFSET"), QString::number(laterSeconds));
    buyer.setProcessEnvironment(later);
    buyer.setWorkingDirectory(working.path());
    buyer.start(program.filePath("Myrealbuy.exe"), {"param1", "param2"});
    QVERIFY(buyer.waitForFinished(60000));
    QFile result(program.filePath("LoansBought.txt"));
    QVERIFY(result.open(QIODevice::ReadOnly));
    const QByteArray text = result.readAll();
    QVERIFY2(buyer.exitStatus() == QProcess::NormalExit && buyer.exitCode() == 0, text.constData());
    const QList<JournalEntry> entries = readOrderJournalFile(journal);
    QVERIFY2(journalSummary(entries) == afterNextRun, qPrintable(journalSummary(entries) + "\n" + text));

    // What the journal says was bought is what the account holds, and no loan is there twice.
    ApiClient client(port, kKey);
    const QJsonArray held = client.get("accounts/1234678/notes").json["myNotes"].toArray();
    QCOMPARE(held.size(), notes);
    QMap<qint64, double> onAccount;
    for (const QJsonValue &note : held) {
        QVERIFY2(!onAccount.contains(note["loanId"].toInteger()), "a loan ordered twice");
        onAccount.insert(note["loanId"].toInteger(), note["noteAmount"].toDouble());
    }
    QMap<qint64, double> inJournal;
    for (const JournalEntry &e : entries) {
        QVERIFY(e.settled() || afterNextRun.startsWith(QLatin1String("open")));
        for (const JournalConfirmation &c : e.confirmations) {
            if (c.investedAmount.isPositive()) {
                QVERIFY2(!inJournal.contains(c.loanId), "a loan bought in two orders");
                inJournal.insert(c.loanId, c.investedAmount.toDouble());
            }
        }
    }
    QCOMPARE(inJournal, onAccount);
    QVERIFY(market.stop());
}

QTEST_GUILESS_MAIN(TestBuyerJournal)
#include "tst_buyerjournal.moc"
