// Real loans of a history file listed in place of generated ones: issue order, the fields the buyers
// read on both faces, releases that go on where the last one stopped, and files the market refuses.
#include "HistoryLoans.h"
#include "LoanReleaser.h"
#include "MarketStore.h"
#include "prosper/ProsperListing.h"

#include "MarketTestSupport.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace market;

namespace {

// A fixed clock, so the listing and expiry dates a loan gets can be compared exactly: a loan taken
// at kNow expires 14 days later.
const QDateTime kNow(QDate(2026, 12, 16), QTime(18, 30), Qt::UTC);
// Its first field, KEY-A, is also the key the API client in marketListsTheHistory sends.
const QString kAccount = "KEY-A:1111:1000:11:Main";
// Odd and no multiple of 13: the listing says "unknown" as JSON null and reports inquiries as they are.
constexpr qint64 kFirstId = 501;

// Test data comes from the directory in QUORVANE_TEST_DATA; when that is unset the path becomes
// "/" followed by the name.
QString dataFile(const QString &name)
{
    return qEnvironmentVariable("QUORVANE_TEST_DATA") + "/" + name;
}

// The fields of `expected` as `actual` has them; the others are not compared.
QJsonObject only(const QJsonObject &actual, const QJsonObject &expected)
{
    // Copies from actual every key that expected has, so comparing the result with expected checks
    // just those fields; a key that actual lacks or holds with another value makes the two differ.
    QJsonObject out;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        out[it.key()] = actual.value(it.key());
    return out;
}

// Loan amounts in listing order, which lets a test check issue order and wrap-around in one
// comparison.
QList<int> amounts(const QJsonArray &loans)
{
    QList<int> out;
    for (const QJsonValue &loan : loans)
        out << loan["loanAmount"].toInt();
    return out;
}

} // namespace

class TestHistoryLoans : public QObject
{
    Q_OBJECT
private slots:
    void listedAsTheBuyersRead_data();
    void listedAsTheBuyersRead();
    void releasesGoOnInIssueOrder();
    void marketListsTheHistory();
    void badFileRefused_data();
    void badFileRefused();
};

// Each row names a history file, a position in its issue order and the fields expected on the
// generic face and on the Prosper listing. The rows show the mapping: intRate 7.42 becomes
// borrower_rate 0.0742, annualInc 28800 becomes stated_monthly_income 2400 (a twelfth, as 52000
// gives 4333.33), homeOwnership MORTGAGE sets has_mortgage, and grades A, B, C, D and G are listed
// as ratings AA, A, B, C and HR.
void TestHistoryLoans::listedAsTheBuyersRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("position"); // in issue order
    QTest::addColumn<QJsonObject>("lendingClub");
    QTest::addColumn<QJsonObject>("prosper");
    const QString lc = "lendingclub.csv";
    const QString pr = "prosper.csv.gz";
    QTest::addRow("oldest month, lower id first")
        << lc << 0 << QJsonObject{{"loanAmount", 1500}, {"term", 36},        {"intRate", 7.42},
                                  {"grade", "A"},       {"empLength", 0},    {"homeOwnership", "RENT"},
                                  {"annualInc", 28800}, {"purpose", "car"},  {"addrState", "NY"},
                                  {"delinq2Yrs", 0},    {"inqLast6Mths", 0}, {"fundedAmount", 0}}
        << QJsonObject{{"prosper_rating", "AA"},   {"borrower_rate", 0.0742},       {"listing_term", 36},
                       {"listing_category_id", 6}, {"stated_monthly_income", 2400}, {"has_mortgage", false},
                       {"months_employed", 0},     {"borrower_state", "NY"},        {"listing_amount", 1500}};
    // Unknown employment is null on the generic face and appears on the listing as the status "Not
    // employed".
    QTest::addRow("same month, higher id; employment unknown")
        << lc << 1 << QJsonObject{{"loanAmount", 9975}, {"intRate", 15.27},
                                  {"grade", "C"},       {"empLength", QJsonValue::Null},
                                  {"annualInc", 52000}, {"purpose", "credit_card"},
                                  {"addrState", "FL"},  {"delinq2Yrs", 1},
                                  {"inqLast6Mths", 4}}
        << QJsonObject{{"prosper_rating", "B"},
                       {"listing_category_id", 1},
                       {"stated_monthly_income", 4333.33},
                       {"employment_status_description", "Not employed"}};
    // A loan lacking its delinquencies is skipped when the file loads and takes no position;
    // passedOver() reports that single loan for this file.
    QTest::addRow("a loan lacking its delinquencies passed over")
        << lc << 2
        << QJsonObject{{"loanAmount", 12000},
                       {"grade", "B"},
                       {"empLength", 120},
                       {"homeOwnership", "MORTGAGE"},
                       {"purpose", "debt_consolidation"},
                       {"addrState", "TX"}}
        << QJsonObject{{"prosper_rating", "A"}, {"has_mortgage", true}, {"months_employed", 120}};
    QTest::addRow("newest") << lc << 3
                            << QJsonObject{{"loanAmount", 7200},
                                           {"term", 60},
                                           {"intRate", 18.25},
                                           {"grade", "D"},
                                           {"empLength", 48},
                                           {"homeOwnership", "OWN"},
                                           {"purpose", "small_business"},
                                           {"delinq2Yrs", 2},
                                           {"inqLast6Mths", 3}}
                            << QJsonObject{{"prosper_rating", "C"},
                                           {"listing_term", 60},
                                           {"listing_category_id", 3},
                                           {"has_mortgage", false}};
    // The file has four usable loans, at positions 0 to 3, so position 4 wraps round to the
    // oldest, amount 1500 again.
    QTest::addRow("after the newest, the oldest again")
        << lc << 4 << QJsonObject{{"loanAmount", 1500}} << QJsonObject{{"listing_amount", 1500}};
    // The Prosper file's unrated listing is likewise skipped, leaving two loans; intRate 21 is
    // listed as borrower_rate 0.21.
    QTest::addRow("Prosper, oldest; a listing without a rating passed over")
        << pr << 0
        << QJsonObject{{"loanAmount", 2000},
                       {"term", 60},
                       {"intRate", 21},
                       {"grade", "G"},
                       {"empLength", QJsonValue::Null},
                       {"homeOwnership", "OTHER"},
                       {"annualInc", 30000},
                       {"purpose", "medical_dental"},
                       {"addrState", "NV"},
                       {"delinq2Yrs", 0},
                       {"inqLast6Mths", 0}}
        << QJsonObject{{"prosper_rating", "HR"},
                       {"borrower_rate", 0.21},
                       {"listing_term", 60},
                       {"listing_category_id", 15},
                       {"stated_monthly_income", 2500},
                       {"has_mortgage", false},
                       {"employment_status_description", "Not employed"},
                       {"borrower_state", "NV"},
                       {"listing_amount", 2000}};
    QTest::addRow("Prosper, newest") << pr << 1
                                     << QJsonObject{{"loanAmount", 4000}, {"term", 36},
                                                    {"intRate", 15.8},    {"grade", "C"},
                                                    {"empLength", 26},    {"homeOwnership", "MORTGAGE"},
                                                    {"annualInc", 37000}, {"purpose", "business"},
                                                    {"addrState", "CO"},  {"delinq2Yrs", 4},
                                                    {"inqLast6Mths", 2}}
                                     << QJsonObject{
                                            {"prosper_rating", "B"},    {"borrower_rate", 0.158},
                                            {"listing_category_id", 3}, {"stated_monthly_income", 3083.33},
                                            {"has_mortgage", true},     {"months_employed", 26}};
}

// Loads the file, takes one loan at the row's position with id kFirstId at kNow, and compares only
// the listed fields on both faces; each data file is expected to skip exactly one loan.
void TestHistoryLoans::listedAsTheBuyersRead()
{
    QFETCH(QString, file);
    QFETCH(int, position);
    QFETCH(QJsonObject, lendingClub);
    QFETCH(QJsonObject, prosper);
    QString error;
    const std::optional<HistoryLoans> history = HistoryLoans::load(dataFile(file), &error);
    QVERIFY2(history, qPrintable(error));
    QCOMPARE(history->passedOver(), 1);
    const QList<Loan> loans = history->take(position, 1, kFirstId, kNow);
    QCOMPARE(loans.size(), 1);
    const Loan &loan = loans.first();
    QCOMPARE(loan.id, kFirstId);
    QCOMPARE(loan.listD, kNow);
    QCOMPARE(loan.expD, kNow.addDays(14));
    QCOMPARE(only(loanToJson(loan), lendingClub), lendingClub);
    // The Prosper listing nests bureau values under their own object; they are copied to the top
    // level so the expected fields can name them directly, and a nested key replaces a top-level
    // one of the same name.
    const QJsonObject listing = prosper::listingToJson(loan, prosper::CallerView{true, "ACTIVE"});
    QJsonObject flat = listing;
    const QJsonObject bureau = listing["credit_bureau_values_transunion_indexed"].toObject();
    for (auto it = bureau.begin(); it != bureau.end(); ++it)
        flat[it.key()] = it.value();
    QCOMPARE(only(flat, prosper), prosper);
}

// Drives the store and the releasers in-process on one database file instead of through a market
// process.
void TestHistoryLoans::releasesGoOnInIssueOrder()
{
    QTemporaryDir dir;
    MarketStore store;
    QString error;
    QVERIFY(store.open(dir.filePath("m.db"), &error));
    const std::optional<HistoryLoans> history = HistoryLoans::load(dataFile("lendingclub.csv"), &error);
    QVERIFY2(history, qPrintable(error));
    {
        LoanReleaser releaser(store, 1, 3, 0, [] { return kNow; });
        releaser.setHistory(std::make_shared<const HistoryLoans>(*history));
        QVERIFY2(releaser.start(&error), qPrintable(error));
        QVERIFY2(releaser.release(kNow.addSecs(60), &error), qPrintable(error));
    }
    // A market started again on the same file goes on where the last release stopped.
    LoanReleaser again(store, 1, 3, 0, [] { return kNow; });
    again.setHistory(std::make_shared<const HistoryLoans>(*history));
    // The second releaser gets the same history and releases without start(); the amounts below
    // require it to carry on from what the store holds.
    QVERIFY2(again.release(kNow.addSecs(120), &error), qPrintable(error));
    const QJsonArray listed = store.listing(true, kNow.addSecs(120))["loans"].toArray();
    // The nine amounts run through the file's four usable loans in issue order with no restart at
    // the oldest, and the ids rise by one each, so both the file position and the next id carried
    // over.
    QCOMPARE(amounts(listed), (QList<int>{1500, 9975, 12000, 7200, 1500, 9975, 12000, 7200, 1500}));
    for (qsizetype i = 1; i < listed.size(); ++i)
        QCOMPARE(listed[i]["id"].toInteger(), listed[i - 1]["id"].toInteger() + 1);
}

// The same file through the real process: with three loans per release the first listing holds the
// three oldest usable loans, the first being the car loan.
void TestHistoryLoans::marketListsTheHistory()
{
    QTemporaryDir dir;
    MarketProcess market;
    const quint16 port =
        market.start({"--db", dir.filePath("m.db"), "--create-account", kAccount, "--loans-per-release", "3",
                      "--loans-from", dataFile("lendingclub.csv")});
    QVERIFY(port != 0);
    ApiClient client(port, "KEY-A");
    const QJsonArray listed = client.get("loans/listing?showAll=true").json["loans"].toArray();
    QCOMPARE(amounts(listed), (QList<int>{1500, 9975, 12000}));
    QCOMPARE(listed[0]["purpose"].toString(), "car");
    QVERIFY(market.stop());
}

// Each row gives file content and a phrase that must appear in the market's error output.
void TestHistoryLoans::badFileRefused_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("message");
    // The header a lending history must begin with; the "no loans" row is this header alone.
    const QByteArray header = "id,loan_amnt,funded_amnt,term,int_rate,grade,emp_length,home_ownership,"
                              "annual_inc,issue_d,loan_status,purpose,addr_state,delinq_2yrs,inq_last_6mths,"
                              "total_pymnt,total_rec_prncp,recoveries,last_pymnt_d\n";
    QTest::addRow("missing") << QByteArray() << "File not found";
    QTest::addRow("not a loan history") << QByteArray("name,age\nAnn,41\n") << "not the header";
    QTest::addRow("no loans") << header << "holds no loan";
    // A row whose delinq_2yrs and inq_last_6mths fields are empty, so no loan in the file has
    // every value a listing needs.
    QTest::addRow("no loan a listing can carry")
        << header + "1,1000,1000,36,0.1,A,1 year,RENT,50000,2010-01-01,Fully Paid,car,CA,,,0,0,0,\n"
        << "holds no loan with every value";
    QTest::addRow("truncated gzip") << QByteArray::fromHex("1f8b0800000000000003") << "ends early";
}

void TestHistoryLoans::badFileRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("history.csv");
    // The file is written only for non-empty content, so the "missing" row finds nothing at that
    // path.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QProcess p;
    // Runs the binary directly because it must fail at startup: the process has to finish on its
    // own within 10 seconds with exit code 2.
    p.start(
        qEnvironmentVariable("QUORVANE_BIN_DIR") + "/quorvane-market",
        {"--db", dir.filePath("m.db"), "--port", "0", "--create-account", kAccount, "--loans-from", path});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The error must name the path given, nothing may go to standard output, and the refused
    // history must leave no database file behind.
    QVERIFY2(err.startsWith("quorvane-market: cannot list loans from " + path), qPrintable(err));
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(p.readAllStandardOutput().isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("m.db")));
}

QTEST_GUILESS_MAIN(TestHistoryLoans)
#include "tst_historyloans.moc"
