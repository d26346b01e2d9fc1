// The service's listings as it really answers them: unknown values, loans that cannot be read, listings
// in the shapes the service gave, and the same shapes replayed to the buyers as real processes.
#include "Dollars.h"
#include "FakeService.h"
#include "FilterText.h"
#include "SharedData.h"
#include "TestFiles.h"
#include "ToolProcess.h"
#include "common/EarlierOrders.h"
#include "lendingclub/ServiceAnswers.h"
#include "loanfilter/LoanFilter.h"
#include "platform/AppError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// A loan that passes every criterion of the table below while its values are known, as field and raw
// JSON value pairs so that a row can put any text in place of one value.
const QList<QPair<QByteArray, QByteArray>> kTypicalLoan{{"id", "1"},
                                                        {"loanAmount", "10000.0"},
                                                        {"intRate", "13.56"},
                                                        {"term", "36"},
                                                        {"grade", "\"C\""},
                                                        {"subGrade", "\"C1\""},
                                                        {"empLength", "60"},
                                                        {"homeOwnership", "\"RENT\""},
                                                        {"annualInc", "65000"},
                                                        {"purpose", "\"credit_card\""},
                                                        {"addrState", "\"CA\""},
                                                        {"delinq2Yrs", "0"},
                                                        {"inqLast6Mths", "1"}};

// The typical loan with one field's raw value replaced; an empty value leaves the field out.
QByteArray loanWith(const QByteArray &field, const QByteArray &raw)
{
    // Members are rebuilt in kTypicalLoan's order, with the replaced one kept in its place. So
    // loanWith("id", "2") gives {"id":2,"loanAmount":10000.0,...} with the rest unchanged. The raw
    // text goes in exactly as written, so a row can put a quoted number, a list or the text "NULL"
    // where a value was.
    QList<QByteArray> members;
    for (const auto &[name, value] : kTypicalLoan) {
        if (name != field)
            members << "\"" + name + "\":" + value;
        else if (!raw.isEmpty())
            members << "\"" + name + "\":" + raw;
    }
    // Joining with commas leaves no trailing comma, also when the field that was left out is the
    // last one.
    return "{" + members.join(',') + "}";
}

// Wraps loan objects that are already built in the listing envelope the reader expects: a fixed
// asOfDate and a "loans" array in the order given. So the last loan passed in is
// listing.loans.last() whenever it can be read.
QByteArray listingOf(const QList<QByteArray> &loans)
{
    return R"({"asOfDate":"2015-10-14T06:00:00.000-07:00","loans":[)" + loans.join(',') + "]}";
}

// Our own fixtures sit under tests/data. A file that cannot be opened gives an empty array, so
// callers check isEmpty() to report a missing fixture rather than reading nothing.
QByteArray dataFile(const QString &name)
{
    QFile file(QFINDTESTDATA(QStringLiteral("tests/data/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Passes and Fails are what loanPasses answers for a loan that was read. Skipped means the reader
// put the loan into listing.skipped, so no filter ever sees it.
enum Outcome { Passes, Fails, Skipped };

// The criterion each loan field is judged by, set so that the typical loan passes it.
struct Criterion
{
    // The loan field's JSON name, written as in kTypicalLoan.
    QByteArray field;
    // The criterion's key as the filter text names it, given to filterWith.
    QByteArray key;
    // The value part of the criterion's line in the filter text, quoted the way filterWith is
    // given it.
    QByteArray valueLine;
};
// One criterion for each field of kTypicalLoan except id and subGrade. fieldShapes applies only
// the one whose field matches the row, and the typical neighbour must pass it as well, which
// checks each setting here.
const QList<Criterion> kCriteria{{"loanAmount", "LoanAmount", "\"10000\","},
                                 {"intRate", "IntRate", "\"7.50\","},
                                 {"term", "Term", "\"36 60\""},
                                 {"grade", "Grade", "\"A B C\","},
                                 {"empLength", "EmpLength", "\"5\","},
                                 {"homeOwnership", "HomeOwnership", "\"RENT OWN\","},
                                 {"annualInc", "AnnualInc", "\"50000\","},
                                 {"purpose", "Purpose", "\"credit_card\","},
                                 {"addrState", "addrState", "\"NY\","},
                                 {"delinq2Yrs", "Delinq2yrs", "\"0\","},
                                 {"inqLast6Mths", "InqLast6Mths", "\"1\","}};

// A portfolio list captured from the real service, one of whose entries has no description.
const QString kCapturedPortfolios =
    QStringLiteral("real-answers/lendingclub-more/tczhaodachuan__LendingClub__myPortfolios.json");

// The account summary the fake service gives the buyers, with 500 available.
const QByteArray kSummary = R"({"availableCash":500.0})";
// Written as the tools' configuration by writeConfig. The fourth value is the same number as the
// one portfolio id in the fake /portfolios answer.
const QList<QByteArray> kSettings{"SECRET-key-0123456789abcdefghij", "1234678", "v1", "6789123", "25", "75"};

} // namespace

// Registers Outcome with Qt's meta-type system, so QTest::addColumn<Outcome> and QFETCH can carry
// it through the data table.
Q_DECLARE_METATYPE(Outcome)

class TestLoanReading : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot builds a table of rows, and QTest runs the slot of the same name once for
    // each row.
    void fieldShapes_data();
    void fieldShapes();
    void answersAsAWhole_data();
    void answersAsAWhole();
    void listingShapesAreReadAndJudged();
    void orderNumber_data();
    void orderNumber();
    void buyersReplayAListing();
    void capturedNotesAndPortfolios_data();
    void capturedNotesAndPortfolios();
    void portfolioNames_data();
    void portfolioNames();
};

// For each criterion field there are six rows: the known value, the three ways the service leaves
// a value unknown ("NULL", null, left out), a value of the wrong JSON type, and the value wrapped
// in a list. Rows for numbers out of range and for ids that cannot name a loan follow.
void TestLoanReading::fieldShapes_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("raw");     // the field's JSON value; empty: the field is left out
    QTest::addColumn<Outcome>("withEmpty");  // judged by a filter without criteria
    QTest::addColumn<Outcome>("withSet");    // judged by the field's criterion, set to pass when known
    QTest::addColumn<QByteArray>("saysWhy"); // in the skipped loan's line

    // Every criterion's field known, unknown in the service's three ways, and of the wrong type.
    for (const Criterion &c : kCriteria) {
        // Looks up this field's typical raw value. Every criterion field is in kTypicalLoan, so
        // these rows never reach the empty fallback.
        const QByteArray known = [&] {
            for (const auto &[name, value] : kTypicalLoan) {
                if (name == c.field)
                    return value;
            }
            return QByteArray();
        }();
        // A known value passes both with and without its criterion, and no reason is looked for.
        QTest::addRow("%s known", c.field.data()) << c.field << known << Passes << Passes << QByteArray();
        // An unknown value is read, not skipped. A filter without criteria passes the loan, while
        // the field's own criterion fails it.
        QTest::addRow("%s \"NULL\"", c.field.data())
            << c.field << QByteArray("\"NULL\"") << Passes << Fails << QByteArray();
        QTest::addRow("%s null", c.field.data())
            << c.field << QByteArray("null") << Passes << Fails << QByteArray();
        QTest::addRow("%s missing", c.field.data())
            << c.field << QByteArray() << Passes << Fails << QByteArray();
        // Swaps the JSON type. A text field such as grade "C" gets the number 7 and must say "is
        // not a text". A number field such as term 36 gets "36" and must say "is not a number".
        const bool text = known.startsWith('"');
        QTest::addRow("%s of the wrong type", c.field.data())
            << c.field << (text ? QByteArray("7") : "\"" + known + "\"") << Skipped << Skipped
            << (text ? QByteArray("is not a text") : QByteArray("is not a number"));
        // A one-element list such as [36] or ["C"] is refused for both kinds of field; "is not a"
        // matches either message.
        QTest::addRow("%s a list", c.field.data())
            << c.field << "[" + known + "]" << Skipped << Skipped << QByteArray("is not a");
    }

    // Numbers outside their field: each would wrap or overflow into a value that passes.
    const struct
    {
        const char *name;
        const char *field;
        const char *raw;
        const char *why;
    } outside[] = {
        {"term 4294967332, 36 once wrapped", "term", "4294967332", "\"term\" is out of range: 4294967332"},
        {"term negative", "term", "-36", "out of range"},
        {"term not whole", "term", "36.5", "\"term\" is not a whole number"},
        {"delinq2Yrs 4294967296, 0 once wrapped", "delinq2Yrs", "4294967296", "out of range"},
        {"inqLast6Mths 4294967297, 1 once wrapped", "inqLast6Mths", "4294967297", "out of range"},
        {"inqLast6Mths negative", "inqLast6Mths", "-1", "out of range"},
        {"empLength beyond any life", "empLength", "1e19", "out of range"},
        {"intRate huge", "intRate", "1e300", "\"intRate\" is out of range: 1e+300"},
        {"intRate hugely negative", "intRate", "-1e300", "out of range"},
        {"loanAmount huge", "loanAmount", "1e300", "out of range"},
        {"annualInc negative", "annualInc", "-65000", "out of range"},
    };
    // Each number here is skipped with its reason rather than narrowed. 4294967332 is 2^32 + 36,
    // so cutting it to 32 bits would give 36, which the Term criterion "36 60" passes. In the same
    // way 4294967296 would give 0 and 4294967297 would give 1 for the two counts. The term and
    // intRate rows also fix the message's wording, with 1e300 printed as 1e+300.
    for (const auto &row : outside) {
        QTest::addRow("%s", row.name)
            << QByteArray(row.field) << QByteArray(row.raw) << Skipped << Skipped << QByteArray(row.why);
    }

    // A loan that cannot be named or ordered.
    for (const char *id : {"1e19", "-1e300", "0", "1.5", "\"1\"", "\"NULL\"", "null", ""}) {
        // Ids that cannot name a loan: 1e19 is beyond qint64, 1.5 is not whole, 0 and -1e300 are
        // refused too, the quoted and null forms are not numbers, and the empty text leaves the id
        // out. *id is false only for that empty text, which names the row "id missing".
        QTest::addRow("id %s", *id ? id : "missing")
            << QByteArray("id") << QByteArray(id) << Skipped << Skipped << QByteArray("\"id\"");
    }
}

void TestLoanReading::fieldShapes()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, raw);
    QFETCH(Outcome, withEmpty);
    QFETCH(Outcome, withSet);
    QFETCH(QByteArray, saysWhy);

    // A good loan beside it shows that one unreadable loan costs only itself.
    const QByteArray neighbour = loanWith("id", "2");
    // The row's loan comes first and the neighbour with id 2 second, so first() and last() tell
    // them apart.
    const Listing listing = listedLoans(answerObject(listingOf({loanWith(field, raw), neighbour})));
    // entries counts every element of "loans", the skipped one included.
    QCOMPARE(listing.entries, 2);
    QCOMPARE(listing.loans.last().id, 2);
    // An unreadable loan leaves one loan and one reason line, and that line must hold the row's
    // expected words. No filter is tried on it.
    if (withEmpty == Skipped) {
        QCOMPARE(listing.loans.size(), 1);
        QCOMPARE(listing.skipped.size(), 1);
        QVERIFY2(listing.skipped.first().contains(saysWhy), listing.skipped.first());
        return;
    }
    // value(0) gives an empty text on an empty list, so the message shows the first reason only
    // when there is one.
    QVERIFY2(listing.skipped.isEmpty(), listing.skipped.value(0));
    QCOMPARE(listing.loans.size(), 2);
    const Loan &loan = listing.loans.first();

    // A filter text without criteria. Every row that is read must pass it, unknown values
    // included.
    const LoanFilter empty = parseFilterText(filterWith({}));
    QCOMPARE(loanPasses(empty, loan), withEmpty == Passes);
    // Only the criterion over the row's own field is applied. The id rows match none, but every id
    // row is Skipped and has already returned above.
    for (const Criterion &c : kCriteria) {
        if (c.field == field) {
            const LoanFilter set = parseFilterText(filterWith({{c.key, c.valueLine}}));
            QCOMPARE(loanPasses(set, loan), withSet == Passes);
            // The neighbour holds the typical values. Its passing shows the criterion is set to
            // pass known values, so the first loan's failure comes from the row's value alone.
            QVERIFY(loanPasses(set, listing.loans.last()));
        }
    }
}

// entries is the number of loans the answer holds; -1 marks an answer that must throw AppError.
void TestLoanReading::answersAsAWhole_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("entries"); // -1: the answer cannot be read

    // An answer with no "loans" member, with null, or with the text "NULL" reads as an empty
    // listing. Any other text, an object or a number in its place makes the whole answer
    // unreadable.
    QTest::addRow("no release yet: no loans") << QByteArray(R"({"asOfDate":"x"})") << 0;
    QTest::addRow("no release yet: loans null") << QByteArray(R"({"loans":null})") << 0;
    QTest::addRow("no release yet: loans \"NULL\"") << QByteArray(R"({"loans":"NULL"})") << 0;
    QTest::addRow("loans as other text") << QByteArray(R"({"loans":"none"})") << -1;
    QTest::addRow("loans as an object") << QByteArray(R"({"loans":{"id":1}})") << -1;
    QTest::addRow("loans as a number") << QByteArray(R"({"loans":1e19})") << -1;
    // A top-level list is refused even though its one element is a good loan.
    QTest::addRow("a list, not an object") << QByteArray("[" + loanWith("id", "1") + "]") << -1;
    QTest::addRow("not JSON") << QByteArray("<html>Service Unavailable</html>") << -1;
    // Entries that are not objects are counted and each one skipped, without failing the answer.
    QTest::addRow("entries not objects, each skipped") << QByteArray(R"({"loans":[1,"NULL",null]})") << 3;
}

void TestLoanReading::answersAsAWhole()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, entries);
    if (entries < 0) {
        // Both answerObject and listedLoans run inside the check, so AppError from either one
        // satisfies it.
        QVERIFY_THROWS_EXCEPTION(AppError, listedLoans(answerObject(answer)));
        return;
    }
    const Listing listing = listedLoans(answerObject(answer));
    QCOMPARE(listing.entries, entries);
    // No row here yields a loan, so every counted entry must appear among the skipped.
    QVERIFY(listing.loans.isEmpty());
    QCOMPARE(listing.skipped.size(), entries);
}

void TestLoanReading::listingShapesAreReadAndJudged()
{
    // The 2015 fixture writes unknown values as the text "NULL", the 2016 one as JSON null. Their
    // loans are appended in file order, and the indexes below rely on that order.
    QList<Loan> loans;
    for (const char *name : {"listing-2015-null-strings.json", "listing-2016-nulls.json"}) {
        const QByteArray data = dataFile(QString::fromLatin1(name));
        QVERIFY2(!data.isEmpty(), name);
        const Listing listing = listedLoans(answerObject(data));
        QVERIFY2(listing.skipped.isEmpty(), listing.skipped.value(0));
        QCOMPARE(listing.loans.size(), listing.entries);
        loans += listing.loans;
    }
    // There are five readable loans across both files. Index 2 is the 2015 loan whose empLength is
    // the text "NULL".
    QCOMPARE(loans.size(), 5);
    const Loan &nullString = loans.at(2); // "empLength":"NULL"
    QCOMPARE(nullString.id, 51795318);
    // The "NULL" text leaves the months unknown, while the other fields of the same loan are read
    // as usual.
    QVERIFY(!nullString.empLengthMonths);
    QCOMPARE(nullString.intRate.value_or(0), 19.24);
    QCOMPARE(nullString.subGrade, QByteArray("E1"));
    QCOMPARE(nullString.addrState.value_or("?"), QByteArray("SC"));
    // A null empLength is also unknown. The known zero at index 1 reads as 0 months, which is not
    // the same as unknown.
    QVERIFY(!loans.at(4).empLengthMonths); // "empLength":null
    QCOMPARE(loans.at(1).empLengthMonths.value_or(-1), 0);

    // Without an employment criterion every loan is judged by the rest; with one, the unknown fail.
    QCOMPARE(chooseLoans(parseFilterText(filterWith({})), loans, {}, 10).size(), 5);
    // With no criteria, the limit of 10 is above the five loans, so the count of 5 shows no loan
    // is dropped for unknown months. With EmpLength "0" set, the two loans with unknown months
    // fail and three remain.
    QList<qint64> employed;
    for (const Loan &loan :
         chooseLoans(parseFilterText(filterWith({{"EmpLength", "\"0\","}})), loans, {}, 10))
        employed << loan.id;
    QCOMPARE(employed, (QList<qint64>{80413527, 51840122, 51877406})); // best rate first
}

// number is the id read, -1 where none is given, or -2 where the answer must throw AppError.
void TestLoanReading::orderNumber_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("number"); // -1: none, -2: the answer cannot be read

    QTest::addRow("a number") << QByteArray(R"({"orderInstructId":555})") << qint64(555);
    // A null number and a missing one both read as no number. An out-of-range or quoted number is
    // refused rather than read.
    QTest::addRow("null: no line executed") << QByteArray(R"({"orderInstructId":null})") << qint64(-1);
    QTest::addRow("missing") << QByteArray("{}") << qint64(-1);
    QTest::addRow("1e19") << QByteArray(R"({"orderInstructId":1e19})") << qint64(-2);
    QTest::addRow("-1e300") << QByteArray(R"({"orderInstructId":-1e300})") << qint64(-2);
    QTest::addRow("text") << QByteArray(R"({"orderInstructId":"555"})") << qint64(-2);
}

void TestLoanReading::orderNumber()
{
    QFETCH(QByteArray, answer);
    QFETCH(qint64, number);
    // answerObject stays outside the throw check. Every row here is valid JSON, so only
    // orderInstructId may throw.
    const QJsonObject object = answerObject(answer);
    if (number == -2) {
        QVERIFY_THROWS_EXCEPTION(AppError, orderInstructId(object));
        return;
    }
    const std::optional<qint64> read = orderInstructId(object);
    // value_or(-1) maps "no number" to the -1 the table uses for none.
    QCOMPARE(read.value_or(-1), number);

    // Ids out of range in the other answers make them unreadable as a whole, never a wrapped number.
    for (const QByteArray &bad : {QByteArray("1e19"), QByteArray("-1e300")}) {
        // The same two out-of-range ids throw for the whole answer, not just the entry, in the
        // note list, the portfolio list and the order confirmations alike.
        QVERIFY_THROWS_EXCEPTION(AppError, noteAmountsByLoan(answerObject(R"({"myNotes":[{"loanId":)" + bad +
                                                                          R"(,"noteAmount":25}]})")));
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 portfolioLines(answerObject(R"({"myPortfolios":[{"portfolioId":)" + bad +
                                                             R"(,"portfolioName":"Main"}]})")));
        QVERIFY_THROWS_EXCEPTION(
            AppError, orderConfirmations(answerObject(
                          R"({"orderConfirmations":[{"loanId":)" + bad +
                          R"(,"requestedAmount":25,"investedAmount":25,"executionStatus":[]}]})")));
    }
}

void TestLoanReading::buyersReplayAListing()
{
    // The 2015 listing with its "NULL" strings, plus one loan whose term would wrap to 36.
    QJsonObject shaped = answerObject(dataFile(QStringLiteral("listing-2015-null-strings.json")));
    // Copies the fixture's first loan, gives it id 99 and a term of 4294967332 (2^32 + 36), and
    // appends it. The term is set as a double, which is how QJsonValue holds numbers.
    QJsonArray loans = shaped.value("loans").toArray();
    QJsonObject wrapping = loans.at(0).toObject();
    wrapping["id"] = 99;
    wrapping["term"] = 4294967332.0;
    loans.append(wrapping);
    shaped["loans"] = loans;
    // Serialized compactly and served below as the /listing answer.
    const QByteArray listing = QJsonDocument(shaped).toJson(QJsonDocument::Compact);
    // Employed at least a year, 36 months: only 51840122 of the readable loans.
    const QByteArray filter = filterWith({{"EmpLength", "\"1\","}, {"Term", "\"36\""}});

    // Each path the buyers call gets a fixed answer: no notes, one portfolio, the shaped listing,
    // and an order answer with no order number and one confirmation that invested nothing.
    FakeService service;
    service.on("/summary", kSummary);
    service.on("/notes", R"({"myNotes":[]})");
    service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
    service.on("/listing", listing);
    service.on("/orders", R"({"orderInstructId":null,"orderConfirmations":[
        {"loanId":51840122,"requestedAmount":25.0,"investedAmount":0.0,"executionStatus":["NOT_AN_INFUNDING_LOAN"]}]})");
    ToolProcess tools;
    // Both buyers are installed pointing at the fake service's base address. They share the
    // configuration and the Filter.txt written next.
    QVERIFY(tools.install("Mytestbuy.exe", service.base()));
    QVERIFY(tools.install("Myrealbuy.exe", service.base()));
    tools.writeConfig(kSettings);
    writeFileAtomic(tools.programFile("Filter.txt"), filter, FileErrors::Stream);

    // The test buyer must end with exit code 0 and write LoansBought.txt in its working folder.
    QVERIFY(tools.run("Mytestbuy.exe"));
    QCOMPARE(tools.exitCode, 0);
    QByteArray text = fileText(tools.workingFile("LoansBought.txt"));
    // The appended loan is counted among the listed loans but skipped with the range message.
    // Lines end in CRLF.
    QVERIFY2(text.contains("4 loans listed, 1 pass every criterion of the filter\r\n"), text);
    QVERIFY2(text.contains("1 listed loan could not be read and was skipped:\r\n"
                           "Skipped loan 99: \"term\" is out of range: 4294967332\r\n"),
             text);
    // The one passing loan is shown with its grade, rate, amount and purpose. 51795318 and
    // 51877406 must not be named, and no error line may appear.
    QVERIFY(text.contains("Loan 51840122 grade C5 rate 15.61% amount 12400 purpose home_improvement\r\n"));
    QVERIFY(!text.contains("Loan 51795318") && !text.contains("Loan 51877406") && !text.contains("Error"));

    // The real buyer writes its LoansBought.txt in the program folder rather than the working
    // folder.
    QVERIFY(tools.run("Myrealbuy.exe"));
    QCOMPARE(tools.exitCode, 0);
    text = fileText(tools.programFile("LoansBought.txt"));
    QVERIFY2(text.contains("Skipped loan 99: \"term\" is out of range: 4294967332\r\n"), text);
    // With a null orderInstructId, the confirmation is shown under a line saying there is no order
    // number. The null must not be printed as order 0.
    QVERIFY(text.contains("The service's answer, without an order number:\r\n"
                          "Loan 51840122 requested 25 invested 0 NOT_AN_INFUNDING_LOAN\r\n"));
    QVERIFY(!text.contains("order 0"));
    // The last request the fake received carries the order. It must hold exactly one line, for the
    // passing loan.
    const QJsonArray lines =
        QJsonDocument::fromJson(service.requests.last().body).object().value("orders").toArray();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).toObject().value("loanId").toInteger(), 51840122);
}

// Answers of the real service captured by other clients, read from the shared folder beside the checkout:
// what an account holds settles an open order for one of its loans, and a portfolio list whose entries
// lack a description still gives its numbers.
void TestLoanReading::capturedNotesAndPortfolios_data()
{
    QTest::addColumn<QString>("notes");
    // loans is an upper bound on how many distinct loans the captured note list may hold.
    QTest::addColumn<int>("loans");
    QTest::addRow("227 notes, 2015") << "lendingclub-more/tczhaodachuan__LendingClub__ownedNotes.json" << 227;
    QTest::addRow("26 notes, 2016") << "lendingclub-2015-2016/owned_loans.json" << 26;
}

void TestLoanReading::capturedNotesAndPortfolios()
{
    QFETCH(QString, notes);
    QFETCH(int, loans);
    QByteArray notesAnswer;
    READ_SHARED("real-answers/" + notes, notesAnswer);
    QByteArray portfoliosAnswer;
    READ_SHARED(kCapturedPortfolios, portfoliosAnswer);

    // Note amounts grouped by loan id. There must be at least one loan and no more than the row
    // allows.
    const QHash<qint64, Decimal> held = noteAmountsByLoan(answerObject(notesAnswer));
    QVERIFY(held.size() > 0 && held.size() <= loans);
    // Takes whichever loan the hash yields first; any held loan of 25 or more will do.
    const qint64 loan = held.constBegin().key();
    QVERIFY(held.value(loan) >= Decimal::whole(25));
    const QDateTime now = QDateTime::currentDateTime();
    // A journal line recording an order intent for 25 of that loan, a minute ago. Judged against
    // what the account holds, the order must come out settled with 25 invested, and the loan must
    // be in leftOut.
    const QByteArray journal = journalIntentLine("k", now.addSecs(-60), "1", 1,
                                                 {JournalOrder{loan, dollars(25), {}, {}, {}, {}, {}}});
    const EarlierOrders earlier = judgeEarlierOrders(readOrderJournal(journal), held, now, "1", {});
    QCOMPARE(earlier.toSettle.size(), 1);
    QCOMPARE(earlier.toSettle.first().finding, EarlierOrder::Finding::Settled);
    QCOMPARE(earlier.toSettle.first().confirmations.first().investedAmount, dollars(25));
    QVERIFY(earlier.leftOut.contains(loan));

    // All three portfolio ids of the captured list are read, although one entry has no
    // description.
    const QSet<qint64> portfolios = portfolioIds(answerObject(portfoliosAnswer));
    QCOMPARE(portfolios, QSet<qint64>({54962139, 55902098, 58062043}));
}

// A portfolio the service names as unknown is listed all the same; a name of the wrong type is no name.
void TestLoanReading::portfolioNames_data()
{
    QTest::addColumn<QByteArray>("name"); // the field as the answer writes it; empty: left out
    QTest::addColumn<QByteArray>("line"); // empty: the answer cannot be read

    // The name member is spliced in before portfolioId with its own trailing comma. Null, "NULL"
    // and a left-out name all show kUnknownPortfolioName, an empty text shows as nothing after the
    // id, and a number or a list refuses the answer.
    QTest::addRow("named") << QByteArray(R"("portfolioName":"3-order",)") << QByteArray("55902098 3-order");
    QTest::addRow("null") << QByteArray(R"("portfolioName":null,)") << "55902098 " + kUnknownPortfolioName;
    QTest::addRow("\"NULL\"") << QByteArray(R"("portfolioName":"NULL",)")
                              << "55902098 " + kUnknownPortfolioName;
    QTest::addRow("left out") << QByteArray() << "55902098 " + kUnknownPortfolioName;
    QTest::addRow("empty") << QByteArray(R"("portfolioName":"",)") << QByteArray("55902098 ");
    QTest::addRow("a number") << QByteArray(R"("portfolioName":7,)") << QByteArray();
    QTest::addRow("a list") << QByteArray(R"("portfolioName":["a"],)") << QByteArray();
}

void TestLoanReading::portfolioNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, line);
    // Two portfolios: a named first one, and a second built from the row's name member, its id and
    // a null description.
    const QJsonObject answer =
        answerObject(R"({"myPortfolios":[{"portfolioId":54962139,"portfolioName":"Portfolios"},{)" + name +
                     R"("portfolioId":55902098,"portfolioDescription":null}]})");
    if (line.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(AppError, portfolioLines(answer));
        return;
    }
    // Each line is the id, a blank and the name, in the answer's order.
    QCOMPARE(portfolioLines(answer), (QList<QByteArray>{"54962139 Portfolios", line}));
    QCOMPARE(portfolioIds(answer), QSet<qint64>({54962139, 55902098}));

    // The captured answer, whose second portfolio has no description, with that portfolio's name
    // given the same way.
    QByteArray captured;
    READ_SHARED(kCapturedPortfolios, captured);
    // The captured list is edited: its second entry, checked to have a null description, loses its
    // name and takes the row's name instead.
    QJsonObject real = answerObject(captured);
    QJsonArray portfolios = real.value("myPortfolios").toArray();
    QJsonObject second = portfolios.at(1).toObject();
    QCOMPARE(second.value("portfolioDescription"), QJsonValue(QJsonValue::Null));
    second.remove("portfolioName");
    // The row's member text is parsed inside an object closed by "x":0, which absorbs its trailing
    // comma. For the left-out row the object has no portfolioName, so the name stays removed.
    const QJsonObject given = answerObject("{" + name + "\"x\":0}");
    if (given.contains("portfolioName"))
        second.insert("portfolioName", given.value("portfolioName"));
    // The array and object read out are copies, so the edited entry and array are put back
    // explicitly.
    portfolios.replace(1, second);
    real.insert("myPortfolios", portfolios);
    // The lines keep the captured order, so the edited entry comes second, between the other two
    // portfolios.
    QCOMPARE(portfolioLines(real),
             (QList<QByteArray>{"58062043 2015-08-16 19 51", line, "54962139 Portfolios"}));
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestLoanReading)
#include "tst_loanreading.moc"
