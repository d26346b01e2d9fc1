// A "too many requests" answer is waited out and the request sent again, the order included; every other
// failure of the order still ends the run with one send.
#include "FakeService.h"
#include "TestFiles.h"
#include "ToolProcess.h"

#include <QTest>

namespace {

const QByteArray kKey = "SECRET-key-0123456789abcdefghij";
const QList<QByteArray> kSettings{kKey, "1234678", "v1", "6789123", "25", "75"};
const QByteArray kSummary = R"({"investorId":1234678,"availableCash":500.0})";
const QByteArray kListing =
    R"({"loans":[{"id":4,"loanAmount":12000.0,"intRate":12.0,"term":36,"grade":"C","subGrade":"C1",)"
    R"("empLength":60,"homeOwnership":"RENT","annualInc":65000.0,"purpose":"car","addrState":"CA",)"
    R"("delinq2Yrs":0,"inqLast6Mths":1}]})";
const QByteArray kConfirmation =
    R"({"orderInstructId":7,"orderConfirmations":[{"loanId":4,)"
    R"("requestedAmount":25.0,"investedAmount":25.0,"executionStatus":["ORDER_FULFILLED"]}]})";
const QByteArray kRefusal = R"({"errors":[{"code":"RATE_LIMIT","message":"slow down"}]})";

// The service's refusal, with a Retry-After header when one is given.
CannedAnswer tooMany(const QByteArray &retryAfter = {})
{
    return {429, kRefusal, 0, false,
            "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\n" +
                (retryAfter.isNull() ? QByteArray() : "Retry-After: " + retryAfter + "\r\n") +
                "Content-Length: " + QByteArray::number(kRefusal.size()) + "\r\nConnection: close\r\n\r\n" +
                kRefusal};
}

} // namespace

class TestRateLimit : public QObject
{
    Q_OBJECT

private slots:
    void refusalWaitedOut_data();
    void refusalWaitedOut();
};

void TestRateLimit::refusalWaitedOut_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("refusedPath"); // where the refusals are answered
    QTest::addColumn<QList<CannedAnswer>>("answers");
    QTest::addColumn<int>("sends");      // requests to that path
    QTest::addColumn<int>("leastGapMs"); // between two of them
    QTest::addColumn<int>("mostGapMs");
    QTest::addColumn<QByteArray>("expected"); // in the result file; "Error: " first when it fails

    const QString test = QStringLiteral("Mytestbuy.exe");
    const QString real = QStringLiteral("Myrealbuy.exe");
    const QByteArray ok = "These 1 would be bought";
    const QByteArray bought = "Loan 4 requested 25 invested 25 ORDER_FULFILLED";
    QTest::addRow("summary refused once, no Retry-After")
        << test << QByteArray("/summary") << QList<CannedAnswer>{tooMany(), {200, kSummary}} << 2 << 1000
        << 2500 << ok;
    QTest::addRow("listing refused twice, Retry-After two seconds")
        << test << QByteArray("/listing") << QList<CannedAnswer>{tooMany("2"), tooMany("2"), {200, kListing}}
        << 3 << 2000 << 3500 << ok;
    QTest::addRow("Retry-After an hour is capped")
        << test << QByteArray("/summary") << QList<CannedAnswer>{tooMany("3600"), {200, kSummary}} << 2
        << 5000 << 6500 << ok;
    QTest::addRow("Retry-After as a date counts as none")
        << test << QByteArray("/summary")
        << QList<CannedAnswer>{tooMany("Wed, 16 Dec 2026 07:28:00 GMT"), {200, kSummary}} << 2 << 1000 << 2500
        << ok;
    QTest::addRow("summary refused every time")
        << test << QByteArray("/summary") << QList<CannedAnswer>{tooMany()} << 4 << 1000 << 2500
        << QByteArray(
               "Error: The service reports too many requests (Too Many Requests): RATE_LIMIT slow down");
    QTest::addRow("order refused once, then placed")
        << real << QByteArray("/orders") << QList<CannedAnswer>{tooMany(), {200, kConfirmation}} << 2 << 1000
        << 2500 << bought;
    QTest::addRow("order refused with Retry-After three seconds, then placed")
        << real << QByteArray("/orders") << QList<CannedAnswer>{tooMany("3"), {200, kConfirmation}} << 2
        << 3000 << 4500 << bought;
    QTest::addRow("order refused every time")
        << real << QByteArray("/orders") << QList<CannedAnswer>{tooMany()} << 4 << 1000 << 2500
        << QByteArray("Error: The service reports too many requests (Too Many Requests)");
}

void TestRateLimit::refusalWaitedOut()
{
    QFETCH(QString, tool);
    QFETCH(QByteArray, refusedPath);
    QFETCH(QList<CannedAnswer>, answers);
    QFETCH(int, sends);
    QFETCH(int, leastGapMs);
    QFETCH(int, mostGapMs);
    QFETCH(QByteArray, expected);

    FakeService service;
    service.on("/summary", kSummary);
    service.on("/notes", R"({"myNotes":[]})");
    service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
    service.on("/listing", kListing);
    service.on("/orders", kConfirmation);
    service.on(refusedPath, answers);
    ToolProcess tools;
    QVERIFY(tools.install(tool, service.base()));
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);

    QVERIFY(tools.run(tool));
    const bool fails = expected.startsWith("Error: ");
    QCOMPARE(tools.exitCode, fails ? 1 : 0);
    const QByteArray text =
        fileText(tool == QLatin1String("Myrealbuy.exe") ? tools.programFile("LoansBought.txt")
                                                        : tools.workingFile("LoansBought.txt"));
    QVERIFY2(fails ? text.startsWith(expected) : text.contains(expected), text);

    QList<qint64> times;
    for (qsizetype i = 0; i < service.requests.size(); ++i) {
        const RecordedRequest &request = service.requests.at(i);
        if (request.path.contains(refusedPath))
            times << request.atMs;
        // The spacing holds for every request, the repeated ones included.
        if (i > 0)
            QVERIFY2(request.atMs - service.requests.at(i - 1).atMs >= 1000, request.path);
    }
    QCOMPARE(times.size(), sends);
    for (qsizetype i = 1; i < times.size(); ++i) {
        const qint64 gap = times.at(i) - times.at(i - 1);
        QVERIFY2(gap >= leastGapMs && gap <= mostGapMs, qPrintable(QString::number(gap)));
    }
    if (refusedPath == "/orders") // the same order each time
        QCOMPARE(service.requests.last().body, service.requests.at(service.requests.size() - sends).body);
}

QTEST_GUILESS_MAIN(TestRateLimit)
#include "tst_ratelimit.moc"
