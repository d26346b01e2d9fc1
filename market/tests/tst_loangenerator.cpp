// The seeded loan generator and the release times.
#include "LoanGenerator.h"
#include "ReleaseSchedule.h"

#include <QJsonObject>
#include <QSet>
#include <QtTest>

using namespace market;

class TestLoanGenerator : public QObject
{
    Q_OBJECT
private slots:
    void sameSeedSameLoans();
    void valuesFitTheCriteriaGrid();
    void unknownValuesInTheServicesShapes();
    void nextRelease_data();
    void nextRelease();
};

// Loans are compared through loanToJson, so every field that reaches JSON counts toward equality.
// Ids run one by one from the first id given, so 20 loans starting at 500 end at 519. Seed 8 only
// has to differ from seed 7 in at least one field of one loan.
void TestLoanGenerator::sameSeedSameLoans()
{
    const QDateTime listD(QDate(2026, 12, 16), QTime(14, 0), Qt::UTC);
    const QList<Loan> a = LoanGenerator(7).generate(20, 500, listD);
    const QList<Loan> b = LoanGenerator(7).generate(20, 500, listD);
    const QList<Loan> c = LoanGenerator(8).generate(20, 500, listD);
    QCOMPARE(a.size(), 20);
    QCOMPARE(a.first().id, 500);
    QCOMPARE(a.last().id, 519);
    for (int i = 0; i < a.size(); ++i)
        QCOMPARE(loanToJson(a.at(i)), loanToJson(b.at(i)));
    // Any single differing loan out of the 20 is enough to prove that the seed feeds the output.
    bool differs = false;
    for (int i = 0; i < a.size(); ++i)
        differs = differs || loanToJson(a.at(i)) != loanToJson(c.at(i));
    QVERIFY(differs);
}

void TestLoanGenerator::valuesFitTheCriteriaGrid()
{
    const QDateTime listD(QDate(2026, 12, 16), QTime(14, 0), Qt::UTC);
    // With seed 1, a sample of 3000 is large enough that every grade, state, purpose and count
    // value is expected to appear. The coverage checks after the loop depend on that sample.
    const QList<Loan> loans = LoanGenerator(1).generate(3000, 1, listD);
    QSet<QString> grades, purposes, states, homes;
    QSet<int> terms, inquiries, delinquencies, years;
    int noEmployment = 0;
    for (const Loan &l : loans) {
        QVERIFY2(l.loanAmount >= kMinLoanAmount && l.loanAmount <= kMaxLoanAmount,
                 qPrintable(QString::number(l.loanAmount)));
        // Requested and funded amounts are both whole multiples of kNoteStep, so notes of that
        // size can divide them exactly.
        QCOMPARE(l.loanAmount % kNoteStep, 0);
        QCOMPARE(l.fundedAmount % kNoteStep, 0);
        // A generated loan is never fully funded, so each one still has room for at least one
        // note.
        QVERIFY(l.fundedAmount >= 0 && l.fundedAmount < l.loanAmount);
        QVERIFY(l.annualInc >= kMinAnnualIncome && l.annualInc <= kMaxAnnualIncome);
        // The interest band is chosen by the first character of the grade. The rate must also stay
        // inside the overall 5.00 to 28.50 range.
        const RateBand band = rateBand(l.grade.at(0));
        QVERIFY2(l.intRate >= band.low && l.intRate <= band.high,
                 qPrintable(l.subGrade + " " + QString::number(l.intRate)));
        QVERIFY(l.intRate >= 5.00 && l.intRate <= 28.50);
        // A sub-grade is its grade followed by exactly one more character.
        QVERIFY(l.subGrade.startsWith(l.grade) && l.subGrade.size() == 2);
        QVERIFY(loanPurposes().contains(l.purpose));
        QVERIFY(stateCodes().contains(l.addrState));
        QVERIFY(homeOwnerships().contains(l.homeOwnership));
        QVERIFY(l.installment > 0);
        // Expiry is exactly kListingDays after the listing time passed to generate.
        QCOMPARE(l.expD, listD.addDays(kListingDays));
        // An employment length, when present, is a count of months that is always a whole number
        // of years. An absent length is counted separately, because the JSON form has to show it
        // as unknown.
        if (l.empLength) {
            QCOMPARE(*l.empLength % 12, 0);
            years.insert(*l.empLength / 12);
        } else {
            ++noEmployment;
        }
        grades.insert(l.grade);
        purposes.insert(l.purpose);
        states.insert(l.addrState);
        homes.insert(l.homeOwnership);
        terms.insert(l.term);
        inquiries.insert(l.inqLast6Mths);
        delinquencies.insert(l.delinq2Yrs);
    }
    // Every value of each range turns up, so every filter setting can match something.
    QCOMPARE(grades.size(), 7);
    QCOMPARE(purposes.size(), loanPurposes().size());
    QCOMPARE(states.size(), stateCodes().size());
    QCOMPARE(homes.size(), 4);
    QCOMPARE(terms, (QSet<int>{36, 60}));
    // Each count runs from 0 to its maximum inclusive, so the number of distinct values is the
    // maximum plus one.
    QCOMPARE(inquiries.size(), kMaxInquiries + 1);
    QCOMPARE(delinquencies.size(), kMaxDelinquencies + 1);
    QCOMPARE(years.size(), kMaxEmploymentYears + 1);
    QVERIFY(noEmployment > 0);
    QCOMPARE(stateCodes().size(), 51);
}

// The JSON form writes an unknown value as the string "NULL" for even loan ids and as JSON null
// for odd ids. This applies to desc and investorCount on every loan, and to empLength when it is
// absent. A known empLength is written as its number of months.
void TestLoanGenerator::unknownValuesInTheServicesShapes()
{
    const QDateTime listD(QDate(2026, 12, 16), QTime(14, 0), Qt::UTC);
    int nullStrings = 0;
    int nulls = 0;
    for (const Loan &l : LoanGenerator(1).generate(400, 1, listD)) {
        const QJsonObject o = loanToJson(l);
        const QJsonValue unknown = l.id % 2 == 0 ? QJsonValue("NULL") : QJsonValue(QJsonValue::Null);
        QCOMPARE(o["desc"], unknown);
        QCOMPARE(o["investorCount"], unknown);
        if (l.empLength) {
            QCOMPARE(o["empLength"], QJsonValue(*l.empLength));
            continue;
        }
        QCOMPARE(o["empLength"], unknown);
        (unknown.isNull() ? nulls : nullStrings)++;
    }
    // Buyers meet an unknown employment in both of the service's ways.
    QVERIFY(nullStrings > 0 && nulls > 0);
}

// Every row is built in the zone from pacificZone(). The expected result is the first release
// strictly after the given time, so asking at 06:00 exactly gives 10:00, and a time past 18:00
// rolls over to 06:00 on the next day.
void TestLoanGenerator::nextRelease_data()
{
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("expected");
    const QTimeZone la = pacificZone();
    const QDate winter(2026, 12, 16);
    const QDate summer(2026, 7, 1);
    QTest::addRow("before the first of the day")
        << QDateTime(winter, QTime(5, 59, 59), la) << QDateTime(winter, QTime(6, 0), la);
    QTest::addRow("at a release, the next one")
        << QDateTime(winter, QTime(6, 0), la) << QDateTime(winter, QTime(10, 0), la);
    QTest::addRow("between releases")
        << QDateTime(winter, QTime(14, 30), la) << QDateTime(winter, QTime(18, 0), la);
    QTest::addRow("after the last, next morning")
        << QDateTime(winter, QTime(18, 0, 1), la) << QDateTime(winter.addDays(1), QTime(6, 0), la);
    // Summer falls under daylight saving time, so this row checks that the release hours hold in
    // local time rather than at a fixed offset from UTC.
    QTest::addRow("summer time") << QDateTime(summer, QTime(9, 0), la) << QDateTime(summer, QTime(10, 0), la);
    // Only the instant matters: a time given in UTC is converted to Pacific time before the next
    // release is chosen.
    QTest::addRow("given in UTC") << QDateTime(winter, QTime(14, 0), Qt::UTC) // 06:00 Pacific in winter
                                  << QDateTime(winter, QTime(10, 0), la);
}

void TestLoanGenerator::nextRelease()
{
    QFETCH(QDateTime, after);
    QFETCH(QDateTime, expected);
    // Comparing milliseconds since the epoch ignores which time zone the returned QDateTime
    // carries.
    QCOMPARE(market::nextRelease(after).toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

QTEST_GUILESS_MAIN(TestLoanGenerator)
#include "tst_loangenerator.moc"
