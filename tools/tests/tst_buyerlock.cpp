// One buyer at a time per program directory: buyers started together against the real marketplace, a
// buyer that finds the lock held, and a lock whose holder was killed.
#include "../../market/tests/MarketTestSupport.h"
#include "FakeService.h"
#include "ToolProcess.h"
#include "common/BuyerLock.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>
#include <memory>
#include <signal.h>

namespace {

const QByteArray kKey = "BuyerTestKey000000000000000000";
const QString kAccount = QString::fromLatin1(kKey) + ":1234678:5000:6789123:Main";
const QList<QByteArray> kSettings{kKey, "1234678", "v1", "6789123", "25", "75"};
const QString kReal = QStringLiteral("Myrealbuy.exe");
const QString kTest = QStringLiteral("Mytestbuy.exe");

// Every criterion empty: every listed loan passes.
QByteArray openFilter()
{
    QByteArray text = "{\r\n";
    for (const char *key : {"addrState", "AnnualInc", "EmpLength", "Delinq2yrs", "Grade", "HomeOwnership",
                            "InqLast6Mths", "IntRate", "LoanAmount", "Purpose", "Term"})
        text += "\"" + QByteArray(key) + "\":\r\n \r\n";
    return text + "}\r\n";
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The marketplace at its real rate limit, and a program directory holding both buyers.
struct BuyerSetup
{
    QTemporaryDir dataDir;
    MarketProcess market;
    quint16 port = 0;
    ToolProcess tools;

    bool start()
    {
        port = market.start(
            {"--db", dataDir.filePath("m.db"), "--loans-per-release", "50", "--create-account", kAccount});
        if (port == 0)
            return false;
        const QByteArray base = "http://127.0.0.1:" + QByteArray::number(port);
        if (!tools.install(kReal, base) || !tools.install(kTest, base))
            return false;
        tools.writeConfig(kSettings);
        writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);
        return true;
    }

    std::unique_ptr<QProcess> launch(const QString &tool)
    {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(tools.workingDir.path());
        process->setProgram(tools.programFile(tool));
        process->setArguments({QStringLiteral("param1"), QStringLiteral("param2")});
        process->start();
        return process;
    }

    QJsonArray notes()
    {
        ApiClient client(port, kKey);
        QTest::qWait(1100); // the key's turn at the rate limit
        return client.get("accounts/1234678/notes").json["myNotes"].toArray();
    }
};

} // namespace

class TestBuyerLock : public QObject
{
    Q_OBJECT

private slots:
    void buyersStartedTogether_data();
    void buyersStartedTogether();
    void killedHolderLeavesNoLock();
    void marketRefusalWaitedOut();
    void buyerFindsTheLockHeld_data();
    void buyerFindsTheLockHeld();
};

void TestBuyerLock::buyersStartedTogether_data()
{
    QTest::addColumn<QStringList>("buyers"); // in the order they are started
    QTest::addColumn<int>("gapMs");          // between two starts

    QTest::addRow("two real buyers in the same instant") << QStringList{kReal, kReal} << 0;
    QTest::addRow("four real buyers in the same instant") << QStringList{kReal, kReal, kReal, kReal} << 0;
    QTest::addRow("a real buyer while another polls the listing") << QStringList{kReal, kReal} << 1500;
    QTest::addRow("a test buyer while the real one runs") << QStringList{kReal, kTest} << 700;
}

void TestBuyerLock::buyersStartedTogether()
{
    QFETCH(QStringList, buyers);
    QFETCH(int, gapMs);

    BuyerSetup setup;
    QVERIFY(setup.start());
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QString &tool : buyers) {
        if (!runs.empty() && gapMs > 0)
            QTest::qWait(gapMs);
        runs.push_back(setup.launch(tool));
    }
    for (auto &run : runs)
        QVERIFY(run->waitForFinished(90000));

    int ordering = 0;
    for (qsizetype i = 0; i < buyers.size(); ++i) {
        QProcess &run = *runs.at(size_t(i));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        const QByteArray errors = run.readAllStandardError();
        if (buyers.at(i) == kTest) {
            QCOMPARE(run.exitCode(), 0);
            continue;
        }
        if (run.exitCode() == 0) {
            ++ordering;
            QCOMPARE(errors, QByteArray());
        } else {
            QCOMPARE(run.exitCode(), 3);
            QVERIFY2(errors.count('\n') == 1 && errors.contains("another buyer is running"), errors);
        }
    }
    QCOMPARE(ordering, 1);

    // One order of three notes, and its report is what the user finds.
    QCOMPARE(setup.notes().size(), 3);
    const QByteArray bought = fileText(setup.tools.programFile("LoansBought.txt"));
    QVERIFY2(bought.startsWith("Real buy ") && bought.count("The service's answer, order ") == 1 &&
                 bought.count("ORDER_FULFILLED") == 3,
             bought);
    if (buyers.contains(kTest)) {
        // The test buyer waited: it saw the cash after the order.
        const QByteArray tested = fileText(setup.tools.workingFile("LoansBought.txt"));
        QVERIFY2(tested.contains("\r\nAvailable cash 4925, "), tested);
    }
    QVERIFY(setup.market.stop());
}

void TestBuyerLock::killedHolderLeavesNoLock()
{
    BuyerSetup setup;
    QVERIFY(setup.start());
    std::unique_ptr<QProcess> first = setup.launch(kReal);
    QVERIFY(first->waitForStarted());
    QTest::qWait(1000); // its account requests take a second each; the order comes after three
    {
        BuyerLock probe(setup.tools.programDir.path());
        QVERIFY2(!probe.take(0), "the first buyer should hold the lock by now");
    }
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(setup.tools.programFile(kBuyerLockFile)));

    QVERIFY(setup.tools.run(kReal));
    QCOMPARE(setup.tools.exitCode, 0);
    QCOMPARE(setup.notes().size(), 3);
    QVERIFY(fileText(setup.tools.programFile("LoansBought.txt")).contains("The service's answer, order "));
    QVERIFY(setup.market.stop());
}

// The key's turn is taken just before the buyer starts, so the marketplace refuses its first request.
void TestBuyerLock::marketRefusalWaitedOut()
{
    BuyerSetup setup;
    QVERIFY(setup.start());
    ApiClient client(setup.port, kKey);
    QCOMPARE(client.get("accounts/1234678/summary").status, 200);
    QVERIFY(setup.tools.run(kReal));
    QCOMPARE(setup.tools.exitCode, 0);
    QCOMPARE(setup.notes().size(), 3);
    const QByteArray bought = fileText(setup.tools.programFile("LoansBought.txt"));
    QVERIFY2(bought.count("ORDER_FULFILLED") == 3, bought);
    QVERIFY(setup.market.stop());
}

void TestBuyerLock::buyerFindsTheLockHeld_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("lockIsDirectory"); // instead of being held by this test
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("result"); // empty: the earlier result stays as it was
    QTest::addColumn<QByteArray>("stderrPart");

    QTest::addRow("real buyer ends at once")
        << kReal << false << 3 << QByteArray() << QByteArray("Myrealbuy.exe: another buyer is running in ");
    QTest::addRow("test buyer gives up after forty seconds")
        << kTest << false << 1
        << QByteArray("Error: Another buyer was still running after forty seconds; no test was made. Try "
                      "again when it has ended\r\n")
        << QByteArray();
    QTest::addRow("real buyer, lock file unusable")
        << kReal << true << 1 << QByteArray("Error: Cannot use the buyers' lock file ") << QByteArray();
}

void TestBuyerLock::buyerFindsTheLockHeld()
{
    QFETCH(QString, tool);
    QFETCH(bool, lockIsDirectory);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, stderrPart);

    FakeService service; // answers nothing it is not asked; no request may reach it
    ToolProcess tools;
    QVERIFY(tools.install(tool, service.base()));
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);
    const QString resultPath =
        tool == kReal ? tools.programFile("LoansBought.txt") : tools.workingFile("LoansBought.txt");
    const QByteArray earlier = "Real buy 2026-12-15 01:01:01\r\nyesterday's order\r\n";
    writeFileAtomic(resultPath, earlier, FileErrors::Stream);
    const QDateTime earlierTime = QFileInfo(resultPath).lastModified();

    std::optional<BuyerLock> held;
    if (lockIsDirectory) {
        QVERIFY(QDir(tools.programDir.path()).mkdir(kBuyerLockFile));
    } else {
        held.emplace(tools.programDir.path());
        QVERIFY(held->take(0));
    }
    QElapsedTimer took;
    took.start();
    QVERIFY(tools.run(tool, 90000));
    QCOMPARE(tools.exitCode, exitCode);
    QCOMPARE(service.requests.size(), 0);
    if (exitCode == 3)
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
    if (tool == kTest)
        QVERIFY2(took.elapsed() >= 40000, qPrintable(QString::number(took.elapsed())));

    const QByteArray text = fileText(resultPath);
    if (result.isEmpty()) {
        QCOMPARE(text, earlier);
        QCOMPARE(QFileInfo(resultPath).lastModified(), earlierTime);
    } else {
        QVERIFY2(text.startsWith(result) && text.count("\r\n") == 1, text);
    }
    if (stderrPart.isEmpty())
        QCOMPARE(tools.standardError, QByteArray());
    else
        QVERIFY2(tools.standardError.startsWith(stderrPart) && tools.standardError.count('\n') == 1,
                 tools.standardError);
}

QTEST_GUILESS_MAIN(TestBuyerLock)
#include "tst_buyerlock.moc"
