// The backtest over Lending Club's real 2007-2011 history in ../shared/real-data.
#include "RandomFilters.h"
#include "SharedData.h"
#include "backtest/Backtest.h"
#include "backtest/HistoryReader.h"

#include <QTest>

// Reads the shared history once, checks its totals against fixed counts, and checks that
// CompiledFilter and loanPasses agree on every loan.
class TestBacktestShared : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyLoanRead();
    void filtersAgree_data();
    void filtersAgree();
    void randomFiltersAgree();
    void prosperSample();

private:
    // Filled by initTestCase. Each test verifies it holds a file before using it.
    std::optional<HistoryFile> file_;
};

void TestBacktestShared::initTestCase()
{
    QByteArray bytes;
    READ_SHARED(QStringLiteral("real-data/lendingclub/lendingclub_2007_2011.csv.gz"), bytes);
    // The result is kept for all the test functions, so the large file is decompressed and parsed
    // once.
    file_ = readHistory(bytes);
}

void TestBacktestShared::everyLoanRead()
{
    QVERIFY(file_);
    QCOMPARE(qint64(file_->loans.size()), 42535);
    QCOMPARE(file_->unreadableRows, 0);
    QCOMPARE(file_->kind, HistoryKind::LendingClubFraction);
    // openFilter() is expected to let every loan through, as the matched count below checks.
    const BacktestResult result = runBacktest(*file_, parseFilterText(openFilter()));
    const Figures &all = result.total.all;
    QCOMPARE(all.loans, 42535);
    QCOMPARE(all.running, 0);
    QCOMPARE(all.chargedOff, 6431);
    // Shares are compared as two-decimal text, so floating-point noise below 0.005 % cannot fail
    // the test.
    QCOMPARE(QString::number(all.chargedOffShare() * 100, 'f', 2), QStringLiteral("15.12"));
    QCOMPARE(QString::number(all.realisedReturn() * 100, 'f', 2), QStringLiteral("11.08"));
    QCOMPARE(result.total.matched.loans, 42535);
    QList<qint64> perYear;
    for (const BacktestRow &row : result.byYear)
        perYear << row.all.loans;
    // The yearly counts add up to the whole file: 603 + 2393 + 5281 + 12537 + 21721 = 42535.
    QCOMPARE(perYear, (QList<qint64>{603, 2393, 5281, 12537, 21721}));
    // Loans flagged outsidePolicy are still read and counted among the 42535, not dropped.
    const qint64 outsidePolicy = std::count_if(file_->loans.begin(), file_->loans.end(),
                                               [](const HistoryLoan &l) { return l.outsidePolicy; });
    QCOMPARE(outsidePolicy, 2749);
}

void TestBacktestShared::filtersAgree_data()
{
    QTest::addColumn<QByteArray>("filter");
    QTest::addColumn<int>("matched");
    // A matched value of -1 fixes no count. The row then checks only agreement, a non-trivial
    // split and the backtest total.
    QTest::addRow("grade A") << filterOf("Grade", "A") << 10183;
    QTest::addRow("36 months") << filterOf("Term", "36") << 31534;
    QTest::addRow("no delinquency (blank counts fail)") << filterOf("Delinq2yrs", "0") << -1;
    QTest::addRow("ten years employed") << filterOf("EmpLength", "10") << 9369;
    QTest::addRow("rate at least 12.50") << filterOf("IntRate", "12.50") << -1;
    QTest::addRow("at most 10000 lent") << filterOf("LoanAmount", "10000") << -1;
    QTest::addRow("income 60000 or more") << filterOf("AnnualInc", "60000") << -1;
    // Renters plus owners, written as a sum: 23432 loans.
    QTest::addRow("renters and owners") << filterOf("HomeOwnership", "RENT OWN") << 20181 + 3251;
    QTest::addRow("major_purpose is major_purchase") << filterOf("Purpose", "major_purpose") << 2311;
    QTest::addRow("not California or New York") << filterOf("addrState", "CA NY") << -1;
    QTest::addRow("one inquiry at most") << filterOf("InqLast6Mths", "1") << -1;
    QTest::addRow("a buyer's filter") << filterWith({{"Grade", "\"B C D\","},
                                                     {"Term", "\"36\","},
                                                     {"InqLast6Mths", "\"2\","},
                                                     {"Delinq2yrs", "\"0\","},
                                                     {"Purpose", "\"debt_consolidation credit_card\","}})
                                      << -1;
}

// Each loan is judged twice, once by the compiled filter on the stored HistoryLoan and once by
// loanPasses on the form loanOf builds. The first disagreement stops the test and names the loan.
void TestBacktestShared::filtersAgree()
{
    QFETCH(QByteArray, filter);
    QFETCH(int, matched);
    QVERIFY(file_);
    const LoanFilter parsed = parseFilterText(filter);
    const CompiledFilter compiled(parsed, *file_);
    int passing = 0;
    for (const HistoryLoan &loan : file_->loans) {
        const bool expected = loanPasses(parsed, loanOf(*file_, loan));
        if (compiled.passes(loan) != expected)
            QFAIL(qPrintable(QStringLiteral("loan %1 judged differently").arg(loan.id)));
        // A bool adds as 0 or 1, so this counts the loans the reference check lets through.
        passing += expected;
    }
    if (matched >= 0)
        QCOMPARE(passing, matched);
    // A filter that passes none or all of the loans would test only one side of the comparison, so
    // every row must split the file.
    QVERIFY(passing > 0 && passing < int(file_->loans.size()));
    // runBacktest must report the same matched count as the loan-by-loan reference check.
    QCOMPARE(runBacktest(*file_, parsed).total.matched.loans, passing);
}

void TestBacktestShared::randomFiltersAgree()
{
    QVERIFY(file_);
    // A fixed seed makes the 40 random filters the same on each run. A failure prints the filter
    // text, so it can be reproduced.
    QRandomGenerator random(42535);
    for (int f = 0; f < 40; ++f) {
        const QByteArray text = randomFilterText(random);
        const LoanFilter parsed = parseFilterText(text);
        const CompiledFilter compiled(parsed, *file_);
        for (const HistoryLoan &loan : file_->loans) {
            if (compiled.passes(loan) != loanPasses(parsed, loanOf(*file_, loan)))
                QFAIL(qPrintable(QStringLiteral("loan %1 judged differently by\n%2")
                                     .arg(loan.id)
                                     .arg(QString::fromLatin1(text))));
        }
    }
}

// Reads a Prosper sample, checks a matured subset's figures, then checks 100 random Prosper
// filters for agreement.
void TestBacktestShared::prosperSample()
{
    QByteArray bytes;
    READ_SHARED(QStringLiteral("real-data/prosper/prosperLoanData_first2765.csv.gz"), bytes);
    const HistoryFile file = readHistory(bytes);
    // 2,762 distinct listings, one of them cancelled.
    QCOMPARE(qint64(file.loans.size()), 2761);
    // Besides the loans, four lines are counted as other lines and none as unreadable.
    QCOMPARE(file.otherLines, 4);
    QCOMPARE(file.unreadableRows, 0);
    // The matured subset: 36-month loans originated before March 2011, all finished.
    Figures matured;
    for (const HistoryLoan &loan : file.loans) {
        // Months are counted as year × 12 plus the month from 0, so 2011 × 12 + 2 is March 2011.
        // February 2011 (2011 × 12 + 1) is still included.
        if (loan.term == 36 && loan.issueMonth < 2011 * 12 + 2)
            matured.add(loan);
    }
    QCOMPARE(matured.loans, 863);
    QCOMPARE(matured.running, 0);
    QCOMPARE(matured.chargedOff, 265);
    QCOMPARE(QString::number(matured.chargedOffShare() * 100, 'f', 2), QStringLiteral("30.71"));
    // The matured Prosper loans returned slightly less than they lent, so the realised return is
    // negative.
    QCOMPARE(QString::number(matured.realisedReturn() * 100, 'f', 2), QStringLiteral("-0.08"));
    QRandomGenerator random(2765);
    for (int f = 0; f < 100; ++f) {
        // The Prosper service kind goes to both the generator and the parser, so the random texts
        // use Prosper's keys.
        const QByteArray text = randomFilterText(random, ServiceKind::Prosper);
        const LoanFilter parsed = parseFilterText(text, ServiceKind::Prosper);
        const CompiledFilter compiled(parsed, file);
        for (const HistoryLoan &loan : file.loans) {
            if (compiled.passes(loan) != loanPasses(parsed, loanOf(file, loan)))
                QFAIL(qPrintable(QStringLiteral("listing %1 judged differently by\n%2")
                                     .arg(loan.id)
                                     .arg(QString::fromLatin1(text))));
        }
    }
}

QTEST_GUILESS_MAIN(TestBacktestShared)
#include "tst_backtestshared.moc"
