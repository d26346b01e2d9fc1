// Exact decimal amounts: reading them from JSON numbers, showing them, adding them.
#include "Decimal.h"

#include "AppError.h"

#include <QLocale>
#include <cmath>

namespace {

constexpr int kFractionDigits = 6;
constexpr qint64 kPerCent = Decimal::kPerUnit / 100;

} // namespace

std::optional<Decimal> Decimal::fromJson(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(std::fabs(number) < kLargest))
        return std::nullopt;
    // The shortest text that reads back as the same double is the text the service wrote.
    QByteArray text = QByteArray::number(number, 'f', QLocale::FloatingPointShortest);
    const bool negative = text.startsWith('-');
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf('.');
    QByteArray fraction = dot < 0 ? QByteArray() : text.mid(dot + 1);
    if (fraction.size() > kFractionDigits)
        return std::nullopt;
    fraction = fraction.leftJustified(kFractionDigits, '0');
    const qint64 millionths =
        (dot < 0 ? text : text.left(dot)).toLongLong() * kPerUnit + fraction.toLongLong();
    return Decimal{negative ? -millionths : millionths};
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!(std::fabs(value) < kLargest))
        return std::nullopt;
    return Decimal{std::llround(value * double(kPerUnit))};
}

QByteArray Decimal::text() const
{
    const quint64 size = millionths < 0 ? 0 - quint64(millionths) : quint64(millionths);
    QByteArray text = QByteArray::number(size / kPerUnit);
    if (const quint64 part = size % kPerUnit) {
        QByteArray digits = QByteArray::number(part).rightJustified(kFractionDigits, '0');
        while (digits.endsWith('0'))
            digits.chop(1);
        text += '.' + digits;
    }
    return millionths < 0 ? '-' + text : text;
}

qint64 Decimal::roundedCents() const
{
    const quint64 size = millionths < 0 ? 0 - quint64(millionths) : quint64(millionths);
    const qint64 cents = qint64((size + kPerCent / 2) / kPerCent);
    return millionths < 0 ? -cents : cents;
}

Decimal Decimal::operator+(Decimal other) const
{
    Decimal sum;
    if (qAddOverflow(millionths, other.millionths, &sum.millionths))
        throw AppError(QStringLiteral("The service's answer could not be read: its amounts add up beyond any "
                                      "account"));
    return sum;
}
