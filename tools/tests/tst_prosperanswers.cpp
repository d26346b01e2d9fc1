// Prosper's answers as it really gives them: captured answers of public clients, small pages of our own,
// every criterion's mapping at its edges, and the answers that must be refused.
#include "SharedData.h"
#include "loanfilter/LoanFilter.h"
#include "platform/AppError.h"
#include "prosper/ProsperAnswers.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <functional>

namespace {

// The text loanValue shows for a value that was not read, written the way the tables write it.
const QByteArray kUnknown = "unknown";
// Marks a criterionMapping row whose listing must land in the skipped list instead of being read.
const QByteArray kSkipped = "skipped";

// Our own Prosper fixtures. A file that cannot be opened yields an empty array, which readAnswer
// turns into a failure.
QByteArray ownFile(const QString &name)
{
    QFile file(QFINDTESTDATA(QStringLiteral("tests/data/prosper/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Folder prefix of the captured answers in the shared folder, used by readAnswer and by the
// READ_SHARED calls.
const QString kCaptured = QStringLiteral("real-answers/prosper/");

// Reads `name` into `data`: a name starting "own:" is a fixture of ours, any other a captured answer in
// the shared folder. False where the test must return.
bool readAnswer(const QString &name, QByteArray &data, const char *file, int line)
{
    // Names without the own: prefix go to readSharedFile with the caller's file and line, so a
    // failure points at the test.
    if (!name.startsWith(QLatin1String("own:")))
        return readSharedFile(kCaptured + name, data, file, line);
    // mid(4) drops the four characters of "own:", so "own:listings-page.json" reads
    // tests/data/prosper/listings-page.json.
    data = ownFile(name.mid(4));
    if (data.isEmpty())
        QTest::qFail(qPrintable(name + QStringLiteral(" is missing")), file, line);
    // An empty fixture counts as missing, and qFail has already reported it at the caller's
    // position.
    return !data.isEmpty();
}

// Returns from the calling test function when the answer cannot be read. The do/while(false) makes
// the macro a single statement, so it behaves under an unbraced if.
#define READ_ANSWER(name, data)                                                                              \
    do {                                                                                                     \
        if (!readAnswer((name), (data), __FILE__, __LINE__))                                                 \
            return;                                                                                          \
    } while (false)

// A captured answer in the v2 listing shape, read relative to kCaptured.
const QString kV2Listing =
    QStringLiteral("derived/grahamtt__prosper-api__test_client.py___SEARCH_LISTINGS_RESULT.json");
// A captured answer in the older search shape, which lacks some of the v2 members.
const QString kSearch2015 =
    QStringLiteral("mtlynch__gofn-prosper__search_test.go__search_listings_answer.json");

// The shown helpers write a read value or kUnknown, so zero and unknown stay apart: shownCount(0)
// gives "0", and an empty optional gives "unknown".
QByteArray shownNumber(std::optional<double> v)
{
    return v ? numberText(*v) : kUnknown;
}
QByteArray shownNumber(std::optional<Decimal> v)
{
    return v ? v->text() : kUnknown;
}
QByteArray shownCount(std::optional<int> v)
{
    return v ? QByteArray::number(*v) : kUnknown;
}

// One field of a loan as text, the way the tables below name it.
QByteArray loanValue(const Loan &loan, const QByteArray &field)
{
    // A field name not listed here gives a text that no table expects, so a mistyped name fails
    // its comparison instead of matching.
    if (field == "id")
        return QByteArray::number(loan.id);
    if (field == "loanAmount")
        return shownNumber(loan.loanAmount);
    if (field == "intRate")
        return shownNumber(loan.intRate);
    if (field == "term")
        return shownCount(loan.term);
    if (field == "grade")
        return loan.grade.value_or(kUnknown);
    if (field == "empLengthMonths")
        return shownCount(loan.empLengthMonths);
    if (field == "homeOwnership")
        return loan.homeOwnership.value_or(kUnknown);
    if (field == "annualInc")
        return shownNumber(loan.annualInc);
    if (field == "purpose")
        return loan.purpose.value_or(kUnknown);
    if (field == "addrState")
        return loan.addrState.value_or(kUnknown);
    if (field == "delinq2Yrs")
        return shownCount(loan.delinq2Yrs);
    if (field == "inqLast6Mths")
        return shownCount(loan.inqLast6Mths);
    return "no such field " + field;
}

// Wraps the raw text in brackets so a bare scalar such as 3000 or "A" parses as a JSON document. A
// raw text that is not JSON gives an empty array, whose at(0) is an undefined value.
QJsonValue jsonValue(const QByteArray &raw)
{
    return QJsonDocument::fromJson("[" + raw + "]").array().at(0);
}

// Key of the nested credit bureau object; the tu.<name> paths in the tables edit members inside
// it.
const QByteArray kTuName = "credit_bureau_values_transunion_indexed";

// A biddable v2 listing of our own that passes every criterion of filterFor() while its values are known.
QJsonObject typicalListing()
{
    // Each value meets its bound in filterFor, some exactly at the edge. Monthly income 3000 times
    // 12 is the 36000 minimum, the rate 0.1395 is the 13.95 minimum, and listing_amount equals the
    // 10000 maximum. The two flags and amount_remaining make the listing orderable, and
    // listing_number 5001 is the id the tests look up.
    return QJsonDocument::fromJson(
               R"({"listing_number": 5001, "listing_amount": 10000.0, "borrower_rate": 0.1395,
        "listing_term": 48, "prosper_rating": "AA", "months_employed": 46.0, "has_mortgage": true,
        "stated_monthly_income": 3000.0, "listing_category_id": 7, "borrower_state": "AL",
        "amount_remaining": 2500.0, "biddable": true, "invested": false,
        "credit_bureau_values_transunion_indexed": {"g041s_accounts_30_or_more_days_past_due_ever": 0.0,
            "g218b_number_of_delinquent_accounts": 0.0, "g980s_inquiries_in_the_last_6_months": 1.0}})")
        .object();
}

// The typical listing with one field (a TransUnion one as "tu.<name>") given another raw JSON value;
// an empty value leaves the field out.
QJsonObject listingWith(const QByteArray &path, const QByteArray &raw)
{
    // The nested object is copied out, edited and put back, since value() hands back a copy. A
    // path equal to kTuName itself has no "tu." prefix, so it replaces or removes the whole nested
    // object at the top level.
    QJsonObject listing = typicalListing();
    const bool inTu = path.startsWith("tu.");
    QJsonObject tu = listing.value(QLatin1String(kTuName)).toObject();
    QJsonObject &target = inTu ? tu : listing;
    const QString name = QString::fromLatin1(inTu ? path.mid(3) : path);
    // An empty raw text removes the field, which the tables use for a value Prosper leaves out.
    if (raw.isEmpty())
        target.remove(name);
    else
        target.insert(name, jsonValue(raw));
    if (inTu)
        listing.insert(QLatin1String(kTuName), tu);
    return listing;
}

// result_count always matches the items given. total_count defaults to the same number, and a
// larger total stands for further pages.
QJsonObject pageOf(const QList<QJsonObject> &listings, int total = -1)
{
    QJsonArray items;
    for (const QJsonObject &listing : listings)
        items << listing;
    return QJsonObject{
        {"result", items}, {"result_count", items.size()}, {"total_count", total < 0 ? items.size() : total}};
}

// Each criterion set to a bound the typical listing meets.
LoanFilter filterFor(const QByteArray &key)
{
    // A key not listed below returns a filter that asks nothing, so every loan passes it.
    LoanFilter f;
    if (key == "AnnualInc")
        f.minAnnualInc = Decimal::whole(36000);
    else if (key == "EmpLength")
        f.minEmpLengthYears = 1;
    else if (key == "Delinq2yrs")
        f.maxDelinq2Yrs = 0;
    else if (key == "Grade")
        f.grades = {"AA", "A"};
    else if (key == "HomeOwnership")
        f.homeOwnerships = {"MORTGAGE"};
    else if (key == "InqLast6Mths")
        f.maxInqLast6Mths = 2;
    else if (key == "IntRate")
        f.minIntRate = 13.95;
    else if (key == "LoanAmount")
        f.maxLoanAmount = Decimal::whole(10000);
    else if (key == "Purpose")
        f.purposes = {"other"};
    else if (key == "Term")
        f.terms = {48};
    else if (key == "addrState")
        f.excludedStates = {"NY"};
    return f;
}

// Runs one reader and returns the text of the AppError it throws, or an empty text when it returns
// normally. Other exceptions are not caught here.
QString errorOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const AppError &error) {
        return error.text();
    }
    return {};
}

} // namespace

class TestProsperAnswers : public QObject
{
    Q_OBJECT

private slots:
    void listingValues_data();
    void listingValues();
    void criterionMapping_data();
    void criterionMapping();
    void listingPage();
    void orderable_data();
    void orderable();
    void pageEnvelope_data();
    void pageEnvelope();
    void criteriaReadings_data();
    void criteriaReadings();
    void account_data();
    void account();
    void notes_data();
    void notes();
    void orders_data();
    void orders();
    void orderRefused_data();
    void orderRefused();
    void times_data();
    void times();
};

// Each row is a file, a listing id, a field and the text loanValue must give, one row per field so
// a failure names its field.
void TestProsperAnswers::listingValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("expected");

    // The only public v2 listing (2023), value by value.
    const struct
    {
        const char *field;
        const char *expected;
    } v2[] = {{"loanAmount", "10000"},   {"intRate", "13.95"},       {"term", "48"},
              {"grade", "AA"},           {"empLengthMonths", "46"},  {"homeOwnership", "MORTGAGE"},
              {"annualInc", "99999.96"}, {"purpose", "other"},       {"addrState", "AL"},
              {"delinq2Yrs", "0"},       {"inqLast6Mths", "unknown"}}; // g980s -4.0 is a code
    // Monthly income is multiplied by 12, so the v2 figure 99999.96 comes from 8333.33, as in the
    // criterionMapping row of that name.
    for (const auto &row : v2)
        QTest::addRow("v2 2023 %s", row.field)
            << kV2Listing << qint64(11111111) << QByteArray(row.field) << QByteArray(row.expected);

    // The retired search of 2015: no TransUnion object and no has_mortgage, and its Experian figures
    // (inquiries_last6_months 3, delinquencies_last7_years 14, is_homeowner) must not stand in.
    const struct
    {
        const char *field;
        const char *expected;
    } old[] = {{"loanAmount", "8000"},
               {"intRate", "17.06"},
               {"term", "36"},
               {"grade", "C"},
               {"empLengthMonths", "72"},
               {"homeOwnership", "unknown"},
               {"annualInc", "36000"},
               {"purpose", "large_purchases"},
               {"addrState", "MD"},
               {"delinq2Yrs", "unknown"},
               {"inqLast6Mths", "unknown"}};
    // Without has_mortgage and the nested bureau object, the three fields are unknown. The listing
    // is still read, not skipped, since listingValues demands an empty skipped list.
    for (const auto &row : old)
        QTest::addRow("search 2015 %s", row.field)
            << kSearch2015 << qint64(4247229) << QByteArray(row.field) << QByteArray(row.expected);

    // Our own page: part months, codes, categories 0 and 21.
    const struct
    {
        qint64 id;
        const char *field;
        const char *expected;
    } own[] = {{9100001, "empLengthMonths", "11"},
               {9100001, "annualInc", "65000.04"},
               {9100001, "delinq2Yrs", "1"},
               {9100001, "inqLast6Mths", "2"},
               {9100001, "homeOwnership", "NO_MORTGAGE"},
               {9100002, "delinq2Yrs", "unknown"},
               {9100002, "purpose", "unknown"},
               {9100002, "empLengthMonths", "unknown"},
               {9100003, "purpose", "special_occasion"},
               {9100003, "intRate", "6.99"}};
    // %lld puts the qint64 id into the row name, so rows for the same field stay apart by listing.
    for (const auto &row : own)
        QTest::addRow("own %lld %s", row.id, row.field) << QStringLiteral("own:listings-page.json") << row.id
                                                        << QByteArray(row.field) << QByteArray(row.expected);
}

void TestProsperAnswers::listingValues()
{
    QFETCH(QString, file);
    QFETCH(qint64, id);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, expected);
    QByteArray data;
    READ_ANSWER(file, data);

    // The whole page is read and must skip nothing, so every listing in each file must be readable
    // before one field is compared.
    const ProsperListings read = prosperListings(answerObject(data));
    QVERIFY2(read.listing.skipped.isEmpty(), read.listing.skipped.value(0));
    QCOMPARE(read.listing.loans.size(), read.listing.entries);
    // The listing is found by id, so the table does not depend on its position in the page.
    const auto loan = std::find_if(read.listing.loans.begin(), read.listing.loans.end(),
                                   [&](const Loan &l) { return l.id == id; });
    QVERIFY(loan != read.listing.loans.end());
    QCOMPARE(loanValue(*loan, field), expected);
}

void TestProsperAnswers::criterionMapping_data()
{
    QTest::addColumn<QByteArray>("path");     // listing field, "tu.<name>" inside the TransUnion object
    QTest::addColumn<QByteArray>("raw");      // its JSON value; empty: left out
    QTest::addColumn<QByteArray>("field");    // the loan's field it becomes
    QTest::addColumn<QByteArray>("expected"); // the loan's value, "unknown", or "skipped" (listing left out)
    QTest::addColumn<QByteArray>("key");      // the criterion judging it
    QTest::addColumn<bool>("passes");

    // Edges around each bound in filterFor: 2999.99 a month is 35999.88 a year, under the 36000
    // minimum; months_employed 11.9 is cut to 11, under one year, while 12 and 12.0 meet it;
    // 0.1394 is 13.94, under 13.95; 10000.01 is over the 10000 maximum. Negative bureau values are
    // codes and read as unknown. Fractional counts, rates above 1 and wrong types skip the
    // listing.
    const struct
    {
        const char *name;
        const char *path;
        const char *raw;
        const char *field;
        const char *expected;
        const char *key;
        bool passes;
    } rows[] = {
        {"income 3000 a month", "stated_monthly_income", "3000", "annualInc", "36000", "AnnualInc", true},
        {"income a cent short", "stated_monthly_income", "2999.99", "annualInc", "35999.88", "AnnualInc",
         false},
        {"income 8333.33 exact", "stated_monthly_income", "8333.33", "annualInc", "99999.96", "AnnualInc",
         true},
        {"income missing", "stated_monthly_income", "", "annualInc", "unknown", "AnnualInc", false},
        {"income as text", "stated_monthly_income", "\"$3000\"", "annualInc", "skipped", "AnnualInc", false},
        {"income negative", "stated_monthly_income", "-3000", "annualInc", "skipped", "AnnualInc", false},
        {"months 11.9", "months_employed", "11.9", "empLengthMonths", "11", "EmpLength", false},
        {"months 12", "months_employed", "12", "empLengthMonths", "12", "EmpLength", true},
        {"months 12.0", "months_employed", "12.0", "empLengthMonths", "12", "EmpLength", true},
        {"months missing", "months_employed", "", "empLengthMonths", "unknown", "EmpLength", false},
        {"months null", "months_employed", "null", "empLengthMonths", "unknown", "EmpLength", false},
        {"months negative", "months_employed", "-1", "empLengthMonths", "skipped", "EmpLength", false},
        {"rating A", "prosper_rating", "\"A\"", "grade", "A", "Grade", true},
        {"rating HR", "prosper_rating", "\"HR\"", "grade", "HR", "Grade", false},
        {"rating N/A", "prosper_rating", "\"N/A\"", "grade", "unknown", "Grade", false},
        {"rating lower case", "prosper_rating", "\"aa\"", "grade", "unknown", "Grade", false},
        {"rating a number", "prosper_rating", "1", "grade", "skipped", "Grade", false},
        {"mortgage false", "has_mortgage", "false", "homeOwnership", "NO_MORTGAGE", "HomeOwnership", false},
        {"mortgage missing", "has_mortgage", "", "homeOwnership", "unknown", "HomeOwnership", false},
        {"mortgage as text", "has_mortgage", "\"true\"", "homeOwnership", "skipped", "HomeOwnership", false},
        {"category 0", "listing_category_id", "0", "purpose", "unknown", "Purpose", false},
        {"category 22", "listing_category_id", "22", "purpose", "unknown", "Purpose", false},
        {"category 1", "listing_category_id", "1", "purpose", "debt_consolidation", "Purpose", false},
        {"category 7.5", "listing_category_id", "7.5", "purpose", "skipped", "Purpose", false},
        {"rate 0.1394", "borrower_rate", "0.1394", "intRate", "13.94", "IntRate", false},
        {"rate above 1", "borrower_rate", "1.5", "intRate", "skipped", "IntRate", false},
        {"rate as text", "borrower_rate", "\"0.1395\"", "intRate", "skipped", "IntRate", false},
        {"rate finer than a millionth", "borrower_rate", "0.13950001", "intRate", "skipped", "IntRate",
         false},
        {"term 36", "listing_term", "36", "term", "36", "Term", false},
        {"term 48.5", "listing_term", "48.5", "term", "skipped", "Term", false},
        {"amount a cent over", "listing_amount", "10000.01", "loanAmount", "10000.01", "LoanAmount", false},
        {"amount as text", "listing_amount", "\"$10000\"", "loanAmount", "skipped", "LoanAmount", false},
        {"state NY", "borrower_state", "\"NY\"", "addrState", "NY", "addrState", false},
        {"state missing", "borrower_state", "", "addrState", "unknown", "addrState", false},
        {"past due ever 2", "tu.g041s_accounts_30_or_more_days_past_due_ever", "2.0", "delinq2Yrs", "2",
         "Delinq2yrs", false},
        {"delinquent now 1", "tu.g218b_number_of_delinquent_accounts", "1.0", "delinq2Yrs", "1", "Delinq2yrs",
         false},
        {"past due ever code -4", "tu.g041s_accounts_30_or_more_days_past_due_ever", "-4.0", "delinq2Yrs",
         "unknown", "Delinq2yrs", false},
        {"delinquent now code -1", "tu.g218b_number_of_delinquent_accounts", "-1", "delinq2Yrs", "unknown",
         "Delinq2yrs", false},
        {"past due ever 0.5", "tu.g041s_accounts_30_or_more_days_past_due_ever", "0.5", "delinq2Yrs",
         "skipped", "Delinq2yrs", false},
        {"no TransUnion object", kTuName.constData(), "", "delinq2Yrs", "unknown", "Delinq2yrs", false},
        {"TransUnion as text", kTuName.constData(), "\"x\"", "delinq2Yrs", "skipped", "Delinq2yrs", false},
        {"inquiries 3", "tu.g980s_inquiries_in_the_last_6_months", "3.0", "inqLast6Mths", "3", "InqLast6Mths",
         false},
        {"inquiries code -4", "tu.g980s_inquiries_in_the_last_6_months", "-4.0", "inqLast6Mths", "unknown",
         "InqLast6Mths", false},
        {"inquiries missing", "tu.g980s_inquiries_in_the_last_6_months", "", "inqLast6Mths", "unknown",
         "InqLast6Mths", false},
        {"legacy inquiries ignored", "inquiries_last6_months", "0", "inqLast6Mths", "1", "InqLast6Mths",
         true},
    };
    // In the last row a top-level inquiries_last6_months of 0 sits beside the nested count of 1,
    // and the loan must still show 1: only the nested member counts.
    for (const auto &r : rows) {
        QTest::addRow("%s", r.name) << QByteArray(r.path) << QByteArray(r.raw) << QByteArray(r.field)
                                    << QByteArray(r.expected) << QByteArray(r.key) << r.passes;
    }
}

void TestProsperAnswers::criterionMapping()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, key);
    QFETCH(bool, passes);

    // A good neighbour shows that one listing that cannot be read costs only itself.
    QJsonObject neighbour = typicalListing();
    // listing_number 5002 tells the neighbour apart from the edited listing 5001, in loans and in
    // facts.
    neighbour.insert(QLatin1String("listing_number"), 5002);
    const ProsperListings read = prosperListings(pageOf({listingWith(path, raw), neighbour}));
    QCOMPARE(read.listing.entries, 2);
    QCOMPARE(read.listing.loans.last().id, 5002);
    // The neighbour passing filterFor(key) shows each bound is set where the typical values meet
    // it.
    QVERIFY(loanPasses(filterFor(key), read.listing.loans.last()));
    if (expected == kSkipped) {
        QCOMPARE(read.listing.loans.size(), 1);
        QCOMPARE(read.listing.skipped.size(), 1);
        const QByteArray why = read.listing.skipped.first();
        // The reason must name listing 5001 and the edited member. That is the part after the dot
        // of a tu. path, or the whole path when it has no dot, since indexOf gives -1 and mid(0)
        // keeps everything.
        QVERIFY2(why.startsWith("listing 5001: ") && why.contains(path.mid(path.indexOf('.') + 1)), why);
        // A skipped listing leaves no facts for the order checks.
        QVERIFY(!read.facts.contains(5001));
        return;
    }
    QVERIFY2(read.listing.skipped.isEmpty(), read.listing.skipped.value(0));
    const Loan &loan = read.listing.loans.first();
    QCOMPARE(loanValue(loan, field), expected);
    // In this table, every row whose value reads as unknown expects its set criterion to fail, an
    // excluded-state criterion included.
    QCOMPARE(loanPasses(filterFor(key), loan), passes);
    QVERIFY(loanPasses(LoanFilter{}, loan)); // an unknown value passes where nothing is asked of it
}

void TestProsperAnswers::listingPage()
{
    const ProsperListings read = prosperListings(answerObject(ownFile(QStringLiteral("listings-page.json"))));
    // totalCount comes from total_count and may exceed the three entries of this page.
    QCOMPARE(read.totalCount, qint64(7));
    QCOMPARE(read.listing.entries, 3);
    QVERIFY2(read.listing.skipped.isEmpty(), read.listing.skipped.value(0));

    const ProsperListingFacts first = read.facts.value(9100001);
    QCOMPARE(first.biddable, std::optional<bool>(true));
    QCOMPARE(first.invested, std::optional<bool>(false));
    // Amounts are held in millionths, so 7166090000 is 7166.09.
    QCOMPARE(first.amountRemaining->millionths, Q_INT64_C(7166090000));
    // listingFigures writes the remaining and funded amounts, a score and the lender yield as one
    // line.
    QCOMPARE(listingFigures(first),
             QByteArray("remaining 7166.09 funded 833.91 score 7 lender yield 16.06%"));
    const ProsperListingFacts third = read.facts.value(9100003);
    QCOMPARE(third.invested, std::optional<bool>(true));
    QCOMPARE(listingFigures(third),
             QByteArray("remaining 24999.5 funded 10000.5 score 11 lender yield 5.99%"));
    // 9100002 is the listing that says it takes no bids.
    QCOMPARE(read.facts.value(9100002).biddable, std::optional<bool>(false));
    // Default facts show every figure as unknown rather than as zero.
    QCOMPARE(listingFigures(ProsperListingFacts{}),
             QByteArray("remaining unknown funded unknown score unknown lender yield unknown"));
}

// Which listings the buyers never order, and the reason they give; a field Prosper leaves out is held
// against a listing only where it is one of the two flags.
void TestProsperAnswers::orderable_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("raw"); // empty: the field left out
    QTest::addColumn<QByteArray>("why"); // empty: ordered

    // The typical row writes listing_term as the 48 it already is, leaving the listing unchanged,
    // and the listing must be ordered.
    QTest::addRow("typical") << QByteArray("listing_term") << QByteArray("48") << QByteArray();
    QTest::addRow("no biddable flag")
        << QByteArray("biddable") << QByteArray() << QByteArray("it carries no \"biddable\" flag");
    QTest::addRow("biddable null") << QByteArray("biddable") << QByteArray("null")
                                   << QByteArray("it carries no \"biddable\" flag");
    QTest::addRow("no invested flag")
        << QByteArray("invested") << QByteArray() << QByteArray("it carries no \"invested\" flag");
    QTest::addRow("not biddable") << QByteArray("biddable") << QByteArray("false")
                                  << QByteArray("Prosper says it takes no bids: \"biddable\" false");
    QTest::addRow("invested in") << QByteArray("invested") << QByteArray("true")
                                 << QByteArray("the account has invested in it already: \"invested\" true");
    // Only an amount of 0 marks the listing full, shown as 0. A cent left, or no amount_remaining
    // at all, still lets it be ordered.
    QTest::addRow("full") << QByteArray("amount_remaining") << QByteArray("0.0")
                          << QByteArray("it is full: \"amount_remaining\" 0");
    QTest::addRow("a cent left") << QByteArray("amount_remaining") << QByteArray("0.01") << QByteArray();
    QTest::addRow("nothing said of what is left")
        << QByteArray("amount_remaining") << QByteArray() << QByteArray();
    // listing_status 2 is ordered, while 1, 5 and 6 are refused with the status in the reason.
    QTest::addRow("status 2, active") << QByteArray("listing_status") << QByteArray("2") << QByteArray();
    QTest::addRow("status 6, completed in both tables")
        << QByteArray("listing_status") << QByteArray("6")
        << QByteArray("it is not open for bids: \"listing_status\" 6");
    QTest::addRow("status 5, completed or expired as the tables disagree")
        << QByteArray("listing_status") << QByteArray("5")
        << QByteArray("it is not open for bids: \"listing_status\" 5");
    QTest::addRow("status 1") << QByteArray("listing_status") << QByteArray("1")
                              << QByteArray("it is not open for bids: \"listing_status\" 1");
    QTest::addRow("reason Active") << QByteArray("listing_status_reason") << QByteArray("\"Active\"")
                                   << QByteArray();
    QTest::addRow("reason Completed")
        << QByteArray("listing_status_reason") << QByteArray("\"Completed\"")
        << QByteArray("it is not open for bids: \"listing_status_reason\" Completed");
    // The carriage return and line feed in the reason text each show as ?, so the reason stays on
    // one line.
    QTest::addRow("reason with a line break")
        << QByteArray("listing_status_reason") << QByteArray("\"Pending\\r\\nReview\"")
        << QByteArray("it is not open for bids: \"listing_status_reason\" Pending??Review");
    // investment_typeid 1 is ordered; 0 and 2 are refused as not fractional.
    QTest::addRow("fractional") << QByteArray("investment_typeid") << QByteArray("1") << QByteArray();
    QTest::addRow("a whole loan") << QByteArray("investment_typeid") << QByteArray("2")
                                  << QByteArray("it is not a fractional listing: \"investment_typeid\" 2");
    QTest::addRow("type 0") << QByteArray("investment_typeid") << QByteArray("0")
                            << QByteArray("it is not a fractional listing: \"investment_typeid\" 0");
}

void TestProsperAnswers::orderable()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, raw);
    // The listing is read as a loan whether or not it can be ordered; only its facts decide that.
    const ProsperListings read = prosperListings(pageOf({listingWith(path, raw)}));
    QCOMPARE(read.listing.loans.size(), 1);
    // QTEST compares with the row's why column; an empty text means the listing may be ordered.
    QTEST(whyNotOrderable(read.facts.value(5001)), "why");
}

void TestProsperAnswers::pageEnvelope_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error"); // empty: read

    QTest::addRow("empty page") << QByteArray(R"({"result":[],"result_count":0,"total_count":0})")
                                << QString();
    QTest::addRow("no result") << QByteArray(R"({"result_count":0,"total_count":0})")
                               << QStringLiteral("no list \"result\"");
    QTest::addRow("result null") << QByteArray(R"({"result":null,"result_count":0,"total_count":0})")
                                 << QStringLiteral("no list \"result\"");
    QTest::addRow("result an object") << QByteArray(R"({"result":{},"result_count":0,"total_count":0})")
                                      << QStringLiteral("no list \"result\"");
    // result_count must equal the length of result, and total_count must be a whole number no
    // lower than it.
    QTest::addRow("count disagrees") << QByteArray(R"({"result":[],"result_count":25,"total_count":312})")
                                     << QStringLiteral("\"result_count\" is 25 but \"result\" holds 0");
    QTest::addRow("count missing") << QByteArray(R"({"result":[],"total_count":0})")
                                   << QStringLiteral("\"result_count\" is missing or not a number");
    QTest::addRow("count as text") << QByteArray(R"({"result":[],"result_count":"0","total_count":0})")
                                   << QStringLiteral("\"result_count\" is missing or not a number");
    QTest::addRow("total missing") << QByteArray(R"({"result":[],"result_count":0})")
                                   << QStringLiteral("\"total_count\" is missing or not a number");
    // result [1] holds an entry that is not an object, yet the expected text is the total check.
    // Since the notes reader refuses such an entry, each reader must check the counts before
    // reading entries.
    QTest::addRow("total below the page") << QByteArray(R"({"result":[1],"result_count":1,"total_count":0})")
                                          << QStringLiteral("\"total_count\" 0 is below \"result_count\" 1");
    QTest::addRow("total not whole") << QByteArray(R"({"result":[],"result_count":0,"total_count":0.5})")
                                     << QStringLiteral("\"total_count\" is not a whole number");
    // A throttling body has no result list and is refused by the same check as a missing list.
    QTest::addRow("throttled") << QByteArray(R"({"timestamp":"2020-12-10T20:41:43.35Z","errors":[]})")
                               << QStringLiteral("no list \"result\"");
    // Text that is not JSON is refused by answerObject inside the reader's lambda, so errorOf
    // still catches it.
    QTest::addRow("not JSON") << QByteArray("<html>502</html>") << QStringLiteral("could not be read");
}

void TestProsperAnswers::pageEnvelope()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    // Listings, notes and orders share the envelope; each must refuse the same broken pages.
    const std::function<void()> readers[] = {[&] { prosperListings(answerObject(answer)); },
                                             [&] { prosperNotes(answerObject(answer)); },
                                             [&] { prosperOrders(answerObject(answer)); }};
    // Each lambda captures the row's answer, and the three readers must agree on every row.
    for (const auto &read : readers) {
        // An empty error column means the page reads without an exception, so errorOf returns an
        // empty text.
        const QString text = errorOf(read);
        if (error.isEmpty())
            QCOMPARE(text, QString());
        else
            QVERIFY2(text.contains(error), qPrintable(text));
    }
}

void TestProsperAnswers::criteriaReadings_data()
{
    QTest::addColumn<QList<QByteArray>>("keys");
    QTest::addColumn<QList<QByteArray>>("starts"); // each line's beginning, in order

    using List = QList<QByteArray>;
    // Exact criteria give no reading lines. Each inexact one adds a line starting with its key,
    // and InqLast6Mths adds one more line about negative values.
    QTest::addRow("nothing set") << List{} << List{};
    QTest::addRow("exact criteria only")
        << List{"Grade", "IntRate", "LoanAmount", "Purpose", "Term", "addrState"} << List{};
    // The AnnualInc line says the monthly income was multiplied by 12, the mapping
    // criterionMapping checks.
    QTest::addRow("annual income") << List{"AnnualInc"}
                                   << List{"AnnualInc: Prosper gives the borrower's stated "
                                           "monthly income; it was multiplied by 12"};
    QTest::addRow("inquiries bring the codes")
        << List{"InqLast6Mths"} << List{"InqLast6Mths: ", "TransUnion: a negative value"};
    QTest::addRow("all inexact") << List{"AnnualInc", "EmpLength", "Delinq2yrs", "HomeOwnership",
                                         "InqLast6Mths"}
                                 << List{"AnnualInc: ",     "EmpLength: ",    "Delinq2yrs: ",
                                         "HomeOwnership: ", "InqLast6Mths: ", "TransUnion: "};
}

void TestProsperAnswers::criteriaReadings()
{
    QFETCH(QList<QByteArray>, keys);
    QFETCH(QList<QByteArray>, starts);
    LoanFilter filter;
    // Merges each key's filterFor into one filter. A bound already set is kept, otherwise this
    // key's bound is taken, and list criteria are appended.
    for (const QByteArray &key : keys) {
        const LoanFilter one = filterFor(key);
        filter.minAnnualInc = filter.minAnnualInc ? filter.minAnnualInc : one.minAnnualInc;
        filter.minEmpLengthYears =
            filter.minEmpLengthYears ? filter.minEmpLengthYears : one.minEmpLengthYears;
        filter.maxDelinq2Yrs = filter.maxDelinq2Yrs ? filter.maxDelinq2Yrs : one.maxDelinq2Yrs;
        filter.maxInqLast6Mths = filter.maxInqLast6Mths ? filter.maxInqLast6Mths : one.maxInqLast6Mths;
        filter.minIntRate = filter.minIntRate ? filter.minIntRate : one.minIntRate;
        filter.maxLoanAmount = filter.maxLoanAmount ? filter.maxLoanAmount : one.maxLoanAmount;
        filter.grades += one.grades;
        filter.homeOwnerships += one.homeOwnerships;
        filter.purposes += one.purposes;
        filter.terms += one.terms;
        filter.excludedStates += one.excludedStates;
    }
    // Qualified with :: because inside the class the plain name would find this slot, not the free
    // function that writes the lines.
    const QList<QByteArray> lines = ::criteriaReadings(filter);
    // The counts must match, and each line must begin with its expected start, in order.
    QCOMPARE(lines.size(), starts.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(starts.at(i)), lines.at(i));
}

void TestProsperAnswers::account_data()
{
    QTest::addColumn<QString>("file"); // empty: the answer column
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("cash");         // the first line's amount; empty: refused
    QTest::addColumn<QList<QByteArray>>("lines"); // lines among the rest
    QTest::addColumn<QString>("error");

    using List = QList<QByteArray>;
    // In captured accounts the cash is the first line, and the rest of the answer follows as
    // "name: value" lines.
    QTest::addRow("captured 2015") << QStringLiteral(
                                          "mtlynch__gofn-prosper__accounts_test.go__account_answer.json")
                                   << QByteArray() << QByteArray("22139.89")
                                   << List{"inflight_gross: 12345.67", "last_deposit_date: 2015-10-23",
                                           "pending_investments_primary_market: 5700"}
                                   << QString();
    QTest::addRow("captured 2023")
        << QStringLiteral("derived/grahamtt__prosper-api__test_client.py__test_get_account_info.json")
        << QByteArray() << QByteArray("111.1111")
        << List{"invested_notes.E: 1111.056157", "invested_notes.NA: 0", "pending_bids.AA: 0",
                "last_withdraw_amount: -14.31", "last_deposit_date: 2023-10-23 07:00:00 +0000"}
        << QString();
    QTest::addRow("cash only") << QString() << QByteArray(R"({"available_cash_balance": 3200})")
                               << QByteArray("3200") << List{} << QString();
    // external_user_id and prosper_account_digest are kept out of the lines, while other members
    // such as total_account_value stay.
    QTest::addRow("identifiers left out")
        << QString()
        << QByteArray(
               R"({"available_cash_balance":1,"external_user_id":"688fd340","prosper_account_digest":"x=","total_account_value":2})")
        << QByteArray("1") << List{"total_account_value: 2"} << QString();
    // Nested objects are flattened with dots, as a.b.c, and an empty object is shown as {}.
    QTest::addRow("nested deeper, empty object")
        << QString() << QByteArray(R"({"available_cash_balance":0.5,"a":{"b":{"c":1}},"e":{}})")
        << QByteArray("0.5") << List{"a.b.c: 1", "e: {}"} << QString();
    // Cash must be a JSON number. Dollar text, plain text, null and a missing member are all
    // refused with the same words.
    const QString noCash = QStringLiteral("no amount of available cash");
    QTest::addRow("cash as dollar text") << QString() << QByteArray(R"({"available_cash_balance":"$3200"})")
                                         << QByteArray() << List{} << noCash;
    QTest::addRow("cash as plain text") << QString() << QByteArray(R"({"available_cash_balance":"3200"})")
                                        << QByteArray() << List{} << noCash;
    QTest::addRow("cash null") << QString() << QByteArray(R"({"available_cash_balance":null})")
                               << QByteArray() << List{} << noCash;
    QTest::addRow("cash missing") << QString() << QByteArray(R"({"availableCash":3200})") << QByteArray()
                                  << List{} << noCash;
    // A cash amount finer than a millionth is refused, since amounts are held in millionths; so is
    // one too large to hold.
    QTest::addRow("cash finer than a millionth")
        << QString() << QByteArray(R"({"available_cash_balance":0.0000001})") << QByteArray() << List{}
        << QStringLiteral("finer than a millionth");
    QTest::addRow("cash beyond any account") << QString() << QByteArray(R"({"available_cash_balance":1e300})")
                                             << QByteArray() << List{} << QStringLiteral("out of range");
}

void TestProsperAnswers::account()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, cash);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QString, error);
    // A captured file replaces the row's answer column, which is empty for those rows.
    if (!file.isEmpty())
        READ_SHARED(kCaptured + file, answer);
    if (!error.isEmpty()) {
        const QString text = errorOf([&] { prosperAccount(answerObject(answer)); });
        QVERIFY2(text.contains(error), qPrintable(text));
        return;
    }
    const ProsperAccount account = prosperAccount(answerObject(answer));
    // text() writes the amount without padding zeros, for example 3200, 0.5 or 22139.89.
    QCOMPARE(account.availableCash.text(), cash);
    // The first line is always the cash, under the name availableCash.
    QCOMPARE(account.lines.first(), "availableCash: " + cash);
    for (const QByteArray &line : lines)
        QVERIFY2(account.lines.contains(line), line);
    // Neither the cash field twice nor the account's identifiers.
    for (const QByteArray &line : account.lines) {
        QVERIFY2(!line.startsWith("available_cash_balance") && !line.startsWith("external_user_id") &&
                     !line.startsWith("prosper_account_digest"),
                 line);
    }
}

void TestProsperAnswers::notes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("held"); // "listing=amount" blank-separated, sorted; or the error's words

    QTest::addRow("captured 2015") << QStringLiteral(
                                          "mtlynch__gofn-prosper__notes_test.go__notes_answer.json")
                                   << QByteArray() << QByteArray("92569=50 93874=50");
    QTest::addRow("captured 2023")
        << QStringLiteral("derived/grahamtt__prosper-api__test_client.py__test_list_notes.json")
        << QByteArray() << QByteArray("111111=85.63");
    // Two notes of one listing merge into one entry whose amount must read exactly 25.3.
    QTest::addRow("two notes of one listing add up exactly")
        << QString()
        << QByteArray(
               R"({"result":[{"listing_number":7,"note_ownership_amount":25.1},)"
               R"({"listing_number":7,"note_ownership_amount":0.2}],"result_count":2,"total_count":40})")
        << QByteArray("7=25.3");
    // A note amount must be a JSON number, and every note needs its listing number. An entry that
    // is not an object is refused by its position, counted from 1.
    QTest::addRow("amount as text")
        << QString()
        << QByteArray(
               R"({"result":[{"listing_number":7,"note_ownership_amount":"$25"}],"result_count":1,"total_count":1})")
        << QByteArray("\"note_ownership_amount\" is missing or not a number");
    QTest::addRow("no listing number")
        << QString()
        << QByteArray(R"({"result":[{"note_ownership_amount":25}],"result_count":1,"total_count":1})")
        << QByteArray("\"listing_number\" is missing");
    QTest::addRow("note not an object")
        << QString() << QByteArray(R"({"result":[7],"result_count":1,"total_count":1})")
        << QByteArray("entry 1 of \"result\" is not an object");
}

void TestProsperAnswers::notes()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, held);
    if (!file.isEmpty())
        READ_SHARED(kCaptured + file, answer);
    // A row whose held text has no = expects an error that contains that text.
    if (!held.contains('=')) {
        const QString text = errorOf([&] { prosperNotes(answerObject(answer)); });
        QVERIFY2(text.contains(QString::fromLatin1(held)), qPrintable(text));
        return;
    }
    const ProsperNotes notes = prosperNotes(answerObject(answer));
    QList<QByteArray> shown;
    // Each held listing is shown as id=amount and sorted as text, so the comparison does not
    // depend on iteration order; "92569=50" sorts before "93874=50".
    for (auto it = notes.heldByListing.begin(); it != notes.heldByListing.end(); ++it)
        shown << QByteArray::number(it.key()) + '=' + it.value().text();
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown.join(' '), held);
    // total_count may exceed result_count for one page, as the 40 against 2 in the merge row
    // shows.
    QVERIFY(notes.totalCount >= notes.resultCount);
}

void TestProsperAnswers::orders_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("orderId");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("date"); // ISO UTC; empty: none
    // "listing amount status result placed / requested invested statuses" each: the bid, then as confirmed
    QTest::addColumn<QList<QByteArray>>("bids");

    using List = QList<QByteArray>;
    // The order is still in progress. The bid is PENDING with no result and no placed amount,
    // shown as "- -", and its confirmation asks 32 with 0 invested.
    QTest::addRow("captured POST 2015")
        << QStringLiteral("mtlynch__gofn-prosper__orders_test.go__post_order_answer.json")
        << QByteArray("067e6162-3b6f-4ae2-a171-2470b63dff00") << QByteArray("IN_PROGRESS")
        << QStringLiteral("2015-09-17T19:54:58Z") << List{"215032 32 PENDING - - / 32 0 PENDING"};
    QTest::addRow("captured GET 2015")
        << QStringLiteral("mtlynch__gofn-prosper__orders_test.go__get_order_answer.json")
        << QByteArray("90cf709d-81d6-416a-89f2-ba6ab8146ef2") << QByteArray("COMPLETED")
        << QStringLiteral("2015-09-17T19:54:58Z")
        << List{"2211270 100 INVESTED BID_SUCCEEDED 100 / 100 100 INVESTED BID_SUCCEEDED"};
    QTest::addRow("captured POST 2023")
        << QStringLiteral("derived/grahamtt__prosper-api__test_client.py__test_order.json")
        << QByteArray("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA") << QByteArray("IN_PROGRESS")
        << QStringLiteral("2023-09-18T16:08:23Z") << List{"11111111 25 PENDING - - / 25 0 PENDING"};
    QTest::addRow("captured order list 2023")
        << QStringLiteral("derived/grahamtt__prosper-api__test_client.py__test_list_orders.json")
        << QByteArray("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA") << QByteArray("COMPLETED")
        << QStringLiteral("2023-09-18T16:08:23Z")
        << List{"11111111 25 INVESTED BID_SUCCEEDED 25 / 25 25 INVESTED BID_SUCCEEDED"};
    // A partial fill places 37.45 of the 75 asked and confirms 37.45 invested. An expired bid
    // invests 0 and carries LISTING_NOT_BIDDABLE as its result.
    QTest::addRow("own: invested, partial, expired, pending")
        << QStringLiteral("own:order-settled.json") << QByteArray("5b1f0c2e-7d41-4a8e-9c3b-2f6d8e1a4b70")
        << QByteArray("IN_PROGRESS") << QStringLiteral("2026-11-17T17:01:34Z")
        << List{"9100001 50 INVESTED BID_SUCCEEDED 50 / 50 50 INVESTED BID_SUCCEEDED",
                "9100002 75 INVESTED PARTIAL_BID_SUCCEEDED 37.45 / 75 37.45 INVESTED PARTIAL_BID_SUCCEEDED",
                "9100003 25 EXPIRED LISTING_NOT_BIDDABLE 0 / 25 0 EXPIRED LISTING_NOT_BIDDABLE",
                "9100004 25 PENDING - - / 25 0 PENDING"};
}

void TestProsperAnswers::orders()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, orderId);
    QFETCH(QByteArray, status);
    QFETCH(QString, date);
    QFETCH(QList<QByteArray>, bids);
    QByteArray data;
    READ_ANSWER(file, data);

    const QJsonObject answer = answerObject(data);
    // An order list carries result, and its first order is compared; a single-order answer is read
    // directly.
    const ProsperOrder order = answer.contains(QLatin1String("result"))
                                   ? prosperOrders(answer).orders.value(0)
                                   : prosperOrder(answer);
    QCOMPARE(order.orderId, orderId);
    QCOMPARE(order.status, status);
    // Every row has a date, and it must be held in UTC.
    QVERIFY(order.date);
    QCOMPARE(order.date->timeSpec(), Qt::UTC);
    QCOMPARE(order.date->toString(Qt::ISODate), date);
    QList<QByteArray> shown;
    const QList<OrderConfirmation> confirmations = bidConfirmations(order);
    QCOMPARE(confirmations.size(), order.bids.size());
    for (const ProsperBid &bid : order.bids) {
        // Confirmations come one per bid in bid order; shown.size() is the index of the bid being
        // checked.
        const OrderConfirmation &c = confirmations.at(shown.size());
        QCOMPARE(c.loanId, bid.listingId);
        // The bid's status enum must match its text, with anything other than the three known
        // texts mapped to Other.
        const BidStatus expected = bid.statusText == "PENDING"    ? BidStatus::Pending
                                   : bid.statusText == "INVESTED" ? BidStatus::Invested
                                   : bid.statusText == "EXPIRED"  ? BidStatus::Expired
                                                                  : BidStatus::Other;
        QCOMPARE(bid.status, expected);
        // Builds the row's text: the bid's own figures, then, after the slash, the confirmation's
        // requested and invested amounts and its statuses.
        shown << QByteArray::number(bid.listingId) + ' ' + bid.amount.text() + ' ' + bid.statusText + ' ' +
                     (bid.result.isEmpty() ? "-" : bid.result) + ' ' +
                     (bid.amountPlaced ? bid.amountPlaced->text() : "-") + " / " + c.requestedAmount.text() +
                     ' ' + c.investedAmount.text() + ' ' + c.executionStatus.join(' ');
    }
    QCOMPARE(shown, bids);
}

void TestProsperAnswers::orderRefused_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");

    const QByteArray bid = R"({"listing_id":7,"bid_amount":25,"bid_status":"PENDING"})";
    // Builds an order answer from a raw id text and one bid, so each row can vary one part at a
    // time.
    auto order = [&](const QByteArray &id, const QByteArray &bidText) {
        return R"({"order_id":)" + id + R"(,"order_status":"IN_PROGRESS","bid_requests":[)" + bidText + "]}";
    };
    // An order id must be non-empty text. A relative path, a text with a blank or one with a query
    // is refused, and a number is refused with its value.
    QTest::addRow("id empty") << order("\"\"", bid) << QStringLiteral("\"order_id\" is not an order number");
    QTest::addRow("id a path") << order("\"../accounts\"", bid)
                               << QStringLiteral("\"order_id\" is not an order");
    QTest::addRow("id with a blank") << order("\"a b\"", bid)
                                     << QStringLiteral("\"order_id\" is not an order");
    QTest::addRow("id a query") << order("\"a?x=1\"", bid) << QStringLiteral("\"order_id\" is not an order");
    QTest::addRow("id a number") << order("123", bid)
                                 << QStringLiteral("\"order_id\" is not an order number: 123");
    QTest::addRow("id missing") << QByteArray(R"({"order_status":"COMPLETED","bid_requests":[]})")
                                << QStringLiteral("\"order_id\"");
    QTest::addRow("bid amount as dollar text")
        << order("\"x1\"", R"({"listing_id":7,"bid_amount":"$25","bid_status":"PENDING"})")
        << QStringLiteral("\"bid_amount\" is missing or not a number");
    QTest::addRow("bid without listing")
        << order("\"x1\"", R"({"bid_amount":25,"bid_status":"PENDING"})") << QStringLiteral("\"listing_id\"");
    QTest::addRow("bid status a number")
        << order("\"x1\"", R"({"listing_id":7,"bid_amount":25,"bid_status":1})")
        << QStringLiteral("\"bid_status\" is missing or not a text");
    QTest::addRow("no bids") << QByteArray(R"({"order_id":"x1","order_status":"IN_PROGRESS"})")
                             << QStringLiteral("no list \"bid_requests\"");
    QTest::addRow("date unreadable")
        << QByteArray(
               R"({"order_id":"x1","order_status":"COMPLETED","bid_requests":[],"order_date":"today"})")
        << QStringLiteral("\"order_date\" is not a time: today");
    // An error body has no order_id and is refused on that account, not read as an empty order.
    QTest::addRow("error body") << QByteArray(R"({"code":"ORD0019","message":"Listing [1] is in status"})")
                                << QStringLiteral("\"order_id\"");
}

void TestProsperAnswers::orderRefused()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    // A reader that does not throw yields an empty text, which cannot contain the row's error, so
    // the check fails.
    const QString text = errorOf([&] { prosperOrder(answerObject(answer)); });
    QVERIFY2(text.contains(error), qPrintable(text));
}

void TestProsperAnswers::times_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("utc"); // ISO; empty: refused

    // Offsets are applied to reach UTC: 12:01:34 at -0500 becomes 17:01:34Z, and 01:30 at +0530
    // falls on the previous day at 20:00.
    QTest::addRow("listing time") << QByteArray("2015-12-04 17:02:28 +0000")
                                  << QStringLiteral("2015-12-04T17:02:28Z");
    QTest::addRow("with a zone header")
        << QByteArray("2026-11-17 12:01:34 -0500") << QStringLiteral("2026-11-17T17:01:34Z");
    QTest::addRow("across midnight") << QByteArray("2026-01-01 01:30:00 +0530")
                                     << QStringLiteral("2025-12-31T20:00:00Z");
    // A bare date is read as midnight UTC. Fractional seconds are kept, with .35 shown as .350.
    QTest::addRow("note date") << QByteArray("2014-02-22") << QStringLiteral("2014-02-22T00:00:00Z");
    QTest::addRow("payments") << QByteArray("2025-02-03T08:00:00.000+0000")
                              << QStringLiteral("2025-02-03T08:00:00Z");
    QTest::addRow("error timestamp") << QByteArray("2020-12-10T20:41:43.35Z")
                                     << QStringLiteral("2020-12-10T20:41:43.350Z");
    QTest::addRow("leap day") << QByteArray("2024-02-29") << QStringLiteral("2024-02-29T00:00:00Z");
    // Refused: a day the year lacks, hour 24, no zone, a zone over 14 hours or with 60 minutes,
    // month-first order, trailing words, and the empty text.
    QTest::addRow("no such day") << QByteArray("2015-02-29") << QString();
    QTest::addRow("hour 24") << QByteArray("2015-12-04 24:00:00 +0000") << QString();
    QTest::addRow("no zone") << QByteArray("2015-12-04 17:02:28") << QString();
    QTest::addRow("zone beyond 14 hours") << QByteArray("2015-12-04 17:02:28 +1500") << QString();
    QTest::addRow("zone minutes 60") << QByteArray("2015-12-04 17:02:28 +0060") << QString();
    QTest::addRow("American order") << QByteArray("12/04/2015") << QString();
    QTest::addRow("trailing words") << QByteArray("2015-12-04 17:02:28 +0000 UTC") << QString();
    QTest::addRow("empty") << QByteArray() << QString();
}

void TestProsperAnswers::times()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, utc);
    const std::optional<QDateTime> time = prosperTime(text);
    if (utc.isEmpty()) {
        // When a text is wrongly accepted, the failure shows the time that was read.
        QVERIFY2(!time, qPrintable(time ? time->toString(Qt::ISODateWithMs) : QString()));
        return;
    }
    QVERIFY(time);
    QCOMPARE(time->timeSpec(), Qt::UTC);
    // Milliseconds are written only when present, so whole-second rows match the plain ISO form.
    QCOMPARE(time->toString(time->time().msec() ? Qt::ISODateWithMs : Qt::ISODate), utc);
}

// Runs the tests without a GUI application. The moc include serves the Q_OBJECT class declared in
// this .cpp.
QTEST_GUILESS_MAIN(TestProsperAnswers)
#include "tst_prosperanswers.moc"
