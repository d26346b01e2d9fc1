// The real buyers against the real marketplace, whose listing writes unknown employment lengths as
// "NULL" and as null the way the service did: the buyers read every loan and judge the unknown ones.
#include "FilterText.h"
#include "MarketTestSupport.h"
#include "TestFiles.h"

#include <QJsonArray>
#include <QTemporaryDir>

namespace {

const QString kAccount = "BuyerTestKey000000000000000000:1234678:5000:6789123:Main";
const QByteArray kConfig = "BuyerTestKey000000000000000000\r\n1234678\r\nv1\r\n6789123\r\n25\r\n75\r\n";
// The market is started with this many loans per release and the listing must hold exactly this
// many, so a single release fills it.
constexpr int kLoans = 200;

} // namespace

class TestBuyersMarket : public QObject
{
    Q_OBJECT
private slots:
    void buyersReadUnknownEmployment();
};

void TestBuyersMarket::buyersReadUnknownEmployment()
{
    QTemporaryDir dir;
    MarketProcess market;
    const quint16 port =
        market.start({"--db", dir.filePath("m.db"), "--min-interval-ms", "0", "--loans-per-release",
                      QString::number(kLoans), "--create-account", kAccount});
    QVERIFY(port != 0);

    // What the marketplace lists: some loans without employment, in both of the service's shapes.
    ApiClient client(port, "BuyerTestKey000000000000000000");
    const QJsonArray listed = client.get("loans/listing?showAll=true").json["loans"].toArray();
    QCOMPARE(listed.size(), kLoans);
    int nullStrings = 0;
    int nulls = 0;
    int employedTwoYears = 0;
    // Counts the two unknown shapes apart: a loan whose empLength is the string "NULL" adds to
    // nullStrings, one with JSON null adds to nulls, and only a numeric value of 24 or more adds
    // to employedTwoYears, so 24 counts while 23 or "NULL" does not.
    for (const QJsonValue &loan : listed) {
        const QJsonValue emp = loan["empLength"];
        nullStrings += emp == QJsonValue("NULL");
        nulls += emp.isNull();
        employedTwoYears += emp.isDouble() && emp.toInt() >= 24;
    }
    // Both shapes must be present, or the buyers would not be tried on each of them.
    QVERIFY(nullStrings > 0 && nulls > 0);

    const QString bin = qEnvironmentVariable("QUORVANE_BIN_DIR");
    QTemporaryDir program;
    QTemporaryDir working;
    for (const char *tool : {"Mytestbuy.exe", "Myrealbuy.exe"})
        QVERIFY(QFile::copy(bin + "/" + tool, program.filePath(tool)));
    QVERIFY(writeFile(program.filePath("Companion.cfg"),
                      "base=http://127.0.0.1:" + QByteArray::number(port) + "\r\n"));
    QVERIFY(writeFile(working.filePath("config.txt"), kConfig));
    // A run passes only when the tool finishes within 60 seconds, exits normally and returns 0;
    // the working directory is where config.txt was written.
    auto run = [&](const char *tool) {
        QProcess process;
        process.setWorkingDirectory(working.path());
        process.start(program.filePath(tool), {"param1", "param2"});
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };

    QVERIFY(writeFile(program.filePath("Filter.txt"), openFilter()));
    QVERIFY(run("Mytestbuy.exe"));
    // The test buyer writes its report in the working directory, while the real buyer's report is
    // read from the program directory further down.
    QByteArray text = fileText(working.filePath("LoansBought.txt"));
    QVERIFY2(text.contains(QByteArray::number(kLoans) + " loans listed, " + QByteArray::number(kLoans) +
                           " pass every criterion"),
             text);
    // With the open filter every loan, unknown employment included, must pass, and none may be
    // skipped or reported as an error.
    QVERIFY2(!text.contains("Skipped") && !text.contains("Error"), text);

    QVERIFY(writeFile(program.filePath("Filter.txt"), filterWith({{"EmpLength", "\"2\","}})));
    QVERIFY(run("Mytestbuy.exe"));
    text = fileText(working.filePath("LoansBought.txt"));
    // With the EmpLength filter the expected count is employedTwoYears, so both unknown shapes
    // must fail the criterion rather than pass it or stop the run.
    QVERIFY2(text.contains(QByteArray::number(kLoans) + " loans listed, " +
                           QByteArray::number(employedTwoYears) + " pass every criterion"),
             text);

    // The real buyer orders three loans, each of a borrower employed two years at least.
    QVERIFY(run("Myrealbuy.exe"));
    text = fileText(program.filePath("LoansBought.txt"));
    QVERIFY2(text.contains("The service's answer, order "), text);
    QCOMPARE(text.count("ORDER_FULFILLED"), 3);
    const QJsonArray notes = client.get("accounts/1234678/notes").json["myNotes"].toArray();
    QCOMPARE(notes.size(), 3);
    // Each note is matched by id to its loan in the earlier listing, and that loan must have
    // numeric employment of at least 24; a note whose loan is not in that listing is not checked.
    for (const QJsonValue &note : notes) {
        for (const QJsonValue &loan : listed) {
            if (loan["id"] == note["loanId"])
                QVERIFY2(loan["empLength"].isDouble() && loan["empLength"].toInt() >= 24,
                         qPrintable(QString::number(loan["id"].toInteger())));
        }
    }
    QVERIFY(market.stop());
}

QTEST_GUILESS_MAIN(TestBuyersMarket)
#include "tst_buyersmarket.moc"
