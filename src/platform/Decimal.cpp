// Exact decimal amounts: reading them from JSON numbers, showing them, adding them.
#include "Decimal.h"

#include "AppError.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Six digits after the point, matching kPerUnit: longer fractions are refused and shorter ones
// padded on the right.
constexpr int kFractionDigits = 6;
constexpr qint64 kPerCent = Decimal::kPerUnit / 100;

} // namespace

std::optional<Decimal> Decimal::fromJson(const QJsonValue &value)
{
    // Only a JSON number is read, so a string such as "25" gives none even though it holds digits.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Written as a negation so that NaN, which fails every comparison, is refused along with
    // infinities and magnitudes of a trillion or more.
    if (!(std::fabs(number) < kLargest))
        return std::nullopt;
    // The shortest text that reads back as the same double is the text the service wrote.
    QByteArray text = QByteArray::number(number, 'f', QLocale::FloatingPointShortest);
    // The sign is taken off first so whole and fraction parts add as magnitudes: "-3.25" reads as
    // 3000000 plus 250000, then negated.
    const bool negative = text.startsWith('-');
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf('.');
    QByteArray fraction = dot < 0 ? QByteArray() : text.mid(dot + 1);
    // The 'f' format never uses an exponent, so 1e-7 becomes "0.0000001", seven decimals, and is
    // refused rather than rounded.
    if (fraction.size() > kFractionDigits)
        return std::nullopt;
    // Right padding scales the fraction to millionths: "1395" becomes "139500".
    fraction = fraction.leftJustified(kFractionDigits, '0');
    const qint64 millionths =
        (dot < 0 ? text : text.left(dot)).toLongLong() * kPerUnit + fraction.toLongLong();
    return Decimal{negative ? -millionths : millionths};
}

std::optional<Decimal> Decimal::fromText(const QByteArray &text)
{
    const bool negative = text.startsWith('-');
    const QByteArray size = negative ? text.mid(1) : text;
    const qsizetype dot = size.indexOf('.');
    const QByteArray units = dot < 0 ? size : size.left(dot);
    const QByteArray fraction = dot < 0 ? QByteArray() : size.mid(dot + 1);
    const auto digits = [](const QByteArray &part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    constexpr int kLargestUnitDigits = 12;
    // A dot needs digits on both sides, and only '0' to '9' pass, so "4.", ".5", "-" and "1e5" are
    // all refused.
    if (units.isEmpty() || units.size() > kLargestUnitDigits || !digits(units) ||
        (dot >= 0 && (fraction.isEmpty() || fraction.size() > kFractionDigits || !digits(fraction))))
        return std::nullopt;
    // Twelve digits at most: below a trillion.
    const qint64 millionths =
        units.toLongLong() * kPerUnit + fraction.leftJustified(kFractionDigits, '0').toLongLong();
    return Decimal{negative ? -millionths : millionths};
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!(std::fabs(value) < kLargest))
        return std::nullopt;
    // llround rounds half away from zero: 74.99000000000001 times a million gives 74990000.
    return Decimal{std::llround(value * double(kPerUnit))};
}

QByteArray Decimal::text() const
{
    // The magnitude is taken unsigned so that negating the most negative qint64 cannot overflow.
    const quint64 size = millionths < 0 ? 0 - quint64(millionths) : quint64(millionths);
    QByteArray text = QByteArray::number(size / kPerUnit);
    if (const quint64 part = size % kPerUnit) {
        // Left padding to six places comes before trailing zeros are cut: 310000 becomes "31", so
        // -14310000 shows "-14.31".
        QByteArray digits = QByteArray::number(part).rightJustified(kFractionDigits, '0');
        while (digits.endsWith('0'))
            digits.chop(1);
        text += '.' + digits;
    }
    return millionths < 0 ? '-' + text : text;
}

QByteArray Decimal::centsText() const
{
    const qint64 cents = roundedCents();
    const quint64 size = cents < 0 ? 0 - quint64(cents) : quint64(cents);
    const QByteArray text =
        QByteArray::number(size / 100) + '.' + QByteArray::number(size % 100).rightJustified(2, '0');
    return cents < 0 ? '-' + text : text;
}

qint64 Decimal::roundedCents() const
{
    const quint64 size = millionths < 0 ? 0 - quint64(millionths) : quint64(millionths);
    // Half a cent (5000) is added before dividing by 10000 and the sign restored after, so 5000
    // millionths gives 1 cent and -5000 gives -1.
    const qint64 cents = qint64((size + kPerCent / 2) / kPerCent);
    return millionths < 0 ? -cents : cents;
}

Decimal Decimal::operator+(Decimal other) const
{
    Decimal sum;
    // qAddOverflow tells whether the exact sum fits in qint64; its wrapped result is never
    // returned.
    if (qAddOverflow(millionths, other.millionths, &sum.millionths))
        throw AppError(QStringLiteral("The service's answer could not be read: its amounts add up beyond any "
                                      "account"));
    return sum;
}

Decimal Decimal::times(qint64 factor) const
{
    Decimal product;
    if (qMulOverflow(millionths, factor, &product.millionths))
        throw AppError(
            QStringLiteral("The service's answer could not be read: an amount beyond any account"));
    return product;
}
