// The four tools as real processes against a scripted service: result files, failures, pacing, one order.
#include "FakeService.h"
#include "TestFiles.h"
#include "ToolProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QByteArray kKey = "SECRET-key-0123456789abcdefghij";
// Lines of config.txt in order. The data rows below show what they are: index 1 is the account
// number (it appears in every request path), 3 the portfolio, 4 the amount per note and 5 the
// maximum per session. Index 0 is the key, which the service receives as the authorization.
const QList<QByteArray> kSettings{kKey, "1234678", "v1", "6789123", "25", "75"};

// The 500 of available cash is more than the maximum per session of 75, so in the buying tests the
// maximum limits how many notes are taken, not the cash.
const QByteArray kSummary =
    R"({"investorId":1234678,"availableCash":500.0,"accountTotal":1200.0,"totalNotes":26})";
// Two portfolios, so the portfolios tool is seen writing one line per entry in the service's
// order; the first matches the portfolio in kSettings.
const QByteArray kPortfolios =
    R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"},{"portfolioId":42,"portfolioName":"Side"}]})";

// Only id, rate, grade and state vary between loans, so filters are exercised on those alone.
// subGrade is the grade with "1" appended: grade "C" gives "C1", as the expected result lines
// read.
QByteArray loanJson(qint64 id, double rate, const char *grade = "C", const char *state = "CA")
{
    return QJsonDocument(QJsonObject{{"id", id},
                                     {"loanAmount", 12000.0},
                                     {"fundedAmount", 3000.0},
                                     {"term", 36},
                                     {"intRate", rate},
                                     {"grade", grade},
                                     {"subGrade", QString::fromLatin1(grade) + "1"},
                                     {"empLength", 60},
                                     {"homeOwnership", "RENT"},
                                     {"annualInc", 65000.0},
                                     {"purpose", "credit_card"},
                                     {"addrState", state},
                                     {"delinq2Yrs", 0},
                                     {"inqLast6Mths", 1}})
        .toJson(QJsonDocument::Compact);
}

// Wraps loan objects in a listing answer. An empty list joins to nothing, giving an empty "loans"
// array.
QByteArray listing(const QList<QByteArray> &loans)
{
    return R"({"asOfDate":"2026-12-16T06:00:00.000-08:00","loans":[)" + loans.join(',') + "]}";
}

// Grades A to C, no state of New York: the worked example's shape.
const QByteArray kFilter = "{\r\n\"addrState\":\r\n\"NY\",\r\n\"AnnualInc\":\r\n \r\n\"EmpLength\":\r\n \r\n"
                           "\"Delinq2yrs\":\r\n \r\n\"Grade\":\r\n\"A B C\",\r\n\"HomeOwnership\":\r\n \r\n"
                           "\"InqLast6Mths\":\r\n \r\n\"IntRate\":\r\n\"7.50\",\r\n\"LoanAmount\":\r\n \r\n"
                           "\"Purpose\":\r\n \r\n\"Term\":\r\n\"36\"\r\n}\r\n";

// Keeps only POST requests, which these tests count as orders. The summary, notes, portfolios and
// listing requests are not POSTs, so an empty result means no order reached the service.
QList<RecordedRequest> ordersOf(const FakeService &service)
{
    QList<RecordedRequest> orders;
    for (const RecordedRequest &request : service.requests) {
        if (request.method == "POST")
            orders << request;
    }
    return orders;
}

// Compares each recorded request with the one before it by their atMs stamps. With fewer than two
// requests the loop never runs and nothing fails. Example: stamps 0, 1000 and 1999 fail on
// requests 1 and 2, which are 999 ms apart.
void verifySpacing(const FakeService &service)
{
    for (qsizetype i = 1; i < service.requests.size(); ++i)
        QVERIFY2(service.requests.at(i).atMs - service.requests.at(i - 1).atMs >= 1000,
                 qPrintable(QStringLiteral("requests %1 and %2 closer than a second").arg(i - 1).arg(i)));
}

} // namespace

class TestCompanionTools : public QObject
{
    Q_OBJECT

private slots:
    void summaryAndPortfolios();
    void failuresEndWithOneLine_data();
    void failuresEndWithOneLine();
    void testBuyListsBestRatesWithinTheMaximum();
    void buyersStopBeforeAnyRequestOnBadInput_data();
    void buyersStopBeforeAnyRequestOnBadInput();
    void realBuyOrdersOnceWithoutOwnedLoans();
    void realBuyAsksAgainUntilALoanPasses();
    void realBuyOrdersIntoNoForeignPortfolio_data();
    void realBuyOrdersIntoNoForeignPortfolio();
    void realBuyNeverRepeatsAnOrder_data();
    void realBuyNeverRepeatsAnOrder();
};

// Runs both read-only tools against one service and checks both result files. It then checks that
// exactly two requests were made, in run order, both under the account number from kSettings and
// with the key as authorization.
void TestCompanionTools::summaryAndPortfolios()
{
    FakeService service;
    service.on("/summary", kSummary);
    service.on("/portfolios", kPortfolios);
    ToolProcess tools;
    QVERIFY(tools.install("Mysummary.exe", service.base()));
    QVERIFY(tools.install("Myportfolios.exe", service.base()));
    tools.writeConfig(kSettings);

    QVERIFY(tools.run("Mysummary.exe"));
    QCOMPARE(tools.exitCode, 0);
    const QByteArray summary = fileText(tools.programFile("Mysummary.txt"));
    // The answer's 500.0 must appear as 500, so whole amounts are written without decimals, and
    // every line ends in CRLF.
    QVERIFY2(summary.contains("availableCash: 500\r\n"), summary);
    QVERIFY(summary.contains("totalNotes: 26\r\n"));

    QVERIFY(tools.run("Myportfolios.exe"));
    QCOMPARE(tools.exitCode, 0);
    // One line per portfolio, id then name, in the order the service listed them.
    QCOMPARE(fileText(tools.programFile("Myportfolios.txt")), QByteArray("6789123 Main\r\n42 Side\r\n"));

    QCOMPARE(service.requests.size(), 2);
    QCOMPARE(service.requests.at(0).path, QByteArray("/api/investor/v1/accounts/1234678/summary"));
    QCOMPARE(service.requests.at(1).path, QByteArray("/api/investor/v1/accounts/1234678/portfolios"));
    QCOMPARE(service.requests.at(0).authorization, kKey);
}

// Each row gives the canned summary answers, or marks the service as unreachable, plus a text that
// the single error line must contain.
void TestCompanionTools::failuresEndWithOneLine_data()
{
    QTest::addColumn<QList<CannedAnswer>>("answers");
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<QByteArray>("expected");

    // The unreachable row needs no answers, because the tool is pointed away from the service.
    const QList<CannedAnswer> none;
    QTest::addRow("wrong key, empty body")
        << QList<CannedAnswer>{{401, ""}} << false << QByteArray("(Unauthorized)");
    QTest::addRow("forbidden with errors")
        << QList<CannedAnswer>{{403, R"({"errors":[{"code":"AUTH","message":"Unauthorized"}]})"}} << false
        << QByteArray("refused the API key or account number (Forbidden): AUTH Unauthorized");
    // A service that repeats the key in its message must not get it into the file.
    QTest::addRow("bad request echoing the key")
        << QList<CannedAnswer>{{400, R"({"errors":[{"field":"investorId","code":"BAD","message":"key )" +
                                         kKey + R"( not valid"}]})"}}
        << false << QByteArray("rejected the request (Bad Request): investorId BAD key <API key> not valid");
    QTest::addRow("too many requests")
        << QList<CannedAnswer>{{429, R"({"errors":[{"code":"RATE_LIMIT","message":"slow down"}]})"}} << false
        << QByteArray("too many requests (Too Many Requests): RATE_LIMIT slow down");
    // Status 200 with a body that is not JSON must be reported as an unreadable answer, not as an
    // HTTP failure.
    QTest::addRow("malformed answer")
        << QList<CannedAnswer>{{200, "<html>oops"}} << false << QByteArray("answer could not be read");
    // Valid JSON that lacks availableCash is still a failure, so a missing amount is never shown
    // as a number.
    QTest::addRow("summary without cash") << QList<CannedAnswer>{{200, R"({"investorId":1})"}} << false
                                          << QByteArray("the summary holds no amount of available cash");
    QTest::addRow("service down") << none << true << QByteArray("Cannot reach the service");
}

// Whatever the failure, the summary tool must exit non-zero and leave a result file of exactly one
// error line, holding no summary field and not the key.
void TestCompanionTools::failuresEndWithOneLine()
{
    QFETCH(QList<CannedAnswer>, answers);
    QFETCH(bool, serviceDown);
    QFETCH(QByteArray, expected);

    QByteArray base;
    FakeService service;
    service.on("/summary", answers);
    base = service.base();
    // `closed` is destroyed at the end of this block, before the tool runs. The port it was given
    // is then free, so the tool's connection is refused rather than answered.
    if (serviceDown) {
        QTcpServer closed; // a port just freed, so nothing listens there
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        base = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
    }
    ToolProcess tools;
    QVERIFY(tools.install("Mysummary.exe", base));
    tools.writeConfig(kSettings);
    QVERIFY(tools.run("Mysummary.exe"));

    QVERIFY(tools.exitCode != 0);
    const QByteArray text = fileText(tools.programFile("Mysummary.txt"));
    // Starting with "Error: " and holding a single CRLF means the file is that one line only, with
    // no partial summary before the error.
    QVERIFY2(text.startsWith("Error: ") && text.count("\r\n") == 1, text);
    QVERIFY2(text.contains(expected), text);
    QVERIFY(!text.contains("availableCash:"));
    // Covers the row whose answer repeats the key: the tool must mask it, not just drop the line.
    QVERIFY(!text.contains(kKey));
}

// The filter drops loan 3 (rate 7.49, below 7.50), loan 5 (grade D) and loan 6 (state NY). Of the
// rest, 75 / 25 = 3 notes take the best rates: 2 (14.25), 4 (12.0) and 7 (11.0). Loan 1 (9.5) is
// left over.
void TestCompanionTools::testBuyListsBestRatesWithinTheMaximum()
{
    FakeService service;
    service.on("/summary", kSummary);
    service.on("/listing",
               listing({loanJson(1, 9.5), loanJson(2, 14.25), loanJson(3, 7.49), loanJson(4, 12.0),
                        loanJson(5, 20.0, "D"), loanJson(6, 18.0, "A", "NY"), loanJson(7, 11.0)}));
    ToolProcess tools;
    QVERIFY(tools.install("Mytestbuy.exe", service.base()));
    tools.writeConfig(kSettings); // 75 per session at 25 a note: three notes
    writeFileAtomic(tools.programFile("Filter.txt"), kFilter, FileErrors::Stream);

    QVERIFY(tools.run("Mytestbuy.exe"));
    QCOMPARE(tools.exitCode, 0);
    const QByteArray text = fileText(tools.workingFile("LoansBought.txt"));
    const qsizetype first = text.indexOf("Loan 2 grade C1 rate 14.25% amount 12000 purpose credit_card");
    const qsizetype second = text.indexOf("Loan 4 ");
    const qsizetype third = text.indexOf("Loan 7 ");
    // first > 0 requires some text before loan 2's line. The three positions must rise, so the
    // lines are listed by falling rate.
    QVERIFY2(first > 0 && first < second && second < third, text);
    QVERIFY(!text.contains("Loan 1 "));
    QVERIFY(!text.contains("Loan 3 ") && !text.contains("Loan 5 ") && !text.contains("Loan 6 "));
    // The test buyer writes its list to the working folder only, never to the program folder.
    QVERIFY(!QFile::exists(tools.programFile("LoansBought.txt")));
    QVERIFY(ordersOf(service).isEmpty());
    // Only the summary and then the listing are requested; a test buy fetches neither notes nor
    // portfolios and posts no order.
    QCOMPARE(service.requests.size(), 2);
    QCOMPARE(service.requests.at(1).path, QByteArray("/api/investor/v1/loans/listing?showAll=true"));
    verifySpacing(service);
}

void TestCompanionTools::buyersStopBeforeAnyRequestOnBadInput_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QList<QByteArray>>("settings");
    QTest::addColumn<QByteArray>("filter");
    QTest::addColumn<QByteArray>("expected");

    // Returns a copy of kSettings with the line at zero-based index `line` replaced, so each row
    // breaks exactly one setting.
    auto with = [](int line, const QByteArray &text) {
        QList<QByteArray> settings = kSettings;
        settings[line] = text;
        return settings;
    };
    // The filter with IntRate's number replaced by a word, for the criterion check.
    QByteArray textInNumber = kFilter;
    textInNumber.replace("\"7.50\"", "\"seven\"");
    const QString test = "Mytestbuy.exe";
    const QString real = "Myrealbuy.exe";
    // "30" is whole dollars but not a multiple of 25, so it fails the multiple check rather than
    // the digit check.
    QTest::addRow("amount not a multiple of 25")
        << test << with(4, "30") << kFilter << QByteArray("Amount per note in config.txt must be a positive");
    QTest::addRow("maximum not a number")
        << real << with(5, "lots") << kFilter
        << QByteArray("Maximum per session in config.txt must be whole dollars in the digits 0 to 9");
    // Dollars are decimal digits only: "$3200" once read as hexadecimal and ordered $12,800 of one loan.
    for (const QByteArray &typed :
         {QByteArray("$19"), QByteArray("0x19"), QByteArray("x19"), QByteArray("1e3"), QByteArray("25.0")}) {
        // Each typed value makes two rows, one on the amount line and one on the maximum line: 5 ×
        // 2 = 10 rows. Each expects the value quoted back after the setting's name.
        for (const auto &[line, name] :
             {std::pair{4, QByteArray("Amount per note")}, std::pair{5, QByteArray("Maximum per session")}}) {
            QTest::addRow("%s %s", name.constData(), typed.constData())
                << real << with(line, typed) << kFilter
                << name + " in config.txt must be whole dollars in the digits 0 to 9, not \"" + typed + "\"";
        }
    }
    // Named for what is wrong: it is digits, too many of them.
    QTest::addRow("amount beyond 32 bits")
        << real << with(4, "2147483650") << kFilter
        << QByteArray(
               "Amount per note in config.txt is too large: \"2147483650\" is more than 2147483647 dollars");
    // A tab stays visible in the result file, where control characters become blanks.
    QTest::addRow("tab behind the maximum")
        << real << with(5, "100\t") << kFilter
        << QByteArray("Maximum per session in config.txt must be whole dollars in the digits 0 to 9, not "
                      "\"100\\t\" (it holds a tab)");
    // The expected message is the multiple-of-25 one, so a leading minus gets past the digit check
    // and is caught by the positive check.
    QTest::addRow("negative amount")
        << real << with(4, "-25") << kFilter
        << QByteArray("Amount per note in config.txt must be a positive multiple of 25, not -25");
    // The test buyer applies the same digit rule as the real buyer.
    QTest::addRow("test buy: amount in hexadecimal")
        << test << with(4, "$19") << kFilter
        << QByteArray("Amount per note in config.txt must be whole dollars in the digits 0 to 9");
    // Text with slashes in the account line is refused before any request path is built from it.
    QTest::addRow("account number not a number")
        << real << with(1, "12/../34") << kFilter
        << QByteArray("account number in config.txt must be a number");
    QTest::addRow("portfolio not a number") << real << with(3, "Main") << kFilter
                                            << QByteArray("portfolio number in config.txt must be a number");
    // The settings are left untouched, so only the filter is at fault.
    QTest::addRow("text in a number criterion")
        << real << kSettings << textInNumber << QByteArray("IntRate needs a number, not \"seven\"");
    // An empty filter column means no Filter.txt is written at all.
    QTest::addRow("no filter") << test << kSettings << QByteArray() << QByteArray("There is no Filter.txt");
}

void TestCompanionTools::buyersStopBeforeAnyRequestOnBadInput()
{
    QFETCH(QString, tool);
    QFETCH(QList<QByteArray>, settings);
    QFETCH(QByteArray, filter);
    QFETCH(QByteArray, expected);

    FakeService service;
    ToolProcess tools;
    QVERIFY(tools.install(tool, service.base()));
    tools.writeConfig(settings);
    // Writes a filter only when the row has one, so the "no filter" row runs without the file
    // rather than with an empty one.
    if (!filter.isEmpty())
        writeFileAtomic(tools.programFile("Filter.txt"), filter, FileErrors::Stream);
    QVERIFY(tools.run(tool));

    QVERIFY(tools.exitCode != 0);
    // The test buyer writes to the working folder, the real buyer to the program folder.
    const QString result =
        tool == "Mytestbuy.exe" ? tools.workingFile("LoansBought.txt") : tools.programFile("LoansBought.txt");
    const QByteArray text = fileText(result);
    QVERIFY2(text.startsWith("Error: ") && text.contains(expected), text);
    // No request of any kind reached the service, so every check of the input comes before the
    // first call.
    QVERIFY(service.requests.isEmpty());
}

void TestCompanionTools::realBuyOrdersOnceWithoutOwnedLoans()
{
    FakeService service;
    service.on("/summary", R"({"availableCash":60.0})"); // cash for two notes, the maximum would allow three
    // Loan 2 is already held, so it is left out despite having the best rate. That leaves loans 4
    // (12.0), 7 (11.0) and 1 (9.5); the cash allows two notes, so loans 4 and 7 are taken.
    service.on("/notes", R"({"myNotes":[{"loanId":2,"noteId":9,"orderId":8,"noteAmount":25}]})");
    service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
    service.on("/listing",
               listing({loanJson(1, 9.5), loanJson(2, 14.25), loanJson(4, 12.0), loanJson(7, 11.0)}));
    // One confirmation is fulfilled and one invests nothing; the result file must report each as
    // the service returned it.
    service.on("/orders", R"({"orderInstructId":555,"orderConfirmations":[
        {"loanId":4,"requestedAmount":25.0,"investedAmount":25.0,"executionStatus":["ORDER_FULFILLED","NOTE_ADDED_TO_PORTFOLIO"]},
        {"loanId":7,"requestedAmount":25.0,"investedAmount":0.0,"executionStatus":["LOAN_AMNT_EXCEEDED"]}]})");
    ToolProcess tools;
    QVERIFY(tools.install("Myrealbuy.exe", service.base()));
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), kFilter, FileErrors::Stream);

    QVERIFY(tools.run("Myrealbuy.exe"));
    QCOMPARE(tools.exitCode, 0);
    const QList<RecordedRequest> orders = ordersOf(service);
    // All chosen loans go in a single order, posted once.
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.at(0).path, QByteArray("/api/investor/v1/accounts/1234678/orders"));
    QCOMPARE(orders.at(0).authorization, kKey);
    const QJsonObject body = QJsonDocument::fromJson(orders.at(0).body).object();
    QCOMPARE(body.value("aid").toInteger(), 1234678);
    const QJsonArray lines = body.value("orders").toArray();
    QCOMPARE(lines.size(), 2);
    // Order lines keep the rate order: 12.0 before 11.0.
    QCOMPARE(lines.at(0).toObject().value("loanId").toInteger(), 4);
    QCOMPARE(lines.at(1).toObject().value("loanId").toInteger(), 7);
    QCOMPARE(lines.at(0).toObject().value("requestedAmount").toDouble(), 25.0);
    // Every order line carries the portfolio from the settings.
    QCOMPARE(lines.at(0).toObject().value("portfolioId").toInteger(), 6789123);

    const QByteArray text = fileText(tools.programFile("LoansBought.txt"));
    QVERIFY2(text.contains("Loan 4 requested 25 invested 25 ORDER_FULFILLED NOTE_ADDED_TO_PORTFOLIO\r\n"),
             text);
    // 0.0 is written as 0, as 25.0 is written as 25.
    QVERIFY(text.contains("Loan 7 requested 25 invested 0 LOAN_AMNT_EXCEEDED\r\n"));
    QVERIFY(!text.contains(kKey));
    verifySpacing(service);
}

// The portfolio of config.txt is checked, whole, against the account's before the listing is asked for;
// one that is not the account's gets no order.
void TestCompanionTools::realBuyOrdersIntoNoForeignPortfolio_data()
{
    QTest::addColumn<QByteArray>("portfolios");
    // The configured number appears inside 67891234 and as a portfolio name. Neither counts as a
    // match; only an equal id does.
    QTest::addRow("a longer number holds its digits")
        << QByteArray(R"({"myPortfolios":[{"portfolioId":67891234,"portfolioName":"6789123"}]})");
    QTest::addRow("another account's")
        << QByteArray(R"({"myPortfolios":[{"portfolioId":55,"portfolioName":"Main"}]})");
    // An empty portfolio list also stops the buy.
    QTest::addRow("none at all") << QByteArray(R"({"myPortfolios":[]})");
}

void TestCompanionTools::realBuyOrdersIntoNoForeignPortfolio()
{
    QFETCH(QByteArray, portfolios);
    FakeService service;
    service.on("/summary", R"({"availableCash":500.0})");
    service.on("/portfolios", portfolios);
    service.on("/notes", R"({"myNotes":[]})");
    service.on("/listing", listing({loanJson(4, 12.0)}));
    service.on("/orders", R"({"orderInstructId":1,"orderConfirmations":[]})");
    ToolProcess tools;
    QVERIFY(tools.install("Myrealbuy.exe", service.base()));
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), kFilter, FileErrors::Stream);

    QVERIFY(tools.run("Myrealbuy.exe"));
    // This refusal ends with exit code 1 exactly, not just any non-zero code.
    QCOMPARE(tools.exitCode, 1);
    const QByteArray text = fileText(tools.programFile("LoansBought.txt"));
    QVERIFY2(text.startsWith("Error: Portfolio 6789123 of config.txt is not one of the account's portfolios; "
                             "nothing was ordered"),
             text);
    // Reduces each path to its last segment. Only summary then portfolios may appear, so notes,
    // listing and orders never follow a failed portfolio check.
    QStringList paths;
    for (const RecordedRequest &request : service.requests)
        paths << QString::fromLatin1(request.path.mid(request.path.lastIndexOf('/') + 1));
    QCOMPARE(paths, QStringList({"summary", "portfolios"}));
}

void TestCompanionTools::realBuyAsksAgainUntilALoanPasses()
{
    FakeService service;
    service.on("/summary", kSummary);
    service.on("/notes", R"({"myNotes":[]})");
    service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
    // The listing answers come in turn. The first has no loans array, the second only loan 1 at
    // 5.0 (below 7.50), and the third adds loan 3 at 16.0, the first loan to pass the filter.
    service.on("/listing",
               {CannedAnswer{200, R"({"asOfDate":"x"})"}, CannedAnswer{200, listing({loanJson(1, 5.0)})},
                CannedAnswer{200, listing({loanJson(1, 5.0), loanJson(3, 16.0)})}});
    service.on("/orders", R"({"orderInstructId":1,"orderConfirmations":[
        {"loanId":3,"requestedAmount":25.0,"investedAmount":25.0,"executionStatus":["ORDER_FULFILLED"]}]})");
    ToolProcess tools;
    QVERIFY(tools.install("Myrealbuy.exe", service.base()));
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), kFilter, FileErrors::Stream);

    QVERIFY(tools.run("Myrealbuy.exe"));
    QCOMPARE(tools.exitCode, 0);
    // Adds one for each request whose path contains "/listing", using the bool as 0 or 1.
    int listings = 0;
    for (const RecordedRequest &request : service.requests)
        listings += request.path.contains("/listing");
    // Exactly three listing requests: the buyer stops asking once a loan passes.
    QCOMPARE(listings, 3);
    QCOMPARE(ordersOf(service).size(), 1);
    QVERIFY(fileText(tools.programFile("LoansBought.txt")).contains("Loan 3 requested 25 invested 25"));
    // The one-second spacing holds between the repeated listing requests too.
    verifySpacing(service);
}

void TestCompanionTools::realBuyNeverRepeatsAnOrder_data()
{
    QTest::addColumn<CannedAnswer>("orderAnswer");
    QTest::addColumn<QByteArray>("expected");

    // The row's name and message tie the 12000 to an answer that arrives after the ten-second
    // limit.
    QTest::addRow("answer slower than the time-out")
        << CannedAnswer{200, "{}", 12000}
        << QByteArray(
               "not repeated; check the account's notes. The service did not answer within ten seconds");
    QTest::addRow("connection closed without an answer")
        << CannedAnswer{200, {}, 0, true}
        << QByteArray("not repeated; check the account's notes. The service closed");
    // For a server error only the status name is required in the message.
    QTest::addRow("server error") << CannedAnswer{500, "{}"} << QByteArray("Internal Server Error");
    // A 200 answer without orderConfirmations counts as unreadable.
    QTest::addRow("malformed confirmation")
        << CannedAnswer{200, R"({"orderInstructId":2})"}
        << QByteArray("not repeated; check the account's notes. The service's answer could not be read");
}

void TestCompanionTools::realBuyNeverRepeatsAnOrder()
{
    QFETCH(CannedAnswer, orderAnswer);
    QFETCH(QByteArray, expected);

    FakeService service;
    service.on("/summary", kSummary);
    service.on("/notes", R"({"myNotes":[]})");
    service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
    service.on("/listing", listing({loanJson(4, 12.0)}));
    // The orders path has a single answer, so a second order would find none.
    service.on("/orders", {orderAnswer});
    ToolProcess tools;
    QVERIFY(tools.install("Myrealbuy.exe", service.base()));
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), kFilter, FileErrors::Stream);

    QVERIFY(tools.run("Myrealbuy.exe"));
    QVERIFY(service.takeAllSent()); // a second order, had the buyer sent one, is among them
    QVERIFY(tools.exitCode != 0);
    // Whatever went wrong with the answer, exactly one order was posted.
    QCOMPARE(ordersOf(service).size(), 1);
    const QByteArray text = fileText(tools.programFile("LoansBought.txt"));
    QVERIFY2(text.startsWith("Error: ") && text.contains(expected), text);
    QVERIFY(text.contains("Loan 4 grade C1 rate 12%")); // what was ordered stays in the file
}

QTEST_GUILESS_MAIN(TestCompanionTools)
#include "tst_companiontools.moc"
