// Reading a dollar amount the user typed: plain decimal only.
#include "MoneyAmount.h"

MoneyAmount readMoneyAmount(const QByteArray &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == ' ')
        ++i;
    if (i == n)
        return {MoneyReading::Empty, 0};

    bool negative = false;
    if (text.at(i) == '+' || text.at(i) == '-') {
        negative = text.at(i) == '-';
        ++i;
    }
    if (i == n)
        return {MoneyReading::NotDecimal, 0};
    constexpr qint64 kLargestMagnitude = 2147483648LL; // of -2147483648
    qint64 magnitude = 0;
    bool tooLarge = false;
    for (; i < n; ++i) {
        const char d = text.at(i);
        if (d < '0' || d > '9')
            return {MoneyReading::NotDecimal, 0};
        // Kept reading past the limit, so that a long number with a letter behind it is named for the
        // letter.
        if (!tooLarge) {
            magnitude = magnitude * 10 + (d - '0');
            tooLarge = magnitude > kLargestMagnitude;
        }
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (tooLarge || value > kLargestMagnitude - 1)
        return {MoneyReading::OutOfRange, 0};
    return {MoneyReading::Read, static_cast<qint32>(value)};
}
