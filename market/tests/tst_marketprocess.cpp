// The marketplace executable: command line, the default rate limit, restarts and two buyers racing for one
// loan.
#include "MarketStore.h"

#include "MarketTestSupport.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace market;

namespace {

// This is the cash of both accounts below, in the same whole-dollar units the command line uses,
// so it can be compared with availableCash directly.
constexpr double kCash = 100000.0;
// The fields follow KEY:INVESTORID:CASH:PORTFOLIOID:PORTFOLIONAME, which is the format
// badCommandLine's error message names: investor 1111, portfolio 11, portfolio name "Main".
const QString kAlice = "KEY-A:1111:100000:11:Main";
// Cash is written here with two decimals to show that both forms are accepted. badCommandLine
// shows that three decimals are refused.
const QString kBob = "KEY-B:2222:100000.00:22:Second";

} // namespace

// Each case runs the real market executable as a child process and talks to it over HTTP through
// MarketProcess and ApiClient.
class TestMarketProcess : public QObject
{
    Q_OBJECT
private slots:
    void badCommandLine_data();
    void badCommandLine();
    void defaultRateLimit();
    void stateKeptAcrossRestart();
    void twoBuyersNeverOverFund_data();
    void twoBuyersNeverOverFund();
};

// Every row expects exit code 1 and this fragment somewhere in standard error.
void TestMarketProcess::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addRow("no database") << QStringList{"--demo"} << "--db FILE is required";
    QTest::addRow("unknown option") << QStringList{"--db", "x.db", "--fast"} << "unknown option '--fast'";
    QTest::addRow("option without value") << QStringList{"--db"} << "--db needs a value";
    QTest::addRow("port out of range")
        << QStringList{"--db", "x.db", "--port", "70000"} << "'70000' is not a valid";
    QTest::addRow("account too short") << QStringList{"--db", "x.db", "--create-account", "K:1:5"}
                                       << "is not KEY:INVESTORID:CASH:PORTFOLIOID:PORTFOLIONAME";
    QTest::addRow("cash not money") << QStringList{"--db", "x.db", "--create-account", "K:1:5.123:2:Main"}
                                    << "'5.123' is not a valid amount of cash";
    // A release period is accepted only together with --demo.
    QTest::addRow("release period without demo")
        << QStringList{"--db", "x.db", "--release-every", "60"} << "--release-every needs --demo";
    // The directory does not exist, so opening the database has to fail at runtime and not during
    // argument parsing.
    QTest::addRow("database in a missing directory")
        << QStringList{"--db", "/nonexistent/dir/x.db"} << "cannot open database";
}

// The process starts in an empty temporary directory, so a relative "x.db" would be created there.
// The final check proves that no refused command line leaves a database file behind, not even one
// that named a valid path. The process must finish within 10 s and write nothing to standard
// output.
void TestMarketProcess::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(qEnvironmentVariable("QUORVANE_BIN_DIR") + "/quorvane-market", arguments);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 1);
    QFETCH(QString, message);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(p.readAllStandardOutput().isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("x.db")));
}

// No --min-interval-ms is given, so the default interval applies. Two requests sent back to back
// must therefore get 200 and then 429 with code RATE_LIMIT. This holds only while the default
// interval is longer than one request's round trip.
void TestMarketProcess::defaultRateLimit()
{
    QTemporaryDir dir;
    MarketProcess market;
    // start returns the listening port, or 0 if the process failed to come up.
    const quint16 port = market.start({"--db", dir.filePath("m.db"), "--create-account", kAlice});
    QVERIFY(port != 0);
    ApiClient client(port, "KEY-A");
    QCOMPARE(client.get("accounts/1111/summary").status, 200);
    const HttpResult second = client.get("accounts/1111/summary");
    QCOMPARE(second.status, 429);
    QCOMPARE(second.json["errors"].toArray().first()["code"].toString(), "RATE_LIMIT");
    QVERIFY(market.stop());
}

void TestMarketProcess::stateKeptAcrossRestart()
{
    QTemporaryDir dir;
    // The same arguments are used for both starts. A fixed seed gives the same generated loans,
    // and an interval of 0 switches the rate limit off, so the requests made one after another are
    // not refused.
    const QStringList arguments{"--db", dir.filePath("m.db"), "--seed", "5", "--min-interval-ms",
                                "0",    "--create-account",   kAlice};
    QJsonArray listed;
    qint64 loanId = 0;
    {
        MarketProcess market;
        const quint16 port = market.start(arguments);
        QVERIFY(port != 0);
        ApiClient client(port, "KEY-A");
        listed = client.get("loans/listing?showAll=true").json["loans"].toArray();
        QCOMPARE(listed.size(), 30); // the first release, listed at start because nothing was in funding
        loanId = listed.first()["id"].toInteger();
        // This places an order of 100 on the first listed loan. The confirmation must show the
        // full 100 as invested.
        const HttpResult order = client.post("accounts/1111/orders", orderBody(1111, loanId, 100, 11));
        QCOMPARE(order.json["orderConfirmations"].toArray().first()["investedAmount"].toDouble(), 100.0);
        QVERIFY(market.stop());
    }
    MarketProcess market;
    const quint16 port = market.start(arguments); // the account named again must not be refilled
    QVERIFY(port != 0);
    ApiClient client(port, "KEY-A");
    // Cash after the restart is kCash minus the 100 invested. Seeing kCash again would mean
    // --create-account had refilled the account.
    QCOMPARE(client.get("accounts/1111/summary").json["availableCash"].toDouble(), kCash - 100.0);
    const QJsonArray notes = client.get("accounts/1111/notes").json["myNotes"].toArray();
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first()["loanId"].toInteger(), loanId);
    const QJsonArray again = client.get("loans/listing?showAll=true").json["loans"].toArray();
    QCOMPARE(again.size(), listed.size()); // no second release at start: loans were still in funding
    // The ordered loan gained exactly the 100 invested, while the last loan is identical in every
    // field, so the restart changed nothing else.
    QCOMPARE(again.first()["fundedAmount"].toDouble(), listed.first()["fundedAmount"].toDouble() + 100.0);
    QCOMPARE(again.last(), listed.last());
    QVERIFY(market.stop());
}

// The two rows are one server handling both buyers, and two processes sharing the same database
// file. The second row passes only if funding is serialized at the database and not just inside
// one process.
void TestMarketProcess::twoBuyersNeverOverFund_data()
{
    QTest::addColumn<bool>("twoServers");
    QTest::addRow("one server") << false;
    QTest::addRow("two servers sharing the file") << true;
}

void TestMarketProcess::twoBuyersNeverOverFund()
{
    QFETCH(bool, twoServers);
    // Together, 2 buyers × 40 orders × 10 lines × 25 = 20000 is asked of a loan of 5000. Exactly
    // 200 lines of 25 can succeed, and every other line has to invest nothing.
    constexpr int kLoanAmount = 5000;
    constexpr int kOrdersEach = 40;
    constexpr int kLinesEach = 10;   // lines of one note each: each order's transaction takes its time
    constexpr double kAmount = 25.0; // together the buyers ask for 20000
    QTemporaryDir dir;
    const QString db = dir.filePath("m.db");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        MarketStore store;
        QString error;
        QVERIFY(store.open(db, &error));
        Loan loan;
        loan.id = 77;
        loan.loanAmount = kLoanAmount;
        loan.grade = "A";
        loan.subGrade = "A1";
        loan.homeOwnership = "RENT";
        loan.purpose = "car";
        loan.addrState = "CA";
        loan.isIncV = "VERIFIED";
        loan.reviewStatus = "APPROVED";
        loan.listD = now.addSecs(-60);
        loan.expD = now.addDays(14);
        QVERIFY2(store.addRelease({loan}, loan.listD, &error), qPrintable(error));
    }
    const QStringList common{
        "--db", db, "--min-interval-ms", "0", "--create-account", kAlice, "--create-account", kBob};
    MarketProcess first, second;
    const quint16 portA = first.start(common);
    // With a single server, both clients use portA and the process named second is never started.
    const quint16 portB = twoServers ? second.start(common) : portA;
    QVERIFY(portA != 0 && portB != 0);

    ApiClient alice(portA, "KEY-A");
    ApiClient bob(portB, "KEY-B");
    QList<QNetworkReply *> replies;
    // Each body repeats the same line on loan 77 kLinesEach times. Its aid matches the investor in
    // the request path, so the key check lets it through.
    auto order = [&](qint64 investor) {
        QJsonArray lines;
        for (int i = 0; i < kLinesEach; ++i)
            lines.append(QJsonObject{{"loanId", 77}, {"requestedAmount", kAmount}});
        return QJsonDocument(QJsonObject{{"aid", investor}, {"orders", lines}}).toJson();
    };
    // All 80 requests go out before any reply is awaited, alternating between the buyers, so their
    // transactions contend for the loan at the same time.
    for (int i = 0; i < kOrdersEach; ++i) {
        replies << alice.send("POST", "accounts/1111/orders", order(1111));
        replies << bob.send("POST", "accounts/2222/orders", order(2222));
    }
    double invested = 0;
    // Even once the loan is full, every request still gets 200. Each line invests either the whole
    // 25 or nothing: 25 divides 5000, so the amount left on the loan is always a multiple of 25.
    for (QNetworkReply *reply : replies) {
        QVERIFY(waitFor(reply));
        const HttpResult r = readResult(reply);
        QCOMPARE(r.status, 200);
        const QJsonArray confirmations = r.json["orderConfirmations"].toArray();
        QCOMPARE(confirmations.size(), kLinesEach);
        for (const QJsonValue &c : confirmations) {
            const double amount = c["investedAmount"].toDouble();
            QVERIFY(amount == 0 || amount == kAmount);
            invested += amount;
        }
    }
    // The confirmations add up to exactly the loan amount: nothing is overfunded, and no capacity
    // is lost.
    QCOMPARE(invested, double(kLoanAmount));
    // Both servers are stopped before the file is opened directly.
    QVERIFY(first.stop());
    if (twoServers)
        QVERIFY(second.stop());

    // The database has to agree three ways with the 5000: the loan's funded amount, the cash that
    // left both accounts, and the sum of the notes held.
    MarketStore store;
    QString error;
    QVERIFY(store.open(db, &error));
    QCOMPARE(store.loan(77)->fundedAmount, kLoanAmount);
    const double spent = 2 * kCash - store.summary(1111)["availableCash"].toDouble() -
                         store.summary(2222)["availableCash"].toDouble();
    QCOMPARE(spent, double(kLoanAmount));
    double held = 0;
    for (qint64 investor : {1111, 2222}) {
        for (const QJsonValue &n : store.notes(investor)["myNotes"].toArray())
            held += n["noteAmount"].toDouble();
    }
    QCOMPARE(held, double(kLoanAmount));
}

QTEST_GUILESS_MAIN(TestMarketProcess)
#include "tst_marketprocess.moc"
