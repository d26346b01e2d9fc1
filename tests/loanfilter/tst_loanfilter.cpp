// The filter's meaning: reading Filter.txt, judging one loan, choosing the loans to buy.
#include "FilterText.h"
#include "loanfilter/LoanFilter.h"
#include "platform/AppError.h"

#include <QTest>

namespace {

// Every criterion empty except the one given.
QByteArray filterWith(const QByteArray &key, const QByteArray &valueLine)
{
    // The leading "::" picks the global helper that takes key and value pairs, not this one-pair
    // overload.
    return ::filterWith({{key, valueLine}});
}

// A baseline that each row changes. Several values sit exactly on the rows' bounds: income 65000,
// amount 10000, 60 months of employment and one inquiry.
Loan typicalLoan()
{
    Loan loan;
    loan.id = 1;
    loan.loanAmount = Decimal::whole(10000);
    loan.intRate = 13.56;
    loan.term = 36;
    loan.grade = "C";
    loan.empLengthMonths = 60;
    loan.homeOwnership = "RENT";
    loan.annualInc = Decimal::whole(65000);
    loan.purpose = "credit_card";
    loan.addrState = "CA";
    loan.delinq2Yrs = 0;
    loan.inqLast6Mths = 1;
    return loan;
}

// A typical loan with only its id and rate changed, for the ordering test.
Loan withRate(qint64 id, double rate)
{
    Loan loan = typicalLoan();
    loan.id = id;
    loan.intRate = rate;
    return loan;
}

} // namespace

class TestLoanFilter : public QObject
{
    Q_OBJECT

private slots:
    void criterionMeaning_data();
    void criterionMeaning();
    void unreadableFilterStopsTheBuy_data();
    void unreadableFilterStopsTheBuy();
    void prosperWords_data();
    void prosperWords();
    void choiceIsBestRateFirstWithoutOwnedLoans();
};

// Each row holds one criterion key, its value line as written in Filter.txt (quoted, with a
// trailing comma except on the last key), a change to the typical loan, and whether the loan
// should pass.
void TestLoanFilter::criterionMeaning_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("valueLine");
    QTest::addColumn<std::function<void(Loan &)>>("change");
    QTest::addColumn<bool>("passes");

    using F = std::function<void(Loan &)>;
    // addrState is an exclusion list: a listed state fails and any other state passes.
    QTest::addRow("addrState excludes a listed state")
        << QByteArray("addrState") << QByteArray("\"CA NY\",") << F([](Loan &) {}) << false;
    QTest::addRow("addrState lets others pass") << QByteArray("addrState") << QByteArray("\"CA NY\",")
                                                << F([](Loan &l) { l.addrState = "TX"; }) << true;
    // AnnualInc is an inclusive minimum, so 65000 passes and 64999.99 fails.
    QTest::addRow("AnnualInc at the bound")
        << QByteArray("AnnualInc") << QByteArray("\"65000\",") << F([](Loan &) {}) << true;
    QTest::addRow("AnnualInc below") << QByteArray("AnnualInc") << QByteArray("\"65000\",")
                                     << F([](Loan &l) { l.annualInc = Decimal::fromText("64999.99"); })
                                     << false;
    // The filter gives years and the loan gives months: 5 years is 60 months and passes, while 59
    // months fails.
    QTest::addRow("EmpLength years against months")
        << QByteArray("EmpLength") << QByteArray("\"5\",") << F([](Loan &) {}) << true;
    QTest::addRow("EmpLength a month short") << QByteArray("EmpLength") << QByteArray("\"5\",")
                                             << F([](Loan &l) { l.empLengthMonths = 59; }) << false;
    // Even a bound of 0 years fails a loan with no employment length. Only an empty value lets
    // such a loan pass.
    QTest::addRow("EmpLength 0 fails without employment")
        << QByteArray("EmpLength") << QByteArray("\"0\",") << F([](Loan &l) { l.empLengthMonths.reset(); })
        << false;
    QTest::addRow("no EmpLength lets no employment pass")
        << QByteArray("EmpLength") << QByteArray(" ") << F([](Loan &l) { l.empLengthMonths.reset(); })
        << true;
    // Delinq2yrs is an inclusive maximum: 1 passes and 2 fails.
    QTest::addRow("Delinq2yrs at the bound")
        << QByteArray("Delinq2yrs") << QByteArray("\"1\",") << F([](Loan &l) { l.delinq2Yrs = 1; }) << true;
    QTest::addRow("Delinq2yrs above")
        << QByteArray("Delinq2yrs") << QByteArray("\"1\",") << F([](Loan &l) { l.delinq2Yrs = 2; }) << false;
    // InqLast6Mths is a maximum, so a bound of 0 fails the baseline's single inquiry.
    QTest::addRow("InqLast6Mths 0 bars one inquiry")
        << QByteArray("InqLast6Mths") << QByteArray("\"0\",") << F([](Loan &) {}) << false;
    // IntRate is a minimum, and "7.50" compares equal to 7.5.
    QTest::addRow("IntRate 7.50 takes 7.5")
        << QByteArray("IntRate") << QByteArray("\"7.50\",") << F([](Loan &l) { l.intRate = 7.5; }) << true;
    QTest::addRow("IntRate below") << QByteArray("IntRate") << QByteArray("\"7.50\",")
                                   << F([](Loan &l) { l.intRate = 7.49; }) << false;
    // LoanAmount is an inclusive maximum: 10000 passes and 10025 fails.
    QTest::addRow("LoanAmount at the bound")
        << QByteArray("LoanAmount") << QByteArray("\"10000\",") << F([](Loan &) {}) << true;
    QTest::addRow("LoanAmount above") << QByteArray("LoanAmount") << QByteArray("\"10000\",")
                                      << F([](Loan &l) { l.loanAmount = Decimal::whole(10025); }) << false;
    QTest::addRow("Grade in the list")
        << QByteArray("Grade") << QByteArray("\"A B C\",") << F([](Loan &) {}) << true;
    QTest::addRow("Grade outside") << QByteArray("Grade") << QByteArray("\"A B\",") << F([](Loan &) {})
                                   << false;
    // "blank" and empty quotes both lift the Grade list.
    QTest::addRow("Grade blank") << QByteArray("Grade") << QByteArray("\"blank\",") << F([](Loan &) {})
                                 << true;
    QTest::addRow("Grade empty quotes")
        << QByteArray("Grade") << QByteArray("\"\",") << F([](Loan &) {}) << true;
    QTest::addRow("HomeOwnership outside")
        << QByteArray("HomeOwnership") << QByteArray("\"OWN MORTGAGE\",") << F([](Loan &) {}) << false;
    // The filter word "major_purpose" matches the loan purpose "major_purchase".
    QTest::addRow("Purpose major_purpose is major_purchase")
        << QByteArray("Purpose") << QByteArray("\"major_purpose\",")
        << F([](Loan &l) { l.purpose = "major_purchase"; }) << true;
    QTest::addRow("Purpose car is not credit_card")
        << QByteArray("Purpose") << QByteArray("\"car\",") << F([](Loan &) {}) << false;
    // Term is the last criterion, so its value line carries no comma.
    QTest::addRow("Term last line without comma")
        << QByteArray("Term") << QByteArray("\"60\"") << F([](Loan &l) { l.term = 60; }) << true;
    QTest::addRow("Term outside") << QByteArray("Term") << QByteArray("\"60\"") << F([](Loan &) {}) << false;
}

// Parses a filter holding just this one criterion and judges the changed loan against it.
void TestLoanFilter::criterionMeaning()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, valueLine);
    QFETCH(std::function<void(Loan &)>, change);
    QFETCH(bool, passes);

    Loan loan = typicalLoan();
    change(loan);
    QCOMPARE(loanPasses(parseFilterText(filterWith(key, valueLine)), loan), passes);
}

// Each row pairs filter text with a fragment the AppError text must contain. The line numbers in
// the messages are those of Filter.txt lines.
void TestLoanFilter::unreadableFilterStopsTheBuy_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");

    QTest::addRow("text in a number")
        << filterWith("AnnualInc", "\"50k\",") << "AnnualInc needs a number, not \"50k\"";
    QTest::addRow("fraction of years")
        << filterWith("EmpLength", "\"2.5\",") << "EmpLength needs a whole number";
    QTest::addRow("negative bound") << filterWith("LoanAmount", "\"-5\",") << "LoanAmount needs a number";
    QTest::addRow("unknown grade") << filterWith("Grade", "\"A Z\",")
                                   << "Grade does not know the value \"Z\"";
    // State codes are case-sensitive, so "ca" is refused.
    QTest::addRow("unknown state") << filterWith("addrState", "\"ca\",") << "line 3: addrState does not know";
    // With the default service, ratings such as "AA" are refused.
    QTest::addRow("Prosper's rating")
        << filterWith("Grade", "\"AA\",") << "Grade does not know the value \"AA\"";
    QTest::addRow("Prosper's category")
        << filterWith("Purpose", "\"auto\",") << "line 21: Purpose does not know the value \"auto\"";
    QTest::addRow("value without quotes") << filterWith("Grade", "A B,") << "expected a value like";
    // Renaming Term's key to an unknown name, or to one that already appears, exercises the two
    // key errors.
    QByteArray unknown = filterWith("Term", " ");
    unknown.replace("\"Term\":", "\"Colour\":");
    QTest::addRow("unknown criterion") << unknown << "unknown criterion \"Colour\"";
    QByteArray twice = filterWith("Term", " ");
    twice.replace("\"Term\":", "\"Grade\":");
    QTest::addRow("criterion twice") << twice << "Grade is given twice";
    // Dropping the first three bytes removes the opening brace, and chopping the last three
    // removes the closing one.
    QTest::addRow("no opening brace") << filterWith("Term", " ").mid(3) << "does not start with \"{\"";
    QTest::addRow("no closing brace") << filterWith("Term", " ").chopped(3) << "ends without \"}\"";
    QTest::addRow("text after the end") << filterWith("Term", " ") + "\"Grade\":\r\n"
                                        << "text after \"}\"";
    // Lines must end in "\r\n". With lone line feeds not even the start is recognized.
    QTest::addRow("lone line feeds") << filterWith("Term", " ").replace("\r\n", "\n")
                                     << "does not start with";
    QTest::addRow("empty file") << QByteArray() << "does not start with";
}

// Parsing must throw an AppError. A successful parse fails the row, and a message without the
// fragment is printed.
void TestLoanFilter::unreadableFilterStopsTheBuy()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);

    try {
        parseFilterText(text);
        QFAIL("read an unreadable filter");
    } catch (const AppError &error) {
        QVERIFY2(error.text().contains(expected), qPrintable(error.text()));
    }
}

// With Prosper the lists take Prosper's words and refuse Lending Club's; the numbers read as before.
void TestLoanFilter::prosperWords_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("valueLine");
    QTest::addColumn<std::function<void(Loan &)>>("change");
    QTest::addColumn<bool>("passes");
    // An empty refusal means the filter should parse and the pass result is checked.
    QTest::addColumn<QString>("refusal"); // empty: the filter reads

    using F = std::function<void(Loan &)>;
    const F none = [](Loan &) {};
    const QString reads;
    QTest::addRow("rating AA") << QByteArray("Grade") << QByteArray("\"AA HR\",")
                               << F([](Loan &l) { l.grade = "AA"; }) << true << reads;
    QTest::addRow("rating A is not AA") << QByteArray("Grade") << QByteArray("\"A\",")
                                        << F([](Loan &l) { l.grade = "AA"; }) << false << reads;
    QTest::addRow("no mortgage") << QByteArray("HomeOwnership") << QByteArray("\"NO_MORTGAGE\",")
                                 << F([](Loan &l) { l.homeOwnership = "NO_MORTGAGE"; }) << true << reads;
    QTest::addRow("mortgage is not no mortgage")
        << QByteArray("HomeOwnership") << QByteArray("\"MORTGAGE\",")
        << F([](Loan &l) { l.homeOwnership = "NO_MORTGAGE"; }) << false << reads;
    QTest::addRow("category") << QByteArray("Purpose") << QByteArray("\"auto rv\",")
                              << F([](Loan &l) { l.purpose = "rv"; }) << true << reads;
    QTest::addRow("term 48") << QByteArray("Term") << QByteArray("\"24 48\"")
                             << F([](Loan &l) { l.term = 48; }) << true << reads;
    QTest::addRow("term 36 outside") << QByteArray("Term") << QByteArray("\"24 48\"") << none << false
                                     << reads;
    QTest::addRow("states as before")
        << QByteArray("addrState") << QByteArray("\"CA NY\",") << none << false << reads;
    QTest::addRow("rate as before") << QByteArray("IntRate") << QByteArray("\"7.50\",")
                                    << F([](Loan &l) { l.intRate = 7.5; }) << true << reads;
    // "blank" lets a loan with no grade at all pass.
    QTest::addRow("blank lifts a list") << QByteArray("Grade") << QByteArray("\"blank\",")
                                        << F([](Loan &l) { l.grade.reset(); }) << true << reads;
    QTest::addRow("Lending Club grade refused") << QByteArray("Grade") << QByteArray("\"AA F\",") << none
                                                << false << "line 11: Grade does not know the value \"F\"";
    QTest::addRow("Lending Club ownership refused")
        << QByteArray("HomeOwnership") << QByteArray("\"RENT\",") << none << false
        << "HomeOwnership does not know the value";
    QTest::addRow("Lending Club purpose refused") << QByteArray("Purpose") << QByteArray("\"credit_card\",")
                                                  << none << false << "Purpose does not know the value";
    // The "major_purpose" renaming applies only with Lending Club.
    QTest::addRow("no purchase renaming") << QByteArray("Purpose") << QByteArray("\"major_purpose\",") << none
                                          << false << "Purpose does not know the value \"major_purpose\"";
    QTest::addRow("words are case-sensitive")
        << QByteArray("Grade") << QByteArray("\"aa\",") << none << false << "does not know the value \"aa\"";
}

// On a throw the row must expect a refusal that the message contains. On success the row must
// expect none, and the pass result is compared.
void TestLoanFilter::prosperWords()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, valueLine);
    QFETCH(std::function<void(Loan &)>, change);
    QFETCH(bool, passes);
    QFETCH(QString, refusal);

    Loan loan = typicalLoan();
    change(loan);
    try {
        const LoanFilter filter = parseFilterText(filterWith(key, valueLine), ServiceKind::Prosper);
        QVERIFY2(refusal.isEmpty(), "read a filter with another service's words");
        QCOMPARE(loanPasses(filter, loan), passes);
    } catch (const AppError &error) {
        QVERIFY2(!refusal.isEmpty() && error.text().contains(refusal), qPrintable(error.text()));
    }
}

void TestLoanFilter::choiceIsBestRateFirstWithoutOwnedLoans()
{
    // With Term empty, every criterion is empty, so every loan passes.
    const LoanFilter any = parseFilterText(filterWith("Term", " "));
    const QList<Loan> listing{withRate(5, 10), withRate(3, 15), withRate(9, 12),
                              withRate(4, 15), withRate(3, 15), withRate(7, 20)};
    QList<qint64> ids;
    // Owned loan 7 (20%) is dropped. The 15% tie goes to 3, then 4, with duplicate 3 taken once,
    // and 9 (12%) fills the limit of 3, so 5 (10%) is left out.
    for (const Loan &loan : chooseLoans(any, listing, {7}, 3))
        ids << loan.id;
    QCOMPARE(ids, (QList<qint64>{3, 4, 9})); // owned 7 left out, 3 listed twice bought once, ties by id
    // A limit of 0 chooses nothing.
    QVERIFY(chooseLoans(any, listing, {}, 0).isEmpty());
}

QTEST_GUILESS_MAIN(TestLoanFilter)
#include "tst_loanfilter.moc"
