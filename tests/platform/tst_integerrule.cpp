// The integer rule shared by the amount checks, the trigger-time file and filter-file counts.
#include "platform/AppError.h"
#include "platform/IntegerRule.h"

#include <QtTest>

class TestIntegerRule : public QObject
{
    Q_OBJECT

private slots:
    // From the rows: leading blanks are skipped, but not tabs or trailing blanks. A sign may come
    // only before decimal digits. A $, x or 0X prefix marks hex, and leading zeros stay decimal.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");

        QTest::addRow("leading blank") << QByteArray(" 25") << true << 25;
        QTest::addRow("trailing blank") << QByteArray("25 ") << false << 0;
        QTest::addRow("zero") << QByteArray("0") << true << 0;
        QTest::addRow("negative") << QByteArray("-50") << true << -50;
        QTest::addRow("plus") << QByteArray("+25") << true << 25;
        QTest::addRow("dollar hex") << QByteArray("$19") << true << 25;
        QTest::addRow("x hex") << QByteArray("x19") << true << 25;
        QTest::addRow("0X hex") << QByteArray("0X19") << true << 25;
        // A sign cannot go with a hex prefix, so a negative value must be written in decimal.
        QTest::addRow("sign before hex") << QByteArray("-$19") << false << 0;
        QTest::addRow("empty") << QByteArray("") << false << 0;
        QTest::addRow("blanks only") << QByteArray("  ") << false << 0;
        QTest::addRow("tab is not skipped") << QByteArray("\t5") << false << 0;
        QTest::addRow("max") << QByteArray("2147483647") << true << 2147483647;
        QTest::addRow("min") << QByteArray("-2147483648") << true << int(-2147483647 - 1);
        QTest::addRow("max + 1") << QByteArray("2147483648") << false << 0;
        // Hex reads any 32-bit pattern as two's complement, so $FFFFFFFF is -1 while decimal
        // 2147483648 is out of range. A 33-bit hex value is refused.
        QTest::addRow("hex all ones") << QByteArray("$FFFFFFFF") << true << -1;
        QTest::addRow("hex over 32 bits") << QByteArray("$100000000") << false << 0;
        QTest::addRow("exponent") << QByteArray("1e3") << false << 0;
        QTest::addRow("prefix alone") << QByteArray("0x") << false << 0;
        QTest::addRow("sign alone") << QByteArray("-") << false << 0;
        QTest::addRow("leading zeros") << QByteArray("007") << true << 7;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        // parseInteger reports a refusal as an empty optional; strToInt is the form that throws.
        const std::optional<qint32> parsed = parseInteger(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
    }

    // The AppError text quotes the input exactly as given, so a trailing blank stays visible and
    // empty input shows as ''.
    void strToIntNamesTheText()
    {
        try {
            strToInt("4 ");
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("'4 ' is not a valid integer value"));
        }
        try {
            strToInt("");
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("'' is not a valid integer value"));
        }
    }
};

QTEST_GUILESS_MAIN(TestIntegerRule)
#include "tst_integerrule.moc"
