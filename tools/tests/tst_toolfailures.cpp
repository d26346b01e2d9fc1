// The checking tools' failures as the program judges them: whatever went wrong, its own checks must say
// Not OK, and a tool that did its work says nothing on stderr.
#include "FakeService.h"
#include "FilterText.h"
#include "TestFiles.h"
#include "ToolProcess.h"
#include "account/AccountChecks.h"

#include <QDir>
#include <QTest>

namespace {

const QByteArray kKey = "SECRET-key-0123456789abcdefghij";
const QByteArray kPortfolio = "6789123";
// Written by writeConfig as the tools' configuration; kKey and kPortfolio are named on their own
// so the checks below can look for them in a result text.
const QList<QByteArray> kSettings{kKey, "1234678", "v1", kPortfolio, "25", "75"};

// A service message that repeats what the checks look for: the field name and the user's numbers.
QByteArray errorsNaming(const QByteArray &code)
{
    // The message repeats the account number 1234678 and portfolio 6789123 from kSettings, so a
    // tool that copies it into its result puts the user's own numbers there, and the checks must
    // still say Not OK.
    return R"({"errors":[{"field":"availableCash","code":")" + code +
           R"(","message":"portfolio 6789123 of account 1234678 at 10:42"}]})";
}

} // namespace

// Each private slot is a Qt Test case; Qt calls checksSayNotOkAfterAFailure_data first and then
// runs checksSayNotOkAfterAFailure once for every row it added.
class TestToolFailures : public QObject
{
    Q_OBJECT

private slots:
    void checksSayNotOkAfterAFailure_data();
    void checksSayNotOkAfterAFailure();
    void quietOnStderrWhenDone();
    void unwritableResultIsSaidOnStderr();
};

// Crosses every failure with both tools, so the nine failures give eighteen rows, named like
// "Mysummary.exe, bad key".
void TestToolFailures::checksSayNotOkAfterAFailure_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QList<CannedAnswer>>("answers"); // none: nothing listens at the address
    QTest::addColumn<QByteArray>("expected");

    const QString summary = QStringLiteral("Mysummary.exe");
    const QString portfolios = QStringLiteral("Myportfolios.exe");
    struct Failure
    {
        const char *what;
        QList<CannedAnswer> answers;
        QByteArray expected;
        QByteArray missingField; // the answer of the "missing field" row differs per tool
    };
    // Only "connection refused" reaches the test with an empty answer list; "missing field" gets
    // its answers in the loop below.
    const QList<Failure> failures{
        {"bad key", {{401, errorsNaming("AUTH")}}, "(Unauthorized): available cash AUTH", {}},
        {"forbidden", {{403, errorsNaming("FORBIDDEN")}}, "(Forbidden)", {}},
        {"not found", {{404, errorsNaming("NOT_FOUND")}}, "answered \"Not Found\"", {}},
        {"too many requests", {{429, errorsNaming("RATE_LIMIT")}}, "(Too Many Requests)", {}},
        {"server error", {{500, "<html>500 Internal Server Error</html>"}}, "\"Internal Server Error\"", {}},
        {"time-out", {{200, "{}", 12000}}, "did not answer within ten seconds", {}},
        {"unreadable JSON", {{200, R"({"availableCash":5)"}}, "answer could not be read", {}},
        {"missing field", {}, "answer could not be read", "set per tool"},
        {"connection refused", {}, "Cannot reach the service", {}},
    };
    for (const Failure &f : failures) {
        for (const QString &tool : {summary, portfolios}) {
            QList<CannedAnswer> answers = f.answers;
            // A 200 answer that holds the user's numbers but neither availableCash nor
            // portfolioId, the fields the success answers in quietOnStderrWhenDone carry.
            if (!f.missingField.isEmpty()) {
                answers = {{200, tool == summary
                                     ? QByteArray(R"({"investorId":1234678,"accountTotal":6789123})")
                                     : QByteArray(R"({"myPortfolios":[{"portfolioName":"6789123"}]})")}};
            }
            QTest::addRow("%s, %s", qPrintable(tool), f.what) << tool << answers << f.expected;
        }
    }
}

void TestToolFailures::checksSayNotOkAfterAFailure()
{
    QFETCH(QString, tool);
    QFETCH(QList<CannedAnswer>, answers);
    QFETCH(QByteArray, expected);

    // Both paths get the same answers, so either tool meets the failure whichever path it asks
    // first.
    FakeService service;
    service.on("/summary", answers);
    service.on("/portfolios", answers);
    QByteArray base = service.base();
    // The server goes out of scope at the closing brace, which frees its port before the tool is
    // installed and run.
    if (answers.isEmpty()) {
        QTcpServer closed; // a port just freed, so nothing listens there
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        base = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
    }
    ToolProcess tools;
    QVERIFY(tools.install(tool, base));
    tools.writeConfig(kSettings);
    QVERIFY(tools.run(tool));

    // A failure must also show in the exit code, not only in the result file.
    QVERIFY(tools.exitCode != 0);
    const bool isSummary = tool == QLatin1String("Mysummary.exe");
    const QByteArray text = fileText(
        tools.programFile(isSummary ? QStringLiteral("Mysummary.txt") : QStringLiteral("Myportfolios.txt")));
    // The result must be exactly one line: one CRLF, so no multi-line message from the service
    // gets through.
    QVERIFY2(text.startsWith("Error: ") && text.count("\r\n") == 1, text);
    // No tool's failure names the summary's field; the summary check would take it for success.
    QVERIFY2(!summaryPasses(text), text);
    if (!isSummary) {
        // The portfolio field may hold any number; no digit of a failure may answer it.
        QVERIFY2(!portfolioPasses(kPortfolio, text), text);
        // Checking every single digit as the portfolio value makes sure no number in the failure
        // text could be read as a portfolio match, whatever the user configured.
        for (char digit = '0'; digit <= '9'; ++digit)
            QVERIFY2(!portfolioPasses(QByteArray(1, digit), text), text);
    }
    QVERIFY2(text.contains(expected), text);
    // Whatever the service or transport says, the configured key must never reach the result file.
    QVERIFY(!text.contains(kKey));
}

// Four tools run in turn in one program folder, sharing the configuration, the filter file and one
// fake service. Each must exit 0 with nothing on stderr, and then every result file must pass its
// own check.
void TestToolFailures::quietOnStderrWhenDone()
{
    FakeService service;
    service.on("/summary", R"({"investorId":1234678,"availableCash":500.0})");
    service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
    service.on("/notes", R"({"myNotes":[]})");
    service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
    service.on("/listing", R"({"loans":[{"id":4,"loanAmount":12000.0,"intRate":12.0,"term":36,"grade":"C",)"
                           R"("empLength":60,"homeOwnership":"RENT","annualInc":65000.0,"purpose":"car",)"
                           R"("addrState":"CA","delinq2Yrs":0,"inqLast6Mths":1}]})");
    service.on("/orders", R"({"orderInstructId":7,"orderConfirmations":[{"loanId":4,"requestedAmount":25.0,)"
                          R"("investedAmount":25.0,"executionStatus":["ORDER_FULFILLED"]}]})");
    ToolProcess tools;
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);
    for (const QString &tool : {QStringLiteral("Mysummary.exe"), QStringLiteral("Myportfolios.exe"),
                                QStringLiteral("Mytestbuy.exe"), QStringLiteral("Myrealbuy.exe")}) {
        QVERIFY(tools.install(tool, service.base()));
        QVERIFY(tools.run(tool));
        // Checked inside the loop, so a failure names the first tool that broke.
        QCOMPARE(tools.exitCode, 0);
        QCOMPARE(tools.standardError, QByteArray());
    }
    QVERIFY(summaryPasses(fileText(tools.programFile("Mysummary.txt"))));
    QVERIFY(portfolioPasses(kPortfolio, fileText(tools.programFile("Myportfolios.txt"))));
    // The message argument reads the file again, so a failure shows what the buyer actually wrote.
    QVERIFY2(fileText(tools.programFile("LoansBought.txt")).contains("Loan 4 requested 25 invested 25"),
             fileText(tools.programFile("LoansBought.txt")));
}

// A buyer that cannot write its result says so where it can, and where to look instead.
void TestToolFailures::unwritableResultIsSaidOnStderr()
{
    FakeService service;
    service.on("/summary", R"({"investorId":1234678,"availableCash":500.0})");
    service.on("/notes", R"({"myNotes":[]})");
    service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
    service.on("/listing", R"({"loans":[{"id":4,"loanAmount":12000.0,"intRate":12.0,"term":36,"grade":"C",)"
                           R"("empLength":60,"homeOwnership":"RENT","annualInc":65000.0,"purpose":"car",)"
                           R"("addrState":"CA","delinq2Yrs":0,"inqLast6Mths":1}]})");
    service.on("/orders", R"({"orderInstructId":7,"orderConfirmations":[{"loanId":4,"requestedAmount":25.0,)"
                          R"("investedAmount":25.0,"executionStatus":["ORDER_FULFILLED"]}]})");
    ToolProcess tools;
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);
    // A folder of the file's name: the result cannot replace it, whoever runs the test.
    QVERIFY(QDir().mkpath(tools.programFile("LoansBought.txt")));
    // The service answers fully here, so the only failure left is the write of LoadsBought.txt
    // onto the folder.
    QVERIFY(tools.install("Myrealbuy.exe", service.base()));
    QVERIFY(tools.run("Myrealbuy.exe"));
    QCOMPARE(tools.exitCode, 2); // no result file
    // Only the start and end are fixed; the reason between them comes from the failed write and
    // may differ by system.
    QVERIFY2(tools.standardError.startsWith("Myrealbuy.exe: LoansBought.txt could not be written: ") &&
                 tools.standardError.endsWith("; what this run ordered is in the order journal\n"),
             tools.standardError);
}

// Builds main on QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestToolFailures)
#include "tst_toolfailures.moc"
