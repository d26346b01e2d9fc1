// One buyer at a time per program directory and per account: buyers started together against the real
// marketplace, in one folder and in two folders of one account, a buyer that finds a lock held, a lock
// whose holder was killed, and where the account's lock may live.
#include "FakeService.h"
#include "MarketTestSupport.h"
#include "TestFiles.h"
#include "ToolProcess.h"
#include "common/BuyerLock.h"
#include "platform/LockHolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kKey = "BuyerTestKey000000000000000000";
const QString kAccount = QString::fromLatin1(kKey) + ":1234678:5000:6789123:Main";
const QList<QByteArray> kSettings{kKey, "1234678", "v1", "6789123", "25", "75"};
const QString kReal = QStringLiteral("Myrealbuy.exe");
const QString kTest = QStringLiteral("Mytestbuy.exe");

// The process state letter from /proc: 'T' once a buyer stopped itself.
char processState(qint64 pid)
{
    const QByteArray stat = fileText(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : 0;
}

// What a buyer's own lock path is, as the buyers of this test's environment find it.
QString accountLockPath()
{
    return prepareAccountLockDirectory(LockPlaceInputs::ofProcess()) + accountLockFileName("1234678");
}

// The marketplace at its real rate limit, and two program directories on its one account (a demo folder
// and a per-user one), each holding both buyers. At the real pace a buyer runs long enough for the others
// to find its locks taken.
struct BuyerSetup
{
    QTemporaryDir dataDir;
    MarketProcess market;
    quint16 port = 0;
    ToolProcess tools;
    ToolProcess otherFolder;

    ToolProcess &folder(int n) { return n == 0 ? tools : otherFolder; }

    bool start()
    {
        port = market.start(
            {"--db", dataDir.filePath("m.db"), "--loans-per-release", "50", "--create-account", kAccount});
        if (port == 0)
            return false;
        const QByteArray base = "http://127.0.0.1:" + QByteArray::number(port);
        for (ToolProcess *each : {&tools, &otherFolder}) {
            each->withSeams = true; // a buyer may be held at a step
            if (!each->install(kReal, base) || !each->install(kTest, base))
                return false;
            each->writeConfig(kSettings);
            writeFileAtomic(each->programFile("Filter.txt"), openFilter(), FileErrors::Stream);
        }
        return true;
    }

    // holdAt: the step the buyer stops itself at (QUORVANE_BUYER_HOLD), or none.
    std::unique_ptr<QProcess> launch(const QString &tool, int folderNumber = 0, const QString &holdAt = {})
    {
        ToolProcess &in = folder(folderNumber);
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = in.environment;
        if (!holdAt.isEmpty())
            environment.insert(QStringLiteral("QUORVANE_BUYER_HOLD"), holdAt);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(in.workingDir.path());
        process->setProgram(in.programFile(tool));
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
    void accountLockPlace_data();
    void accountLockPlace();
};

void TestBuyerLock::buyersStartedTogether_data()
{
    QTest::addColumn<QStringList>("buyers"); // in the order they are started
    QTest::addColumn<QList<int>>("folders"); // the program folder of each
    // The others start once the first holds both its locks, or all in the same instant.
    QTest::addColumn<bool>("afterFirstLocks");

    QTest::addRow("two real buyers in the same instant")
        << QStringList{kReal, kReal} << QList<int>{0, 0} << false;
    QTest::addRow("four real buyers in the same instant")
        << QStringList{kReal, kReal, kReal, kReal} << QList<int>{0, 0, 0, 0} << false;
    QTest::addRow("a real buyer while another runs") << QStringList{kReal, kReal} << QList<int>{0, 0} << true;
    QTest::addRow("a test buyer while the real one runs")
        << QStringList{kReal, kTest} << QList<int>{0, 0} << true;
    QTest::addRow("two folders of one account, in the same instant")
        << QStringList{kReal, kReal} << QList<int>{0, 1} << false;
    QTest::addRow("four buyers in two folders of one account")
        << QStringList{kReal, kReal, kReal, kReal} << QList<int>{0, 1, 1, 0} << false;
    QTest::addRow("another folder's buyer while the first runs")
        << QStringList{kReal, kReal} << QList<int>{0, 1} << true;
    QTest::addRow("another folder's test buyer while the real one runs")
        << QStringList{kReal, kTest} << QList<int>{0, 1} << true;
}

void TestBuyerLock::buyersStartedTogether()
{
    QFETCH(QStringList, buyers);
    QFETCH(QList<int>, folders);
    QFETCH(bool, afterFirstLocks);

    BuyerSetup setup;
    QVERIFY(setup.start());
    // What a buyer that ends without a request must leave as it was.
    const QByteArray earlier = "Real buy 2026-12-15 01:01:01\r\nyesterday's order\r\n";
    QDateTime earlierTime[2];
    for (int n : {0, 1}) {
        writeFileAtomic(setup.folder(n).programFile("LoansBought.txt"), earlier, FileErrors::Stream);
        earlierTime[n] = QFileInfo(setup.folder(n).programFile("LoansBought.txt")).lastModified();
    }
    std::vector<std::unique_ptr<QProcess>> runs;
    for (qsizetype i = 0; i < buyers.size(); ++i) {
        runs.push_back(setup.launch(buyers.at(i), folders.at(i)));
        if (i == 0 && afterFirstLocks) {
            QVERIFY(runs.front()->waitForStarted());
            const QString folderLock = setup.folder(folders.at(0)).programFile(kBuyerLockFile);
            const qint64 first = runs.front()->processId();
            const auto holds = [first](const QString &lock) {
                const std::optional<LockHolder> holder = flockHolder(lock);
                return holder && holder->pid == first;
            };
            QTRY_VERIFY_WITH_TIMEOUT(holds(folderLock) && holds(accountLockPath()), 30000);
        }
    }
    for (auto &run : runs)
        QVERIFY(run->waitForFinished(90000));

    int orderingFolder = -1;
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
            orderingFolder = folders.at(i);
            QCOMPARE(errors, QByteArray());
        } else {
            QCOMPARE(run.exitCode(), 3);
            QVERIFY2(errors.count('\n') == 1 && errors.contains("another buyer is running"), errors);
        }
    }
    QCOMPARE(ordering, 1);

    // One order of three notes, and its report is what the user finds beside the buyer that sent it;
    // a folder whose buyers all ended at once keeps its earlier report untouched.
    QCOMPARE(setup.notes().size(), 3);
    for (int n : {0, 1}) {
        const QString path = setup.folder(n).programFile("LoansBought.txt");
        const QByteArray bought = fileText(path);
        if (n == orderingFolder) {
            QVERIFY2(bought.startsWith("Real buy ") && bought.count("The service's answer, order ") == 1 &&
                         bought.count("ORDER_FULFILLED") == 3,
                     bought);
        } else {
            QCOMPARE(bought, earlier);
            QCOMPARE(QFileInfo(path).lastModified(), earlierTime[n]);
        }
    }
    const qsizetype tester = buyers.indexOf(kTest);
    if (tester >= 0) {
        // The test buyer waited: it saw the cash after the order.
        const QByteArray tested = fileText(setup.folder(folders.at(tester)).workingFile("LoansBought.txt"));
        QVERIFY2(tested.contains("\r\nAvailable cash 4925, "), tested);
    }
    QVERIFY(setup.market.stop());
}

void TestBuyerLock::killedHolderLeavesNoLock()
{
    BuyerSetup setup;
    QVERIFY(setup.start());
    // Stopped by itself just before it writes its order down: both locks held, nothing ordered.
    std::unique_ptr<QProcess> first = setup.launch(kReal, 0, QStringLiteral("before-intent"));
    QVERIFY(first->waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(processState(first->processId()), 'T', 30000);
    {
        BuyerLock probe(setup.tools.programFile(kBuyerLockFile));
        QVERIFY2(!probe.take(0), "the first buyer should hold the lock by now");
        BuyerLock account(accountLockPath());
        QVERIFY2(!account.take(0), "the first buyer should hold its account's lock by now");
    }
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(setup.tools.programFile(kBuyerLockFile)));

    // The next buyer takes both locks that the killed one held.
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
    QTest::addColumn<QString>("held"); // by this test: "folder", "account", "folder, then account"; or
                                       // "unusable" when Buyer.lock is a directory
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("result"); // empty: the earlier result stays as it was
    QTest::addColumn<QByteArray>("stderrPart");

    const QByteArray noTest = "Error: Another buyer was still running after forty seconds; no test was made. "
                              "Try again when it has ended\r\n";
    QTest::addRow("real buyer ends at once") << kReal << "folder" << 3 << QByteArray()
                                             << QByteArray("Myrealbuy.exe: another buyer is running in ");
    QTest::addRow("real buyer ends at once, another folder's buyer holds the account")
        << kReal << "account" << 3 << QByteArray()
        << QByteArray("Myrealbuy.exe: another buyer is running for account 1234678; this one ends without a "
                      "request\n");
    QTest::addRow("test buyer gives up after forty seconds")
        << kTest << "folder" << 1 << noTest << QByteArray();
    QTest::addRow("test buyer waits forty seconds for both locks together")
        << kTest << "folder, then account" << 1 << noTest << QByteArray();
    QTest::addRow("real buyer, lock file unusable")
        << kReal << "unusable" << 1 << QByteArray("Error: Cannot use the buyers' lock file ") << QByteArray();
}

void TestBuyerLock::buyerFindsTheLockHeld()
{
    QFETCH(QString, tool);
    QFETCH(QString, held);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, stderrPart);

    FakeService service; // answers nothing it is not asked; no request may reach it
    ToolProcess tools;
    // The test buyer's forty seconds, as eight: the text is pinned to the constant where it is written.
    constexpr int waitMs = 8000;
    if (tool == kTest) {
        tools.withSeams = true;
        tools.environment.insert(QStringLiteral("QUORVANE_TOOL_LOCK_WAIT_MS"), QString::number(waitMs));
    }
    QVERIFY(tools.install(tool, service.base()));
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);
    const QString resultPath =
        tool == kReal ? tools.programFile("LoansBought.txt") : tools.workingFile("LoansBought.txt");
    const QByteArray earlier = "Real buy 2026-12-15 01:01:01\r\nyesterday's order\r\n";
    writeFileAtomic(resultPath, earlier, FileErrors::Stream);
    const QDateTime earlierTime = QFileInfo(resultPath).lastModified();

    std::optional<BuyerLock> folderLock;
    std::optional<BuyerLock> accountLock;
    if (held == "unusable") {
        QVERIFY(QDir(tools.programDir.path()).mkdir(kBuyerLockFile));
    } else {
        if (held.startsWith("folder")) {
            folderLock.emplace(tools.programFile(kBuyerLockFile));
            QVERIFY(folderLock->take(0));
        }
        if (held.endsWith("account")) {
            accountLock.emplace(accountLockPath());
            QVERIFY(accountLock->take(0));
        }
    }
    if (held == "folder, then account") // half the wait on the folder, the rest on the account
        QTimer::singleShot(waitMs / 2, [&folderLock] { folderLock.reset(); });
    QElapsedTimer took;
    took.start();
    QVERIFY(tools.run(tool, 90000));
    QCOMPARE(tools.exitCode, exitCode);
    QCOMPARE(service.requests.size(), 0);
    if (exitCode == 3)
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
    if (tool == kTest) // the wait in all, not the wait for each lock
        QVERIFY2(took.elapsed() >= waitMs && took.elapsed() < waitMs + 3000, // a wait for each would be 12 s
                 qPrintable(QString::number(took.elapsed())));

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

// Where the account's lock is made, and the places a buyer refuses before any request. The buyer's
// runtime directory and temporary directory are the test's own.
void TestBuyerLock::accountLockPlace_data()
{
    QTest::addColumn<QString>("runtimeDir"); // "ours", "open", "foreign", "file" or "unset"
    QTest::addColumn<QString>("fallback");   // <temp>/quorvane-<uid>: "missing", "open", "foreign", "link"
    QTest::addColumn<QString>("lockFile");   // in the place the buyer picks: "missing", "link", "fifo"
    QTest::addColumn<QString>("lockPlace");  // "runtime" or "fallback"; empty when the buyer refuses
    QTest::addColumn<QByteArray>("refusal"); // the result's one line after "Error: ", with <fallback> and
                                             // <lock> standing for those paths

    const QByteArray folder = "Cannot use the folder of the buyers' account locks ";
    const QByteArray file = "Cannot use the buyers' lock file ";
    QTest::addRow("runtime directory of ours") << "ours"
                                               << "missing"
                                               << "missing"
                                               << "runtime" << QByteArray();
    QTest::addRow("runtime directory unset") << "unset"
                                             << "missing"
                                             << "missing"
                                             << "fallback" << QByteArray();
    QTest::addRow("runtime directory open to others") << "open"
                                                      << "missing"
                                                      << "missing"
                                                      << "fallback" << QByteArray();
    QTest::addRow("runtime directory of another user") << "foreign"
                                                       << "missing"
                                                       << "missing"
                                                       << "fallback" << QByteArray();
    QTest::addRow("runtime directory is a file") << "file"
                                                 << "missing"
                                                 << "missing"
                                                 << "fallback" << QByteArray();
    QTest::addRow("fallback open to others")
        << "unset"
        << "open"
        << "missing" << QString() << folder + "<fallback>: other users have access to it";
    QTest::addRow("fallback of another user")
        << "unset"
        << "foreign"
        << "missing" << QString() << folder + "<fallback>: it belongs to another user";
    QTest::addRow("fallback is a link to a folder of ours")
        << "unset"
        << "link"
        << "missing" << QString() << folder + "<fallback>: it is a link";
    QTest::addRow("a link in place of the lock file") << "ours"
                                                      << "missing"
                                                      << "link" << QString() << file + "<lock>: it is a link";
    QTest::addRow("a FIFO in place of the lock file")
        << "ours"
        << "missing"
        << "fifo" << QString() << file + "<lock>: it is not a plain file";
}

void TestBuyerLock::accountLockPlace()
{
    QFETCH(QString, runtimeDir);
    QFETCH(QString, fallback);
    QFETCH(QString, lockFile);
    QFETCH(QString, lockPlace);
    QFETCH(QByteArray, refusal);

    const uint uid = uint(::getuid());
    const uint someoneElse = 65534; // nobody
    if ((runtimeDir == "foreign" || fallback == "foreign") && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");

    QTemporaryDir runtime;
    QTemporaryDir temp;
    const QString fallbackDir = temp.filePath(QStringLiteral("quorvane-%1").arg(uid));
    FakeService service;
    ToolProcess tools;
    QVERIFY(tools.install(kReal, service.base()));
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);
    tools.environment.insert("TMPDIR", temp.path());
    tools.environment.insert("XDG_RUNTIME_DIR", runtime.path());
    const QByteArray runtimeName = QFile::encodeName(runtime.path());
    if (runtimeDir == "unset")
        tools.environment.remove("XDG_RUNTIME_DIR");
    else if (runtimeDir == "open")
        QCOMPARE(::chmod(runtimeName.constData(), 0777), 0);
    else if (runtimeDir == "foreign")
        QCOMPARE(::chown(runtimeName.constData(), someoneElse, someoneElse), 0);
    else if (runtimeDir == "file")
        tools.environment.insert("XDG_RUNTIME_DIR", tools.programFile("Filter.txt"));

    const QByteArray fallbackName = QFile::encodeName(fallbackDir);
    if (fallback == "open") {
        QVERIFY(QDir().mkdir(fallbackDir));
        QCOMPARE(::chmod(fallbackName.constData(), 0777), 0);
    } else if (fallback == "foreign") {
        QVERIFY(QDir().mkdir(fallbackDir));
        QCOMPARE(::chmod(fallbackName.constData(), 0700), 0);
        QCOMPARE(::chown(fallbackName.constData(), someoneElse, someoneElse), 0);
    } else if (fallback == "link") {
        QVERIFY(QDir().mkdir(temp.filePath("mine")));
        QCOMPARE(::chmod(QFile::encodeName(temp.filePath("mine")).constData(), 0700), 0);
        QVERIFY(QFile::link(temp.filePath("mine"), fallbackDir));
    }

    const QString runtimeLock = runtime.filePath("quorvane/" + accountLockFileName("1234678"));
    if (lockFile != "missing") {
        QVERIFY(QDir(runtime.path()).mkdir("quorvane"));
        QCOMPARE(::chmod(QFile::encodeName(runtime.filePath("quorvane")).constData(), 0700), 0);
        if (lockFile == "link") {
            QVERIFY(QFile::link(tools.programFile("Filter.txt"), runtimeLock));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(runtimeLock).constData(), 0600), 0);
        }
    }

    QVERIFY(tools.run(kReal, 30000));
    const QByteArray text = fileText(tools.programFile("LoansBought.txt"));
    if (lockPlace.isEmpty()) {
        // Refused before any request, and it says so in its result.
        QCOMPARE(tools.exitCode, 1);
        QCOMPARE(service.requests.size(), 0);
        const QString expected = QString::fromLatin1("Error: " + refusal + "\r\n")
                                     .replace("<fallback>", QDir::toNativeSeparators(fallbackDir))
                                     .replace("<lock>", QDir::toNativeSeparators(runtimeLock));
        QCOMPARE(QString::fromLatin1(text), expected);
        return;
    }
    // Past both locks: the service was asked (it answers nothing useful, so the buyer then fails).
    QVERIFY2(service.requests.size() > 0, text);
    const QString place = lockPlace == "runtime" ? runtime.filePath("quorvane") : fallbackDir;
    QVERIFY2(QFileInfo(place + '/' + accountLockFileName("1234678")).isFile(), text);
    struct stat info; // filled by lstat
    QCOMPARE(::lstat(QFile::encodeName(place).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QCOMPARE(uint(info.st_uid), uid);
    // Only the place the buyer picked was made.
    QCOMPARE(QFileInfo::exists(lockPlace == "runtime" ? fallbackDir : runtime.filePath("quorvane")), false);
}

QTEST_GUILESS_MAIN(TestBuyerLock)
#include "tst_buyerlock.moc"
