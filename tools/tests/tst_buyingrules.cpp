// The money rules of a buying session, as plain functions.
#include "common/MoneyRules.h"
#include "platform/AppError.h"

#include <QTest>

class TestBuyingRules : public QObject
{
    Q_OBJECT

private slots:
    void moneyRules_data();
    void moneyRules();
};

void TestBuyingRules::moneyRules_data()
{
    QTest::addColumn<QByteArray>("amount");
    QTest::addColumn<QByteArray>("maximum");
    QTest::addColumn<double>("cash");
    QTest::addColumn<int>("notes"); // -1: the settings are refused

    QTest::addRow("session maximum limits") << QByteArray("25") << QByteArray("100") << 500.0 << 4;
    QTest::addRow("cash limits") << QByteArray("25") << QByteArray("100") << 74.99 << 2;
    QTest::addRow("cash exactly two notes") << QByteArray("50") << QByteArray("200") << 100.0 << 2;
    QTest::addRow("maximum below one note") << QByteArray("50") << QByteArray("25") << 500.0 << 0;
    QTest::addRow("no cash") << QByteArray("25") << QByteArray("100") << 0.0 << 0;
    QTest::addRow("negative cash") << QByteArray("25") << QByteArray("100") << -30.0 << 0;
    QTest::addRow("cash a part of a cent short") << QByteArray("25") << QByteArray("100") << 74.999999 << 3;
    QTest::addRow("cash half a cent short") << QByteArray("25") << QByteArray("100") << 74.995 << 3;
    QTest::addRow("cash near a trillion") << QByteArray("25") << QByteArray("100") << 999999999999.0 << 4;
    QTest::addRow("leading blanks") << QByteArray("  25") << QByteArray(" 100") << 500.0 << 4;
    // Dollars are decimal: a hexadecimal prefix once turned $3200 into 12800.
    QTest::addRow("dollar-sign hexadecimal") << QByteArray("25") << QByteArray("$64") << 500.0 << -1;
    QTest::addRow("0x hexadecimal") << QByteArray("0x19") << QByteArray("100") << 500.0 << -1;
    QTest::addRow("x hexadecimal") << QByteArray("x19") << QByteArray("100") << 500.0 << -1;
    QTest::addRow("exponent") << QByteArray("25") << QByteArray("1e3") << 500.0 << -1;
    QTest::addRow("decimal point") << QByteArray("25.0") << QByteArray("100") << 500.0 << -1;
    QTest::addRow("plus sign") << QByteArray("+25") << QByteArray("100") << 500.0 << 4;
    QTest::addRow("beyond 32 bits") << QByteArray("25") << QByteArray("2147483650") << 500.0 << -1;
    QTest::addRow("largest maximum") << QByteArray("25") << QByteArray("2147483625") << 500.0 << 20;
    QTest::addRow("amount not a multiple") << QByteArray("30") << QByteArray("100") << 500.0 << -1;
    QTest::addRow("amount zero") << QByteArray("0") << QByteArray("100") << 500.0 << -1;
    QTest::addRow("amount negative") << QByteArray("-25") << QByteArray("100") << 500.0 << -1;
    QTest::addRow("amount trailing blank") << QByteArray("25 ") << QByteArray("100") << 500.0 << -1;
    QTest::addRow("maximum not a number") << QByteArray("25") << QByteArray("abc") << 500.0 << -1;
    QTest::addRow("maximum not a multiple") << QByteArray("25") << QByteArray("110") << 500.0 << -1;
}

void TestBuyingRules::moneyRules()
{
    QFETCH(QByteArray, amount);
    QFETCH(QByteArray, maximum);
    QFETCH(double, cash);
    QFETCH(int, notes);

    try {
        const MoneyRules rules = checkMoneyRules(amount, maximum);
        QCOMPARE(noteLimit(rules, *Decimal::fromDouble(cash)), notes);
    } catch (const AppError &error) {
        QVERIFY2(notes == -1, qPrintable(error.text()));
    }
}

QTEST_GUILESS_MAIN(TestBuyingRules)
#include "tst_buyingrules.moc"
