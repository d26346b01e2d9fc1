// The money rules of a buying session.
#include "MoneyRules.h"

#include "account/MoneyAmount.h"
#include "platform/AppError.h"

namespace {

// The account check reads the window's fields by the same rule, so both refuse a text for one reason.
int positiveMultiple(const QByteArray &text, const char *setting)
{
    const MoneySetting amount = readMoneySetting(text);
    if (!amount.accepted())
        throw AppError(QStringLiteral("%1 in config.txt %2").arg(QLatin1String(setting), amount.reason));
    return amount.dollars;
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
