// The money type: exact reading of a service's numbers, its text, whole cents and checked sums.
#include "platform/AppError.h"
#include "platform/Decimal.h"

#include <QJsonDocument>
#include <QtTest>
#include <limits>

namespace {

// A JSON number exactly as a service writes it, read by Qt's own parser.
QJsonValue jsonNumber(const QByteArray &written)
{
    return QJsonDocument::fromJson("[" + written + "]").array().at(0);
}

} // namespace

// Each decimal case compares the raw millionths, a qint64 so one millionth is the finest step, and
// the text read back; the rows accept magnitudes below a trillion and refuse a trillion itself on
// either side.
class TestDecimal : public QObject
{
    Q_OBJECT

private slots:
    void fromJson_data()
    {
        // When read is false, fromJson must give no value and the millionths and text columns go
        // unused.
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("millionths");
        QTest::addColumn<QByteArray>("text");

        // Worked: 7166.09 × 1000000 = 7166090000 millionths. The text drops trailing fraction
        // zeros, so 25.50 shows as 25.5 and a whole number shows no point.
        QTest::addRow("cents") << QByteArray("7166.09") << true << Q_INT64_C(7166090000)
                               << QByteArray("7166.09");
        QTest::addRow("whole") << QByteArray("25") << true << Q_INT64_C(25000000) << QByteArray("25");
        QTest::addRow("trailing zeros")
            << QByteArray("25.50") << true << Q_INT64_C(25500000) << QByteArray("25.5");
        QTest::addRow("a fraction") << QByteArray("0.1395") << true << Q_INT64_C(139500)
                                    << QByteArray("0.1395");
        QTest::addRow("four places") << QByteArray("111.1111") << true << Q_INT64_C(111111100)
                                     << QByteArray("111.1111");
        QTest::addRow("a millionth") << QByteArray("0.000001") << true << Q_INT64_C(1)
                                     << QByteArray("0.000001");
        QTest::addRow("negative") << QByteArray("-14.31") << true << Q_INT64_C(-14310000)
                                  << QByteArray("-14.31");
        QTest::addRow("zero") << QByteArray("0") << true << Q_INT64_C(0) << QByteArray("0");
        // An exponent is taken as written: 2.5e3 is 2500, which is 2500000000 millionths, and it
        // comes back as plain digits.
        QTest::addRow("exponent") << QByteArray("2.5e3") << true << Q_INT64_C(2500000000)
                                  << QByteArray("2500");
        // The largest accepted row, 999999999999500000 millionths, sits far below the qint64 limit
        // of about 9.22e18.
        QTest::addRow("below a trillion") << QByteArray("999999999999.5") << true
                                          << Q_INT64_C(999999999999500000) << QByteArray("999999999999.5");
        // Digits finer than a millionth are refused rather than rounded, whether they are zeros or
        // not.
        QTest::addRow("finer than a millionth")
            << QByteArray("0.0000001") << false << Q_INT64_C(0) << QByteArray();
        QTest::addRow("seven places") << QByteArray("1.1234567") << false << Q_INT64_C(0) << QByteArray();
        QTest::addRow("a trillion") << QByteArray("1000000000000") << false << Q_INT64_C(0) << QByteArray();
        QTest::addRow("minus a trillion") << QByteArray("-1e12") << false << Q_INT64_C(0) << QByteArray();
        // A JSON string is refused even when its contents are a number, and so is null; only JSON
        // numbers are read.
        QTest::addRow("text") << QByteArray("\"25\"") << false << Q_INT64_C(0) << QByteArray();
        QTest::addRow("dollar text") << QByteArray("\"$3200\"") << false << Q_INT64_C(0) << QByteArray();
        QTest::addRow("null") << QByteArray("null") << false << Q_INT64_C(0) << QByteArray();
    }
    void fromJson()
    {
        QFETCH(QByteArray, written);
        QFETCH(bool, read);
        QFETCH(qint64, millionths);
        QFETCH(QByteArray, text);

        // For the string and null rows, jsonNumber yields a string or null value, not a number.
        const std::optional<Decimal> decimal = Decimal::fromJson(jsonNumber(written));
        QCOMPARE(decimal.has_value(), read);
        if (read) {
            QCOMPARE(decimal->millionths, millionths);
            QCOMPARE(decimal->text(), text);
        }
    }

    // A double is rounded to the nearest millionth, which clears binary noise: 0.1 + 0.2 is
    // 0.30000000000000004 in binary and shows as 0.3.
    void fromDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("text");

        QTest::addRow("binary noise above") << 74.99000000000001 << true << QByteArray("74.99");
        QTest::addRow("binary noise below") << 0.1 + 0.2 << true << QByteArray("0.3");
        QTest::addRow("cents") << 7166.09 << true << QByteArray("7166.09");
        // The row expects a value written as half a millionth above 0.000001 to go up to 2
        // millionths.
        QTest::addRow("half a millionth up") << 0.0000015 << true << QByteArray("0.000002");
        QTest::addRow("negative") << -14.31 << true << QByteArray("-14.31");
        // The trillion bound holds here as in fromJson, and infinity and NaN give no value.
        QTest::addRow("a trillion") << 1e12 << false << QByteArray();
        QTest::addRow("infinity") << std::numeric_limits<double>::infinity() << false << QByteArray();
        QTest::addRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << QByteArray();
    }
    void fromDouble()
    {
        QFETCH(double, value);
        QFETCH(bool, read);
        QFETCH(QByteArray, text);

        const std::optional<Decimal> decimal = Decimal::fromDouble(value);
        QCOMPARE(decimal.has_value(), read);
        if (read)
            QCOMPARE(decimal->text(), text);
    }

    // What a person writes in a filter: read as written, nothing else read at all.
    void fromText_data()
    {
        QTest::addColumn<QByteArray>("text");
        // An empty shown marks a refusal; that works because every accepted row shows at least one
        // digit.
        QTest::addColumn<QByteArray>("shown"); // empty: not read
        QTest::addRow("whole") << QByteArray("40000") << QByteArray("40000");
        QTest::addRow("cents") << QByteArray("69999.96") << QByteArray("69999.96");
        QTest::addRow("trailing zeros") << QByteArray("7.50") << QByteArray("7.5");
        QTest::addRow("six places") << QByteArray("0.000001") << QByteArray("0.000001");
        // Twelve whole digits with six places is the largest text accepted, one millionth below a
        // trillion.
        QTest::addRow("twelve digits")
            << QByteArray("999999999999.999999") << QByteArray("999999999999.999999");
        QTest::addRow("negative") << QByteArray("-3") << QByteArray("-3");
        QTest::addRow("seven places") << QByteArray("1.1234567") << QByteArray();
        QTest::addRow("a trillion") << QByteArray("1000000000000") << QByteArray();
        // Unlike parseInteger, which takes a leading blank, a plus sign and a $ prefix, this
        // reader refuses an exponent, a bare or leading point, any blank, a dollar sign and a plus
        // sign.
        QTest::addRow("exponent") << QByteArray("1e5") << QByteArray();
        QTest::addRow("dot alone at the end") << QByteArray("4.") << QByteArray();
        QTest::addRow("dot first") << QByteArray(".5") << QByteArray();
        QTest::addRow("blank before") << QByteArray(" 4") << QByteArray();
        QTest::addRow("dollar") << QByteArray("$3") << QByteArray();
        QTest::addRow("plus") << QByteArray("+3") << QByteArray();
        QTest::addRow("minus alone") << QByteArray("-") << QByteArray();
        QTest::addRow("empty") << QByteArray() << QByteArray();
    }
    void fromText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        const std::optional<Decimal> decimal = Decimal::fromText(text);
        // Acceptance is checked against the shown column, so a value read from refused text fails
        // here.
        QCOMPARE(decimal.has_value(), !shown.isEmpty());
        if (decimal)
            QCOMPARE(decimal->text(), shown);
    }

    // A monthly income times twelve, exact where binary gives 69999.95999999999.
    void times()
    {
        // In millionths, 5833330000 × 12 = 69999960000, exactly 69999.96 with no binary rounding.
        QCOMPARE(Decimal::fromText("5833.33")->times(12), *Decimal::fromText("69999.96"));
        // Half of the qint64 maximum times three passes the maximum, so times must throw AppError
        // instead of wrapping.
        QVERIFY_THROWS_EXCEPTION(AppError, Decimal{std::numeric_limits<qint64>::max() / 2}.times(3));
    }

    // Whole cents, and the text of them the history shows.
    void roundedCents_data()
    {
        // One cent is 10000 millionths. The rows round halves away from zero: 74995000 is 7499.5
        // cents and becomes 7500, while -74995000 becomes -7500.
        QTest::addColumn<qint64>("millionths");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QByteArray>("centsText");
        // Only the zero and 25-dollar rows are whole, each an exact multiple of 1000000
        // millionths.
        QTest::addColumn<bool>("whole"); // whole dollars

        QTest::addRow("whole cents") << Q_INT64_C(74990000) << Q_INT64_C(7499) << QByteArray("74.99")
                                     << false;
        QTest::addRow("just below a half cent")
            << Q_INT64_C(74994999) << Q_INT64_C(7499) << QByteArray("74.99") << false;
        QTest::addRow("a half cent rounds up")
            << Q_INT64_C(74995000) << Q_INT64_C(7500) << QByteArray("75.00") << false;
        QTest::addRow("negative half cent rounds down")
            << Q_INT64_C(-74995000) << Q_INT64_C(-7500) << QByteArray("-75.00") << false;
        // centsText always shows two places, so zero gives 0.00 where text() gives 0.
        QTest::addRow("zero") << Q_INT64_C(0) << Q_INT64_C(0) << QByteArray("0.00") << true;
        QTest::addRow("whole dollars")
            << Q_INT64_C(25000000) << Q_INT64_C(2500) << QByteArray("25.00") << true;
        QTest::addRow("a cent") << Q_INT64_C(10000) << Q_INT64_C(1) << QByteArray("0.01") << false;
        QTest::addRow("negative cents") << Q_INT64_C(-50000) << Q_INT64_C(-5) << QByteArray("-0.05") << false;
        // At the qint64 limits, 9223372036854775807 millionths is 922337203685477.5807 cents and
        // rounds to 922337203685478. The minimum rounds away from zero to the negative of that, so
        // the rounding must not overflow at either end.
        QTest::addRow("largest") << std::numeric_limits<qint64>::max() << Q_INT64_C(922337203685478)
                                 << QByteArray("9223372036854.78") << false;
        QTest::addRow("smallest") << std::numeric_limits<qint64>::min() << Q_INT64_C(-922337203685478)
                                  << QByteArray("-9223372036854.78") << false;
    }
    void roundedCents()
    {
        QFETCH(qint64, millionths);
        QFETCH(qint64, cents);
        QFETCH(QByteArray, centsText);
        QFETCH(bool, whole);
        QCOMPARE(Decimal{millionths}.roundedCents(), cents);
        QCOMPARE(Decimal{millionths}.centsText(), centsText);
        QCOMPARE(Decimal{millionths}.isWhole(), whole);
    }

    // Sums stay exact where doubles drift, and an overflowing sum is refused, never wrapped.
    void sums()
    {
        // A default Decimal must be zero, since the sum starts from it.
        Decimal sum;
        for (int i = 0; i < 10; ++i)
            sum += *Decimal::fromJson(jsonNumber("0.1"));
        // Ten additions of 100000 millionths give exactly 1000000, where ten double additions of
        // 0.1 give 0.9999999999999999.
        QCOMPARE(sum, Decimal::whole(1));
        QCOMPARE(sum.text(), QByteArray("1"));
        // The comparison must tell values apart that differ by a single millionth.
        QVERIFY(Decimal::whole(2) > *Decimal::fromJson(jsonNumber("1.999999")));
        // Braces take raw millionths, not dollars: Decimal{-1} is minus one millionth, whereas
        // whole() takes whole units.
        QCOMPARE(Decimal{-1}.text(), QByteArray("-0.000001"));

        const Decimal largest{std::numeric_limits<qint64>::max()};
        // An addition that would pass either qint64 limit throws AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, largest + Decimal{1});
        QVERIFY_THROWS_EXCEPTION(AppError, Decimal{std::numeric_limits<qint64>::min()} + Decimal{-1});
        // One step back from the maximum stays in range, so only a sum that really overflows is
        // refused.
        QCOMPARE((largest + Decimal{-1}).millionths, std::numeric_limits<qint64>::max() - 1);
    }
};

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
