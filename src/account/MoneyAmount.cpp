// Reading a dollar amount the user typed: plain decimal only.
#include "MoneyAmount.h"

// Scans once from the left: leading spaces, then one sign, then digits only; any other byte,
// including a trailing space, makes the text NotDecimal.
MoneyAmount readMoneyAmount(const QByteArray &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == ' ')
        ++i;
    // Empty and all-space texts both land here.
    if (i == n)
        return {MoneyReading::Empty, 0};

    bool negative = false;
    if (text.at(i) == '+' || text.at(i) == '-') {
        negative = text.at(i) == '-';
        ++i;
    }
    // A sign with nothing after it, as in " -", is no number.
    if (i == n)
        return {MoneyReading::NotDecimal, 0};
    // The limit is one past the largest positive value, so that "-2147483648" can be read; the
    // positive side is cut back to 2147483647 at the end.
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
            // Accumulation stops once the magnitude passes the limit, so it stays at most about
            // 2.1e10 and cannot overflow qint64.
            tooLarge = magnitude > kLargestMagnitude;
        }
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // "2147483648" leaves tooLarge false but its value is past 2147483647, so it is refused here,
    // while "-2147483648" is read.
    if (tooLarge || value > kLargestMagnitude - 1)
        return {MoneyReading::OutOfRange, 0};
    return {MoneyReading::Read, static_cast<qint32>(value)};
}

QString shownSetting(const QByteArray &text)
{
    // For example, the bytes 3, 2, tab and 0x01 are shown as "32\t\x01", with the quotes.
    QString shown = QStringLiteral("\"");
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t')
            shown += QLatin1String("\\t");
        else if (byte < ' ' || byte == 0x7f)
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            shown += QChar(byte); // Latin-1, as the settings' bytes are shown everywhere
    }
    return shown + QLatin1Char('"');
}

namespace {

// What keeps a text that is no plain decimal number from being one, for the refusal.
QString firstFault(const QByteArray &text)
{
    // Repeats readMoneyAmount's scan so that it names the same first byte that refusal stopped at;
    // an all-digit text gives an empty reason.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == ' ')
        ++i;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-'))
        ++i;
    // Called only for NotDecimal texts, so reaching the end here means a lone sign.
    if (i == text.size())
        return QStringLiteral("no digit follows the sign");
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c >= '0' && c <= '9')
            continue;
        if (c == ' ')
            return QStringLiteral("it holds a blank");
        if (c == '\t')
            return QStringLiteral("it holds a tab");
        const auto byte = static_cast<unsigned char>(c);
        if (byte < ' ' || byte == 0x7f)
            return QStringLiteral("it holds the control character \\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        return QStringLiteral("it holds \"%1\"").arg(QChar(byte));
    }
    return {};
}

} // namespace

MoneySetting readMoneySetting(const QByteArray &text)
{
    using Fault = MoneySetting::Fault;
    const MoneyAmount amount = readMoneyAmount(text);
    switch (amount.reading) {
    case MoneyReading::Empty:
        return {Fault::Empty, 0,
                QStringLiteral("is empty; it must be whole dollars in the digits 0 to 9, a positive "
                               "multiple of %1")
                    .arg(kNoteStep)};
    case MoneyReading::NotDecimal:
        return {Fault::NotDecimal, 0,
                QStringLiteral("must be whole dollars in the digits 0 to 9, not %1 (%2)")
                    .arg(shownSetting(text), firstFault(text))};
    case MoneyReading::OutOfRange:
        // Only a sign tells a huge negative number from a huge positive one.
        if (text.trimmed().startsWith('-'))
            return {Fault::NotPositiveMultiple, 0,
                    QStringLiteral("must be a positive multiple of %1, not %2")
                        .arg(kNoteStep)
                        .arg(QString::fromLatin1(text.trimmed()))};
        return {Fault::TooLarge, 0,
                QStringLiteral("is too large: %1 is more than 2147483647 dollars").arg(shownSetting(text))};
    case MoneyReading::Read:
        break;
    }
    // Values between 1 and 24, 0, negatives and non-multiples such as 30 (30 % 25 = 5) are
    // refused; 50 is accepted.
    if (amount.value <= 0 || amount.value % kNoteStep != 0)
        return {Fault::NotPositiveMultiple, 0,
                QStringLiteral("must be a positive multiple of %1, not %2").arg(kNoteStep).arg(amount.value)};
    return {Fault::None, amount.value, {}};
}

std::optional<qint64> readPortfolioNumber(const QByteArray &text)
{
    // Eighteen nines, 999999999999999999, is below the qint64 limit of about 9.22e18, so the loop
    // below cannot overflow.
    constexpr qsizetype kMostDigits = 18; // always fits a 64-bit number
    // trimmed() drops any ASCII whitespace at both ends, including newlines and carriage returns,
    // not only blanks and tabs.
    const QByteArray number = text.trimmed();
    if (number.isEmpty() || number.size() > kMostDigits)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : number) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
