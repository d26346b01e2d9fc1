// The program's money type: a decimal number held exactly in millionths.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QtGlobal>
#include <compare>
#include <optional>

// Money (111.1111 dollars) and fractions (0.1395) add and compare without binary rounding. Beyond a
// trillion either way is no amount here.
struct Decimal
{
    qint64 millionths = 0;

    constexpr Decimal() = default;
    // Millionths, said so: a bare 25 is never taken for 25 dollars (that is Decimal::whole(25)).
    explicit constexpr Decimal(qint64 inMillionths) : millionths(inMillionths) {}

    static constexpr qint64 kPerUnit = 1000000;
    static constexpr double kLargest = 1e12; // exclusive, either way

    static constexpr Decimal whole(qint64 units) { return Decimal{units * kPerUnit}; }
    // The JSON number as written, or none for anything else: text such as "$3200" or "25", a value
    // finer than a millionth or beyond the range.
    static std::optional<Decimal> fromJson(const QJsonValue &value);
    // A number a service computed in binary, to the nearest millionth: 74.99000000000001 is 74.99. None
    // beyond the range or for no number at all (infinity, NaN).
    static std::optional<Decimal> fromDouble(double value);
    // Text as a person writes an amount: "40000", "12.5", "-3"; at most six decimals, within the range.
    // None for anything else ("1e5", "$3", " 4", "4.").
    static std::optional<Decimal> fromText(const QByteArray &text);
    QByteArray text() const;      // "7166.09", "-14.31", "25": no needless decimals
    QByteArray centsText() const; // "7166.09", "12.50", "25.00": whole cents, as roundedCents
    constexpr bool isWhole() const { return millionths % kPerUnit == 0; }
    double toDouble() const { return double(millionths) / kPerUnit; }
    constexpr bool isPositive() const { return millionths > 0; }
    // Whole cents, a half cent rounded away from zero.
    qint64 roundedCents() const;
    // Throws an AppError where the sum would overflow.
    Decimal operator+(Decimal other) const;
    Decimal &operator+=(Decimal other) { return *this = *this + other; }
    // Throws an AppError where the product would overflow.
    Decimal times(qint64 factor) const;
    friend auto operator<=>(const Decimal &, const Decimal &) = default;
};
