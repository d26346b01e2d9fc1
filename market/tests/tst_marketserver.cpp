// The Investor API over HTTP, in process: routes, the key check, order validation and the rate limit.
#include "MarketServer.h"
#include "MarketService.h"
#include "MarketStore.h"

#include "MarketTestSupport.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace market;

namespace {

// This is the fixed current time. The service clock in initTestCase reports one minute after it.
const QDateTime kNow(QDate(2026, 12, 16), QTime(18, 30), Qt::UTC);
// The AccountSpec fields are key, investor id, cash, portfolio id and portfolio name.
const AccountSpec kAlice{"KEY-A", 1111, 100000, 11, "Main"};
const AccountSpec kBob{"KEY-B", 2222, 100000, 22, "Bob's"};

// This builds an approved, unfunded loan of 1000 that expires 14 days after listing. empLength is
// left unset, so the listing shows it as null.
Loan loanOf(qint64 id, const QDateTime &listD)
{
    Loan l;
    l.id = id;
    l.loanAmount = 1000;
    l.grade = "B";
    l.subGrade = "B2";
    l.intRate = 10.5;
    l.homeOwnership = "OWN";
    l.purpose = "car";
    l.addrState = "NY";
    l.isIncV = "NOT_VERIFIED";
    l.reviewStatus = "APPROVED";
    l.listD = listD;
    l.expD = listD.addDays(14);
    return l;
}

} // namespace

// A single store, service and server serve every test function, so state carries over from one
// test to the next. For example, the order in orderShapes stays in the database, which is why it
// uses loan 2 while the other tests check that loan 3 stays unfunded.
class TestMarketServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void keyCheck_data();
    void keyCheck();
    void malformedOrder_data();
    void malformedOrder();
    void accountEndpoints();
    void listingLatestOrAll();
    void orderShapes();
    void rateLimitPerKey();

private:
    // Members are destroyed in reverse order: the server goes before the service, the service
    // before the store it refers to, and the store before the temporary directory holding its file
    // is removed.
    QTemporaryDir dir_;
    MarketStore store_;
    // This is the fake monotonic clock that the service reads for the rate limit. Tests advance it
    // by hand instead of sleeping.
    qint64 monotonicMs_ = 0;
    std::unique_ptr<MarketService> service_;
    std::unique_ptr<MarketServer> server_;
    quint16 port_ = 0;
};

// Loans 1 and 2 are released four hours early and loan 3 at kNow, so the latest release holds only
// loan 3. The monotonic lambda captures this, so it reads monotonicMs_ as the tests change it.
// Listening on port 0 takes whatever free port the system gives.
void TestMarketServer::initTestCase()
{
    QString error;
    QVERIFY(store_.open(dir_.filePath("market.db"), &error));
    QVERIFY(store_.ensureAccount(kAlice, &error));
    QVERIFY(store_.ensureAccount(kBob, &error));
    const QDateTime earlier = kNow.addSecs(-4 * 3600);
    QVERIFY2(store_.addRelease({loanOf(1, earlier), loanOf(2, earlier)}, earlier, &error), qPrintable(error));
    QVERIFY(store_.addRelease({loanOf(3, kNow)}, kNow, &error));
    service_ = std::make_unique<MarketService>(
        store_, kDefaultMinIntervalMs,
        ServiceClocks{[] { return kNow.addSecs(60); }, [this] { return monotonicMs_; }});
    server_ = std::make_unique<MarketServer>(*service_);
    port_ = server_->listen(QHostAddress::LocalHost, 0);
    QVERIFY(port_ != 0);
}

// QtTest calls init before every test function and before every row of a data-driven one.
void TestMarketServer::init()
{
    // Each test starts past every key's interval.
    monotonicMs_ += 10 * kDefaultMinIntervalMs;
}

// An empty body means a GET; any other body is POSTed.
void TestMarketServer::keyCheck_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body"); // empty: GET
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    // These rows cover a missing key, an unknown key (also on the listing), and a key differing
    // only in case, each expecting 401.
    QTest::addRow("no key") << QByteArray() << "accounts/1111/summary" << QByteArray() << 401
                            << "UNAUTHORIZED";
    QTest::addRow("unknown key") << QByteArray("KEY-X") << "accounts/1111/summary" << QByteArray() << 401
                                 << "UNAUTHORIZED";
    QTest::addRow("unknown key on the listing")
        << QByteArray("KEY-X") << "loans/listing" << QByteArray() << 401 << "UNAUTHORIZED";
    QTest::addRow("key is case sensitive")
        << QByteArray("key-a") << "accounts/1111/summary" << QByteArray() << 401 << "UNAUTHORIZED";
    // With a valid key, naming another investor is refused with 403. This applies whether the
    // other investor is in the path or only in the body's aid.
    QTest::addRow("another investor's summary")
        << QByteArray("KEY-A") << "accounts/2222/summary" << QByteArray() << 403 << "FORBIDDEN";
    QTest::addRow("another investor's notes")
        << QByteArray("KEY-A") << "accounts/2222/notes" << QByteArray() << 403 << "FORBIDDEN";
    QTest::addRow("order for another investor")
        << QByteArray("KEY-A") << "accounts/2222/orders" << orderBody(2222, 3, 25) << 403 << "FORBIDDEN";
    QTest::addRow("aid of another investor")
        << QByteArray("KEY-A") << "accounts/1111/orders" << orderBody(2222, 3, 25) << 403 << "FORBIDDEN";
    QTest::addRow("own summary") << QByteArray("KEY-A") << "accounts/1111/summary" << QByteArray() << 200
                                 << "";
    QTest::addRow("unknown resource")
        << QByteArray("KEY-A") << "accounts/1111/cash" << QByteArray() << 404 << "NOT_FOUND";
    // The key is valid, but the route is not served, so the answer is 404 and not 401 or 403.
    QTest::addRow("other version") << QByteArray("KEY-A") << "../v2/accounts/1111/summary" << QByteArray()
                                   << 404 << "NOT_FOUND";
}

// QTEST compares against the "status" column of the current row. The last check shows that no row,
// including the refused orders, funded loan 3.
void TestMarketServer::keyCheck()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    ApiClient client(port_, key);
    const HttpResult r = body.isEmpty() ? client.get(path) : client.post(path, body);
    QTEST(r.status, "status");
    QFETCH(QString, code);
    if (!code.isEmpty())
        QCOMPARE(r.json["errors"].toArray().first()["code"].toString(), code);
    QCOMPARE(store_.loan(3)->fundedAmount, 0);
}

// Each row lists the fields that the error array must name, in order.
void TestMarketServer::malformedOrder_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("fields");

    QTest::addRow("not JSON") << QByteArray("{\"aid\":1111,") << QStringList{"body"};
    QTest::addRow("a list") << QByteArray("[1,2]") << QStringList{"body"};
    QTest::addRow("no aid") << QByteArray(R"({"orders":[{"loanId":3,"requestedAmount":25}]})")
                            << QStringList{"aid"};
    QTest::addRow("no orders") << QByteArray(R"({"aid":1111})") << QStringList{"orders"};
    QTest::addRow("empty orders") << QByteArray(R"({"aid":1111,"orders":[]})") << QStringList{"orders"};
    QTest::addRow("order not an object")
        << QByteArray(R"({"aid":1111,"orders":[7]})") << QStringList{"orders[0]"};
    QTest::addRow("every bad field named")
        << QByteArray(R"({"aid":1111,"orders":[{"loanId":3,"requestedAmount":25},)"
                      R"({"loanId":"3","requestedAmount":-5,"portfolioId":1.5}]})")
        << QStringList{"orders[1].loanId", "orders[1].requestedAmount", "orders[1].portfolioId"};
    // A loan id must be a whole number, even though JSON numbers can carry a fraction.
    QTest::addRow("fractional loan id")
        << QByteArray(R"({"aid":1111,"orders":[{"loanId":3.5,"requestedAmount":25}]})")
        << QStringList{"orders[0].loanId"};
}

// Every error carries a field, a non-empty code and a non-empty message. The fields are compared
// as a list, so their order matters.
void TestMarketServer::malformedOrder()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, fields);
    const HttpResult r = ApiClient(port_, "KEY-A").post("accounts/1111/orders", body);
    QCOMPARE(r.status, 400);
    QStringList got;
    for (const QJsonValue &e : r.json["errors"].toArray()) {
        got << e["field"].toString();
        QVERIFY(!e["code"].toString().isEmpty());
        QVERIFY(!e["message"].toString().isEmpty());
    }
    QCOMPARE(got, fields);
    // A refused order buys nothing, not even its good lines.
    QCOMPARE(store_.loan(3)->fundedAmount, 0);
}

// The clock is moved one full interval between requests so that the rate limit on KEY-B never
// answers 429. A POST to a route that only serves GET gets 405.
void TestMarketServer::accountEndpoints()
{
    ApiClient client(port_, "KEY-B");
    const HttpResult summary = client.get("accounts/2222/summary");
    QCOMPARE(summary.status, 200);
    for (const char *field : {"investorId", "availableCash", "accountTotal", "accruedInterest",
                              "infundingBalance", "receivedInterest", "receivedPrincipal", "receivedLateFees",
                              "outstandingPrincipal", "totalNotes", "totalPortfolios"})
        QVERIFY2(summary.json.contains(field), field);
    QCOMPARE(summary.json["investorId"].toInteger(), 2222);
    monotonicMs_ += kDefaultMinIntervalMs;
    const HttpResult portfolios = client.get("accounts/2222/portfolios");
    QCOMPARE(portfolios.status, 200);
    const QJsonObject p = portfolios.json["myPortfolios"].toArray().first().toObject();
    QCOMPARE(p["portfolioId"].toInteger(), 22);
    QCOMPARE(p["portfolioName"].toString(), "Bob's");
    QVERIFY(p.contains("portfolioDescription"));
    monotonicMs_ += kDefaultMinIntervalMs;
    const HttpResult wrongMethod = client.post("accounts/2222/summary", "{}");
    QCOMPARE(wrongMethod.status, 405);
}

// Without showAll, only the latest release is listed, which here is loan 3. asOfDate is that
// release's time at the Pacific offset: 18:30 UTC is shown as 10:30 at -08:00.
void TestMarketServer::listingLatestOrAll()
{
    ApiClient client(port_, "KEY-B");
    const HttpResult latest = client.get("loans/listing");
    QCOMPARE(latest.status, 200);
    QCOMPARE(latest.json["loans"].toArray().size(), 1);
    QCOMPARE(latest.json["loans"].toArray().first()["id"].toInteger(), 3);
    QCOMPARE(latest.json["asOfDate"].toString(), "2026-12-16T10:30:00.000-08:00");
    monotonicMs_ += kDefaultMinIntervalMs;
    const HttpResult all = client.get("loans/listing?showAll=true");
    // With showAll, all three loans are listed, because none is funded or past expiry at the
    // service's clock.
    QCOMPARE(all.json["loans"].toArray().size(), 3);
    const QJsonObject loan = all.json["loans"].toArray().first().toObject();
    for (const char *field :
         {"id",        "memberId",    "loanAmount",   "fundedAmount",  "term",      "intRate",
          "grade",     "subGrade",    "empLength",    "homeOwnership", "annualInc", "purpose",
          "addrState", "delinq2Yrs",  "inqLast6Mths", "listD",         "expD",      "isIncV",
          "dti",       "installment", "reviewStatus"})
        QVERIFY2(loan.contains(field), field);
    // loanOf never sets empLength, so the listing carries JSON null for it.
    QVERIFY(loan["empLength"].isNull());
}

// An order of 50 on loan 2 fits the loan and the cash, so it is fully filled. The note's orderId
// is the order's orderInstructId, and the note's "grade" field holds the sub-grade.
void TestMarketServer::orderShapes()
{
    ApiClient client(port_, "KEY-A");
    const HttpResult r = client.post("accounts/1111/orders", orderBody(1111, 2, 50, 11));
    QCOMPARE(r.status, 200);
    QVERIFY(r.json["orderInstructId"].toInteger() > 0);
    const QJsonObject c = r.json["orderConfirmations"].toArray().first().toObject();
    QCOMPARE(c["loanId"].toInteger(), 2);
    QCOMPARE(c["requestedAmount"].toDouble(), 50.0);
    QCOMPARE(c["investedAmount"].toDouble(), 50.0);
    QCOMPARE(c["executionStatus"].toArray(), (QJsonArray{"ORDER_FULFILLED", "NOTE_ADDED_TO_PORTFOLIO"}));
    monotonicMs_ += kDefaultMinIntervalMs;
    const QJsonArray notes = client.get("accounts/1111/notes").json["myNotes"].toArray();
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first()["orderId"].toInteger(), r.json["orderInstructId"].toInteger());
    QCOMPARE(notes.first()["noteAmount"].toDouble(), 50.0);
    QCOMPARE(notes.first()["grade"].toString(), "B2");
}

// The second request comes at the same monotonic time but on another route, and is still refused,
// so the interval belongs to the key and not to the route. KEY-B is served at that same moment. At
// one millisecond short of an interval the request is still refused; at a full interval it is
// served. This shows that refused requests do not restart the interval.
void TestMarketServer::rateLimitPerKey()
{
    ApiClient alice(port_, "KEY-A");
    QCOMPARE(alice.get("accounts/1111/summary").status, 200);
    const HttpResult refused = alice.get("loans/listing");
    QCOMPARE(refused.status, 429);
    QCOMPARE(refused.json["errors"].toArray().first()["code"].toString(), "RATE_LIMIT");
    QCOMPARE(ApiClient(port_, "KEY-B").get("loans/listing").status, 200); // each key has its own interval
    monotonicMs_ += kDefaultMinIntervalMs - 1;
    QCOMPARE(alice.get("loans/listing").status, 429);
    monotonicMs_ += 1; // a full interval after the last request served
    QCOMPARE(alice.get("loans/listing").status, 200);
}

QTEST_GUILESS_MAIN(TestMarketServer)
#include "tst_marketserver.moc"
