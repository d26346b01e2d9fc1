// The backtest's figures on a file worked out by hand, and its compiled filter against loanPasses.
#include "RandomFilters.h"
#include "backtest/Backtest.h"
#include "backtest/BacktestFilter.h"
#include "backtest/HistoryReader.h"
#include "platform/TextFile.h"

#include <QTest>

namespace {

HistoryFile handFile()
{
    // Reads hand.csv afresh on each call; every figure in handWorkedFigures_data and table is
    // worked from this file's four loans.
    return readHistory(readWholeFile(QFINDTESTDATA("data/backtest/hand.csv"), FileErrors::Stream));
}

// Loans of every shape the filter asks about: unknown values, words no filter lists, values on each
// criterion's bounds.
HistoryFile variedFile(QRandomGenerator &random)
{
    HistoryFile file;
    // The result of indexOf is dropped, so only its effect on the list counts; each loan below
    // picks its word indices from below that list's size.
    auto wordsOf = [](WordList &words, QList<QByteArray> list) {
        for (const QByteArray &word : list)
            words.indexOf(word);
    };
    const QList<CriteriaColumn> &columns = criteriaColumns(ServiceKind::LendingClub);
    // Columns 0, 4, 5 and 9 are addrState, Grade, HomeOwnership and Purpose in randomFilterText's
    // key order; mid(1) skips the first item, and the extra words appended below give values no
    // filter lists.
    wordsOf(file.states, columns.at(0).items.mid(1));
    wordsOf(file.grades, columns.at(4).items.mid(1));
    wordsOf(file.homeOwnerships, columns.at(5).items.mid(1) + QList<QByteArray>{"NONE"});
    wordsOf(file.purposes, columns.at(9).items.mid(1) + QList<QByteArray>{"major_purchase", "educational"});
    // Bound values plus HistoryLoan::kCountUnknown, drawn for both Delinq2yrs and InqLast6Mths.
    const int counts[] = {0, 1, 2, 5, 6, 9, 10, 30, HistoryLoan::kCountUnknown};
    for (int i = 0; i < 3000; ++i) {
        HistoryLoan loan;
        loan.id = i + 1;
        // Whole thousands of dollars from 1000 to 39000, one in four a cent over, so a bound such
        // as 10000 is both met exactly and just missed.
        loan.loanAmountCents = quint32(random.bounded(1, 40) * 100000 + (random.bounded(4) == 0 ? 1 : 0));
        // 0 to 240000 dollars in steps of 10000, one in three a cent under; max turns the -1 that
        // a zero step can give into 0.
        const qint64 income = random.bounded(0, 25) * 1000000 - (random.bounded(3) == 0 ? 1 : 0);
        loan.annualIncCents =
            random.bounded(10) == 0 ? HistoryLoan::kIncomeUnknown : std::max<qint64>(income, 0);
        // Rates from 5.00 to 25.99 percent, in hundredths.
        loan.intRateHundredths = quint16(random.bounded(500, 2600));
        loan.term = quint8(random.bounded(2) ? 36 : 60);
        // Whole years from 0 to 10, counted in months, and unknown one time in eight.
        loan.empLengthMonths =
            qint16(random.bounded(8) == 0 ? HistoryLoan::kMonthsUnknown : random.bounded(0, 11) * 12);
        loan.delinq2Yrs = quint8(counts[random.bounded(9)]);
        loan.inqLast6Mths = quint8(counts[random.bounded(9)]);
        loan.grade = quint8(random.bounded(file.grades.size()));
        loan.homeOwnership = quint8(random.bounded(file.homeOwnerships.size()));
        loan.purpose = quint8(random.bounded(file.purposes.size()));
        loan.addrState = quint8(random.bounded(file.states.size()));
        file.loans.push_back(loan);
    }
    return file;
}

// variedFile's loans again and again up to `count`, each issued, repaid or charged off its own way.
HistoryFile finishedFile(QRandomGenerator &random, int count)
{
    HistoryFile file = variedFile(random);
    const std::vector<HistoryLoan> shapes = file.loans;
    file.loans.clear();
    for (int i = 0; i < count; ++i) {
        // Shape i % 3000 repeats, so 450000 loans use each of variedFile's loans 150 times, each
        // copy with its own outcome and money.
        HistoryLoan loan = shapes[size_t(i) % shapes.size()];
        loan.id = i + 1;
        loan.outcome = Outcome(random.bounded(3));
        // Funded is the amount or 25 dollars under it; principal repaid then falls in 0..funded,
        // and received is at least principal plus recoveries.
        loan.fundedCents = loan.loanAmountCents - quint32(random.bounded(2) * 2500);
        loan.principalRepaidCents = quint32(random.bounded(loan.fundedCents + 1));
        loan.recoveriesCents = quint32(random.bounded(5000));
        loan.receivedCents =
            loan.principalRepaidCents + loan.recoveriesCents + quint32(random.bounded(90000));
        // Months are counted from year 0: 2007 * 12 plus up to 143 gives issue years 2007 to 2018,
        // the twelve slots rerunAddsUpLoanByLoan's byYear indexes from 2007.
        loan.issueMonth = quint32(2007 * 12 + random.bounded(12 * 12));
        // One loan in five has no last payment (0); the others end from two months before issue to
        // five years after it.
        loan.lastPaymentMonth =
            random.bounded(5) == 0 ? 0 : loan.issueMonth + quint32(random.bounded(-2, 61));
        file.loans.push_back(loan);
    }
    return file;
}

// All nine sums of a Figures in one list, so a single QCOMPARE checks every field at once.
QList<qint64> sums(const Figures &f)
{
    return {f.loans,         f.running,       f.chargedOff, f.rateHundredths,    f.fundedCents,
            f.receivedCents, f.paymentsCents, f.lostCents,  f.exposureCentMonths};
}

} // namespace

class TestBacktest : public QObject
{
    Q_OBJECT

private slots:
    void handWorkedFigures_data();
    void handWorkedFigures();
    void groupsAndLastYear();
    void compiledFilterAgrees_data();
    void compiledFilterAgrees();
    void randomFiltersAgree();
    void rerunAddsUpLoanByLoan_data();
    void rerunAddsUpLoanByLoan();
    void table();
};

void TestBacktest::handWorkedFigures_data()
{
    // Worked over all loans: rate 57 / 4 = 14.25, 1400 lost over the 7000 funded by finished
    // loans, 6600 / 7000 - 1 realised, and net (6600 - fees 12 + 9 + 44 - 7000) over 1500 + 1700 +
    // 2000 dollar-years.
    QTest::addColumn<QByteArray>("filter");
    QTest::addColumn<int>("loans");
    QTest::addColumn<int>("running");
    QTest::addColumn<double>("averageRate");
    QTest::addColumn<double>("chargedOff");
    QTest::addColumn<double>("chargedOffPrincipal");
    QTest::addColumn<double>("realised");
    QTest::addColumn<double>("annualised");

    // Loan 1: 1000 lent, 1200 back, 36 months, 0.5 × 3 × 1000 = 1500 dollar-years, fee 12.
    // Loan 2: 2000 lent, 1000 back of which 100 recovered, 600 principal: 1400 lost; 12 months,
    //         (2000 + 1400) / 2 = 1700 dollar-years, fee 9. Loan 3 runs. Loan 4: 4000 lent, 4400 back,
    //         12 months, 2000 dollar-years, fee 44.
    QTest::addRow("all loans") << openFilter() << 4 << 1 << 14.25 << 1.0 / 3 << 1400.0 / 7000
                               << 6600.0 / 7000 - 1 << (6600.0 - 65 - 7000) / 5200;
    // Loans 1 and 4: 5600 back on 5000, net (5600 - 56 fees - 5000) over 1500 + 2000 dollar-years.
    QTest::addRow("grade A: loans 1 and 4")
        << filterOf("Grade", "A") << 2 << 0 << 11.0 << 0.0 << 0.0 << 0.12 << (5600.0 - 56 - 5000) / 3500;
    // Loan 2 alone: 1000 back on 2000 gives -0.5, and 1400 lost of 2000 gives 0.7.
    QTest::addRow("grade C: the charged-off loan alone")
        << filterOf("Grade", "C") << 1 << 0 << 20.0 << 1.0 << 0.7 << -0.5 << (1000.0 - 9 - 2000) / 1700;
    // Term 36 matches loans 1 and 4 plus the running loan 3, so the rate is (22 + 15) / 3 while
    // every return figure stays grade A's.
    QTest::addRow("36 months: a running loan counts, returns leave it out")
        << filterOf("Term", "36") << 3 << 1 << 37.0 / 3 << 0.0 << 0.0 << 0.12 << (5600.0 - 56 - 5000) / 3500;
    // Only the running loan 3 lacks an income, so it alone drops out: rate (57 - 15) / 3 = 14, and
    // returns as for all loans.
    QTest::addRow("unknown income fails a set AnnualInc")
        << filterOf("AnnualInc", "10000") << 3 << 0 << 14.0 << 1.0 / 3 << 0.2 << 6600.0 / 7000 - 1
        << (6600.0 - 65 - 7000) / 5200;
    // A running loan adds to loans, running and rate, but to no return figure.
    QTest::addRow("the running loan alone")
        << filterOf("Grade", "B") << 1 << 1 << 15.0 << 0.0 << 0.0 << 0.0 << 0.0;
    // Every ratio is expected to be 0.0 when nothing matches.
    QTest::addRow("nothing matched") << filterOf("Grade", "G") << 0 << 0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
}

void TestBacktest::handWorkedFigures()
{
    QFETCH(QByteArray, filter);
    QFETCH(int, loans);
    QFETCH(int, running);
    QFETCH(double, averageRate);
    QFETCH(double, chargedOff);
    QFETCH(double, chargedOffPrincipal);
    QFETCH(double, realised);
    QFETCH(double, annualised);
    const BacktestResult result = runBacktest(handFile(), parseFilterText(filter));
    const Figures &f = result.total.matched;
    QCOMPARE(f.loans, loans);
    QCOMPARE(f.running, running);
    // Shifting both sides by 1 lets QCOMPARE's relative fuzzy comparison of doubles tolerate
    // rounding against an expected 0.0.
    QCOMPARE(f.averageRate() + 1, averageRate + 1);
    QCOMPARE(f.chargedOffShare() + 1, chargedOff + 1);
    QCOMPARE(f.chargedOffPrincipalShare() + 1, chargedOffPrincipal + 1);
    QCOMPARE(f.realisedReturn() + 1, realised + 1);
    QCOMPARE(f.annualisedNetReturn() + 1, annualised + 1);
    // The all side counts every loan of the file, whatever the filter.
    QCOMPARE(result.total.all.loans, 4);
}

void TestBacktest::groupsAndLastYear()
{
    const BacktestResult result = runBacktest(handFile(), parseFilterText(filterOf("Grade", "A")));
    auto labels = [](const QList<BacktestRow> &rows) {
        QList<QByteArray> list;
        for (const BacktestRow &row : rows)
            list << row.label + ':' + QByteArray::number(row.matched.loans) + '/' +
                        QByteArray::number(row.all.loans);
        return list;
    };
    // Each label reads value:matched/all under the grade A filter.
    QCOMPARE(labels(result.byYear), (QList<QByteArray>{"2010:1/2", "2011:1/2"}));
    QCOMPARE(labels(result.byGrade), (QList<QByteArray>{"A:2/2", "B:0/1", "C:0/1"}));
    QCOMPARE(labels(result.byTerm), (QList<QByteArray>{"36:2/3", "60:0/1"}));
    QCOMPARE(labels(result.byPurpose),
             (QList<QByteArray>{"car:1/2", "credit_card:0/1", "debt_consolidation:1/1"}));
    // The file ends in December 2011: loans 3 and 4 fall in its last twelve months, only 4 passes.
    QCOMPARE(result.allPerMonthLastYear, 2.0 / 12);
    QCOMPARE(result.matchedPerMonthLastYear, 1.0 / 12);
    // 2010 holds loans 1 and 2: 1200 + 1000 back on 3000 lent, compared plus 1 as in
    // handWorkedFigures.
    QCOMPARE(result.byYear.at(0).all.realisedReturn() + 1, 2200.0 / 3000);
}

void TestBacktest::compiledFilterAgrees_data()
{
    QTest::addColumn<QByteArray>("filter");
    QTest::addRow("states excluded") << filterOf("addrState", "CA NY TX");
    QTest::addRow("income") << filterOf("AnnualInc", "60000");
    QTest::addRow("employment") << filterOf("EmpLength", "3");
    QTest::addRow("no delinquency") << filterOf("Delinq2yrs", "0");
    QTest::addRow("grades") << filterOf("Grade", "A B");
    QTest::addRow("home") << filterOf("HomeOwnership", "RENT OTHER");
    QTest::addRow("inquiries") << filterOf("InqLast6Mths", "1");
    QTest::addRow("rate on a boundary") << filterOf("IntRate", "12.50");
    QTest::addRow("amount on a boundary") << filterOf("LoanAmount", "10000");
    QTest::addRow("purpose, major_purpose renamed") << filterOf("Purpose", "major_purpose credit_card");
    QTest::addRow("term") << filterOf("Term", "60");
    QTest::addRow("every criterion set")
        << readWholeFile(QFINDTESTDATA("data/Filter.txt"), FileErrors::Stream);
}

void TestBacktest::compiledFilterAgrees()
{
    QFETCH(QByteArray, filter);
    // A fixed seed, so every data row judges the same 3000 loans.
    QRandomGenerator random(26);
    const HistoryFile file = variedFile(random);
    const LoanFilter parsed = parseFilterText(filter);
    const CompiledFilter compiled(parsed, file);
    int passing = 0;
    for (const HistoryLoan &loan : file.loans) {
        // loanPasses on the loan as loanOf gives it is the reference that the compiled filter must
        // match loan by loan.
        const bool expected = loanPasses(parsed, loanOf(file, loan));
        QCOMPARE(compiled.passes(loan), expected);
        passing += expected;
    }
    // Neither side may agree by passing everything; one criterion alone must also leave some loans in.
    QVERIFY(passing < int(file.loans.size()));
    // Filter.txt with every criterion set may pass no loan at all, so only that row is excused
    // from passing one.
    QVERIFY(passing > 0 || QByteArray(QTest::currentDataTag()) == "every criterion set");
}

void TestBacktest::randomFiltersAgree()
{
    QRandomGenerator random(2026);
    const HistoryFile file = variedFile(random);
    // 300 random filters over one file; the first disagreement fails with the loan id and the
    // filter text.
    for (int f = 0; f < 300; ++f) {
        const QByteArray text = randomFilterText(random);
        const LoanFilter parsed = parseFilterText(text);
        const CompiledFilter compiled(parsed, file);
        for (const HistoryLoan &loan : file.loans) {
            if (compiled.passes(loan) != loanPasses(parsed, loanOf(file, loan)))
                QFAIL(qPrintable(QStringLiteral("loan %1 judged differently by\n%2")
                                     .arg(loan.id)
                                     .arg(QString::fromLatin1(text))));
        }
    }
}

void TestBacktest::rerunAddsUpLoanByLoan_data()
{
    QTest::addColumn<int>("loans");
    // The two sizes feed the one-go and the shared-out paths that the row names describe.
    QTest::addRow("a file added up in one go") << 3000;
    QTest::addRow("a file shared out over the cores") << 450000;
}

// A re-run adds its loans up its own way (in chunks, over threads); every sum of every row must be the
// one Figures::add gives loan by loan, and with no criterion set, the all-loans side.
void TestBacktest::rerunAddsUpLoanByLoan()
{
    QFETCH(int, loans);
    QRandomGenerator random(11);
    const HistoryFile file = finishedFile(random, loans);
    const BacktestResult all = allLoansResult(file);
    // With an open filter and allLoansResult passed in, the matched side of every row must add up
    // to exactly the all side.
    const BacktestResult open = runBacktest(file, LoanFilter(), all);
    for (const QList<BacktestRow> &rows :
         {QList<BacktestRow>{open.total}, open.byYear, open.byGrade, open.byTerm, open.byPurpose}) {
        for (const BacktestRow &row : rows)
            QCOMPARE(sums(row.matched), sums(row.all));
    }
    QCOMPARE(open.matchedPerMonthLastYear, open.allPerMonthLastYear);

    const LoanFilter filter = parseFilterText(filterWith({{"Grade", "\"A B\","}, {"Term", "\"60\","}}));
    const CompiledFilter compiled(filter, file);
    Figures total;
    // Twelve slots for issue years 2007 to 2018, as finishedFile draws them.
    std::vector<Figures> byYear(12);
    for (const HistoryLoan &loan : file.loans) {
        if (!compiled.passes(loan))
            continue;
        total.add(loan);
        byYear[loan.issueMonth / 12 - 2007].add(loan);
    }
    const BacktestResult matched = runBacktest(file, filter, all);
    // The filter must leave some loans in but fewer than half, so the sums cannot agree by passing
    // all or none.
    QVERIFY(total.loans > 0 && total.loans < loans / 2);
    QCOMPARE(sums(matched.total.matched), sums(total));
    QCOMPARE(matched.byYear.size(), 12);
    for (const BacktestRow &row : matched.byYear)
        QCOMPARE(sums(row.matched), sums(byYear[row.key]));
}

void TestBacktest::table()
{
    const HistoryFile file = handFile();
    const BacktestResult result = runBacktest(file, parseFilterText(filterOf("Grade", "A")));
    // Split on newlines; the final '\n' leaves an empty last item.
    const QList<QByteArray> csv = backtestTable(file, result, true).split('\n');
    QCOMPARE(csv.at(0), "group,value,side,loans,running,rate,co_count%,co_princ%,realised%,net_annual%");
    // Grade A: 5600 / 5000 - 1 = 12.00 % and (5600 - 56 - 5000) / 3500 = 15.54 %; the all line:
    // 6600 / 7000 - 1 = -5.71 % and -465 / 5200 = -8.94 %.
    QCOMPARE(csv.at(1), "total,all,filter,2,0,11.00,0.00,0.00,12.00,15.54");
    QCOMPARE(csv.at(2), "total,all,all,4,1,14.25,33.33,20.00,-5.71,-8.94");
    // Loan 1 alone in 2010: 1200 / 1000 - 1 = 20.00 % and (1200 - 12 - 1000) / 1500 = 12.53 %.
    QCOMPARE(csv.at(3), "year,2010,filter,1,0,10.00,0.00,0.00,20.00,12.53");
    // Two lines, filter and all, per row: one total, two years, three grades, two terms and three
    // purposes, plus the header.
    QCOMPARE(csv.size(), 1 + 2 * (1 + 2 + 3 + 2 + 3) + 1); // and the last line's end
    const QByteArray text = backtestTable(file, result, false);
    QVERIFY(text.contains("Matched: 2 of 4 loans (50.00 %)\n"));
    // 1 / 12 and 2 / 12, printed to one decimal.
    QVERIFY(text.contains("Loans a month in the last twelve months: 0.1 of 0.2\n"));
    QVERIFY(text.contains("Inexact: EmpLength"));
}

QTEST_GUILESS_MAIN(TestBacktest)
#include "tst_backtest.moc"
