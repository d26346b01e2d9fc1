// How much of an order line is invested and which execution statuses it reports.
#include "OrderRules.h"

#include <QtTest>

using namespace market;

// Each row of decide_data is one order line; QtTest runs decide once per row and compares the
// amount invested and the list of statuses, in their order, with that row's last two columns.
class TestOrderRules : public QObject
{
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
};

void TestOrderRules::decide_data()
{
    // Rows must give their values in exactly this column order and with these types, since decide
    // fetches each one by name and type.
    QTest::addColumn<double>("requested");
    QTest::addColumn<bool>("inFunding");
    QTest::addColumn<int>("loanAmount");
    // The loan's size and the amount already funded are whole dollars, while cash is in cents:
    // 4999 cents buys one note of 25 dollars (2500 cents) but not two (5000 cents).
    QTest::addColumn<int>("funded");
    QTest::addColumn<qint64>("cashCents");
    QTest::addColumn<int>("portfolio"); // 0 none, 1 valid, 2 not the buyer's
    QTest::addColumn<bool>("holds");
    QTest::addColumn<int>("invested");
    QTest::addColumn<QStringList>("statuses");

    // The two statuses of a plain success. NOTE_ADDED_TO_PORTFOLIO appears only in rows whose
    // portfolio code is 1.
    const QStringList fulfilled{"ORDER_FULFILLED", "NOTE_ADDED_TO_PORTFOLIO"};
    QTest::addRow("whole request") << 50.0 << true << 10000 << 0 << qint64(100000) << 1 << false << 50
                                   << fulfilled;
    QTest::addRow("no portfolio named")
        << 25.0 << true << 10000 << 0 << qint64(100000) << 0 << false << 25 << QStringList{"ORDER_FULFILLED"};
    // 60 is cut to the largest multiple of 25 below it, 50, and the cut is reported as
    // REQUESTED_AMNT_ROUNDED.
    QTest::addRow("rounded down to whole notes")
        << 60.0 << true << 10000 << 0 << qint64(100000) << 1 << false << 50
        << QStringList{"ORDER_FULFILLED", "REQUESTED_AMNT_ROUNDED", "NOTE_ADDED_TO_PORTFOLIO"};
    QTest::addRow("below one note") << 24.99 << true << 10000 << 0 << qint64(100000) << 1 << false << 0
                                    << QStringList{"REQUESTED_AMNT_LOW"};
    // Room left is 1000 - 925 = 75, already a multiple of 25, so only LOAN_AMNT_EXCEEDED is
    // reported and not ORDER_FULFILLED.
    QTest::addRow("only what is left of the loan")
        << 100.0 << true << 1000 << 925 << qint64(100000) << 1 << false << 75
        << QStringList{"LOAN_AMNT_EXCEEDED", "NOTE_ADDED_TO_PORTFOLIO"};
    QTest::addRow("fully funded loan") << 100.0 << true << 1000 << 1000 << qint64(100000) << 1 << false << 0
                                       << QStringList{"LOAN_AMNT_EXCEEDED"};
    QTest::addRow("cash for one note") << 100.0 << true << 10000 << 0 << qint64(4999) << 1 << false << 25
                                       << QStringList{"INSUFFICIENT_CASH", "NOTE_ADDED_TO_PORTFOLIO"};
    QTest::addRow("cash for no note")
        << 100.0 << true << 10000 << 0 << qint64(2499) << 1 << false << 0 << QStringList{"INSUFFICIENT_CASH"};
    // Loan room is 100 and cash is 5000 cents, or 50 dollars, so the smaller limit, 50, is
    // invested and both shortfalls are named. With no portfolio there is no
    // NOTE_ADDED_TO_PORTFOLIO.
    QTest::addRow("loan and cash both short") << 200.0 << true << 1000 << 900 << qint64(5000) << 0 << false
                                              << 50 << QStringList{"LOAN_AMNT_EXCEEDED", "INSUFFICIENT_CASH"};
    QTest::addRow("not in funding") << 25.0 << false << 1000 << 0 << qint64(100000) << 1 << false << 0
                                    << QStringList{"NOT_AN_INFUNDING_LOAN"};
    // A portfolio that is named but not valid still lets the note be bought; NOT_A_VALID_PORTFOLIO
    // takes the place of NOTE_ADDED_TO_PORTFOLIO.
    QTest::addRow("portfolio of someone else")
        << 25.0 << true << 1000 << 0 << qint64(100000) << 2 << false << 25
        << QStringList{"ORDER_FULFILLED", "NOT_A_VALID_PORTFOLIO"};
    QTest::addRow("second buy of a held loan")
        << 25.0 << true << 1000 << 0 << qint64(100000) << 1 << true << 25
        << QStringList{"ORDER_FULFILLED", "AUGMENTED_BY_MERGE", "NOTE_ADDED_TO_PORTFOLIO"};
    // A huge request ends up as the whole loan, 1000. It reports rounding and the loan limit, but
    // not ORDER_FULFILLED.
    QTest::addRow("absurd request") << 1e300 << true << 1000 << 0 << qint64(100000) << 0 << false << 1000
                                    << QStringList{"REQUESTED_AMNT_ROUNDED", "LOAN_AMNT_EXCEEDED"};
    // NaN is expected to invest nothing, the same as a request below one note.
    QTest::addRow("not a number") << std::nan("") << true << 1000 << 0 << qint64(100000) << 0 << false << 0
                                  << QStringList{"REQUESTED_AMNT_LOW"};
}

void TestOrderRules::decide()
{
    QFETCH(double, requested);
    QFETCH(bool, inFunding);
    QFETCH(int, loanAmount);
    QFETCH(int, funded);
    QFETCH(qint64, cashCents);
    QFETCH(int, portfolio);
    QFETCH(bool, holds);
    // The portfolio code becomes two flags: named when it is non-zero, valid only when it is 1.
    // The brace order must follow the field order of OrderLineFacts.
    OrderLineFacts facts{requested, inFunding,      loanAmount,     funded,
                         cashCents, portfolio != 0, portfolio == 1, holds};
    const OrderLineOutcome outcome = decideOrderLine(facts);
    QTEST(outcome.investedAmount, "invested");
    QTEST(outcome.executionStatus, "statuses");
}

// A test main with no GUI. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_GUILESS_MAIN(TestOrderRules)
#include "tst_orderrules.moc"
