// How many notes a buyer may take: the amount per note, the session maximum and the cash at hand.
#pragma once

#include "account/MoneyAmount.h"
#include "platform/Decimal.h"

#include <QByteArray>
#include <QString>

constexpr int kNoteUnit = kNoteStep;

struct MoneyRules
{
    int amountPerNote = 0;
    int maxPerSession = 0;
};

// Both amounts must pass readMoneySetting, the rule the program's check applies too; otherwise an
// AppError says which setting is wrong and why.
MoneyRules checkMoneyRules(const QByteArray &amountPerNote, const QByteArray &maxPerSession);

// The number of notes the session maximum and the available cash both allow (0 or more).
int noteLimit(const MoneyRules &rules, Decimal availableCash);
