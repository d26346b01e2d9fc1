// The money rules of a buying session.
#include "MoneyRules.h"

#include "account/MoneyAmount.h"
#include "platform/AppError.h"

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

int noteLimit(const MoneyRules &rules, Decimal availableCash)
{
    if (rules.amountPerNote <= 0 || availableCash <= Decimal())
        return 0;
    // Whole cents, the unit the service keeps cash in; a part of a cent is rounded.
    const qint64 cents = availableCash.roundedCents();
    const qint64 byCash = cents / (qint64(rules.amountPerNote) * 100);
    const qint64 bySession = rules.maxPerSession / rules.amountPerNote;
    return int(qMin(byCash, bySession));
}
