// The money rules of a buying session, as plain functions.
#include "account/AccountChecks.h"
#include "common/MoneyRules.h"
#include "platform/AppError.h"

#include <QTest>

// Checks the money rules of a buying session as plain functions. checkMoneyRules parses the amount
// per note and the session maximum from config text and throws AppError to refuse them; noteLimit
// turns accepted rules and the available cash into a count of notes. The second pair of cases
// sends the same texts through the buyer's parser and the window's check (judgeAmount,
// amountRefusal). They must accept or refuse together, and give the same reason once their
// different prefixes are cut off.
class TestBuyingRules : public QObject
{
    Q_OBJECT

private slots:
    void moneyRules_data();
    void moneyRules();
    void buyerAndCheckRefuseAlike_data();
    void buyerAndCheckRefuseAlike();
};

void TestBuyingRules::moneyRules_data()
{
    QTest::addColumn<QByteArray>("amount");
    QTest::addColumn<QByteArray>("maximum");
    QTest::addColumn<double>("cash");
    QTest::addColumn<int>("notes"); // -1: the settings are refused

    // The maximum sets the count here: 100 / 25 = 4 notes, though 500 in cash would pay for 20.
    QTest::addRow("session maximum limits") << QByteArray("25") << QByteArray("100") << 500.0 << 4;
    // Whole notes only: 74.99 / 25 is 2.9996, so 2 notes.
    QTest::addRow("cash limits") << QByteArray("25") << QByteArray("100") << 74.99 << 2;
    QTest::addRow("cash exactly two notes") << QByteArray("50") << QByteArray("200") << 100.0 << 2;
    QTest::addRow("maximum below one note") << QByteArray("50") << QByteArray("25") << 500.0 << 0;
    QTest::addRow("no cash") << QByteArray("25") << QByteArray("100") << 0.0 << 0;
    QTest::addRow("negative cash") << QByteArray("25") << QByteArray("100") << -30.0 << 0;
    // These two rows expect cash taken at the cent with half a cent rounding up, so 74.999999 and
    // 74.995 both count as 75.00 and buy 3 notes.
    QTest::addRow("cash a part of a cent short") << QByteArray("25") << QByteArray("100") << 74.999999 << 3;
    QTest::addRow("cash half a cent short") << QByteArray("25") << QByteArray("100") << 74.995 << 3;
    QTest::addRow("cash near a trillion") << QByteArray("25") << QByteArray("100") << 999999999999.0 << 4;
    // Leading blanks and a plus sign are taken, but a trailing blank or tab is refused.
    QTest::addRow("leading blanks") << QByteArray("  25") << QByteArray(" 100") << 500.0 << 4;
    // Dollars are decimal: a hexadecimal prefix once turned $3200 into 12800.
    QTest::addRow("dollar-sign hexadecimal") << QByteArray("25") << QByteArray("$64") << 500.0 << -1;
    QTest::addRow("0x hexadecimal") << QByteArray("0x19") << QByteArray("100") << 500.0 << -1;
    QTest::addRow("x hexadecimal") << QByteArray("x19") << QByteArray("100") << 500.0 << -1;
    QTest::addRow("exponent") << QByteArray("25") << QByteArray("1e3") << 500.0 << -1;
    QTest::addRow("decimal point") << QByteArray("25.0") << QByteArray("100") << 500.0 << -1;
    QTest::addRow("plus sign") << QByteArray("+25") << QByteArray("100") << 500.0 << 4;
    // 2147483650 is past 2147483647, the largest 32-bit signed value, so it is refused.
    QTest::addRow("beyond 32 bits") << QByteArray("25") << QByteArray("2147483650") << 500.0 << -1;
    // 2147483625 is the largest multiple of 25 that fits in 32 bits. Cash then sets the count: 500
    // / 25 = 20.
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

    // A refusal passes only in rows that expect -1. An accepted row that expects -1 fails the
    // compare, because a note count is never negative.
    try {
        const MoneyRules rules = checkMoneyRules(amount, maximum);
        QCOMPARE(noteLimit(rules, *Decimal::fromDouble(cash)), notes);
    } catch (const AppError &error) {
        QVERIFY2(notes == -1, qPrintable(error.text()));
    }
}

// The program's check reads the window's money fields by the buyer's rule: it calls a text OK exactly when
// the buyer would take it, and gives the buyer's reason when it would not.
void TestBuyingRules::buyerAndCheckRefuseAlike_data()
{
    QTest::addColumn<QByteArray>("text");
    for (const char *text : {"25",  " 25",  "+25",        "0025",        "2147483625", "0",    "-25", "-50",
                             "30",  "",     "   ",        "25 ",         "25\t",       "\t25", "$19", "0x19",
                             "1e3", "25.0", "2147483650", "-2147483650", "2147483647", "-",    "abc"})
        QTest::addRow("\"%s\"", text) << QByteArray(text);
}

void TestBuyingRules::buyerAndCheckRefuseAlike()
{
    QFETCH(QByteArray, text);
    QString buyer;
    // The maximum stays at a valid "100", so any refusal comes from the amount text alone.
    try {
        (void)checkMoneyRules(text, "100");
    } catch (const AppError &error) {
        buyer = error.text();
    }
    const QString check = amountRefusal(QStringLiteral("Amount per note"), text);
    // The window's verdict must be MultipleOf25 exactly when the buyer takes the text.
    QCOMPARE(judgeAmount(text) == AmountVerdict::MultipleOf25, buyer.isEmpty());
    QCOMPARE(check.isEmpty(), buyer.isEmpty());
    if (!buyer.isEmpty()) {
        QVERIFY2(buyer.startsWith(QLatin1String("Amount per note in config.txt ")), qPrintable(buyer));
        // The two reasons differ only in their prefix, so each is compared from the end of its own
        // prefix.
        QCOMPARE(check.mid(QStringLiteral("Amount per note ").size()),
                 buyer.mid(QStringLiteral("Amount per note in config.txt ").size()));
    }
}

QTEST_GUILESS_MAIN(TestBuyingRules)
#include "tst_buyingrules.moc"
