// One implementation of the integer rule, used by every reader of numbers in settings files.
#include "IntegerRule.h"

#include "AppError.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is not hex, which the caller treats as an invalid text.
    return -1;
}

} // namespace

std::optional<qint32> parseInteger(const QByteArray &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only spaces are skipped, and only in front; an empty or all-space text is refused.
    while (i < n && text.at(i) == ' ')
        ++i;
    if (i == n)
        return std::nullopt;

    const char c = text.at(i);
    const bool hex = c == '$' || c == 'x' || c == 'X' ||
                     (c == '0' && i + 1 < n && (text.at(i + 1) == 'x' || text.at(i + 1) == 'X'));
    if (hex) {
        // The prefix is one character, or two for "0x"; a lone "0" stays decimal because it needs
        // a following x.
        i += c == '0' ? 2 : 1;
        if (i == n)
            return std::nullopt;
        quint64 value = 0;
        for (; i < n; ++i) {
            const int d = hexDigit(text.at(i));
            if (d < 0)
                return std::nullopt;
            value = value * 16 + quint64(d);
            // Checked after each digit, so leading zeros may run on but the value never passes 32
            // bits: "$FFFFFFFF" reads as -1, "$100000000" as none.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        return static_cast<qint32>(static_cast<quint32>(value));
    }

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const char d = text.at(i);
        if (d < '0' || d > '9')
            return std::nullopt;
        value = value * 10 + (d - '0');
        // The limit is 2147483648 so that "-2147483648" fits after negation; "+2147483648" passes
        // here and is refused below.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<qint32>(value);
}

qint32 strToInt(const QByteArray &text)
{
    const std::optional<qint32> value = parseInteger(text);
    if (!value)
        throw AppError::invalidInteger(text);
    return *value;
}
