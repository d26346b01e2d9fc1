// The money rules of a buying session.
#include "MoneyRules.h"

#include "account/MoneyAmount.h"
#include "platform/AppError.h"

#include <cmath>
#include <optional>

namespace {

int positiveMultiple(const QByteArray &text, const char *setting)
{
    const MoneyAmount amount = readMoneyAmount(text);
    const std::optional<qint32> value =
        amount.reading == MoneyReading::Read ? std::optional<qint32>(amount.value) : std::nullopt;
    if (!value)
        throw AppError(
            QStringLiteral("%1 in config.txt must be whole dollars in the digits 0 to 9, not \"%2\"")
                .arg(QLatin1String(setting), QString::fromLatin1(text)));
    if (*value <= 0 || *value % kNoteUnit != 0)
        throw AppError(QStringLiteral("%1 in config.txt must be a positive multiple of %2, not %3")
                           .arg(QLatin1String(setting))
                           .arg(kNoteUnit)
                           .arg(*value));
    return *value;
}

} // namespace

MoneyRules checkMoneyRules(const QByteArray &amountPerNote, const QByteArray &maxPerSession)
{
    return {positiveMultiple(amountPerNote, "Amount per note"),
            positiveMultiple(maxPerSession, "Maximum per session")};
}

int noteLimit(const MoneyRules &rules, double availableCash)
{
    if (rules.amountPerNote <= 0 || !(availableCash > 0))
        return 0;
    constexpr double kCashCeiling = 1e12; // far beyond any account; keeps the cent count in range
    // Whole cents, so that 74.999999 dollars of floating noise cannot buy a third note of 25.
    const qint64 cents = qint64(std::floor(qMin(availableCash, kCashCeiling) * 100 + 0.5));
    const qint64 byCash = cents / (qint64(rules.amountPerNote) * 100);
    const qint64 bySession = rules.maxPerSession / rules.amountPerNote;
    return int(qMin(byCash, bySession));
}
