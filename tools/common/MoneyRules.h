// How many notes a buyer may take: the amount per note, the session maximum and the cash at hand.
#pragma once

#include "platform/Decimal.h"

#include <QByteArray>
#include <QString>

constexpr int kNoteUnit = 25; // notes are sold in steps of 25 dollars

struct MoneyRules
{
    int amountPerNote = 0;
    int maxPerSession = 0;
};

// Both amounts are read as decimal dollars, as the program's check reads them (readMoneyAmount), and
// must be positive multiples of 25; otherwise an AppError says which setting is wrong and why.
MoneyRules checkMoneyRules(const QByteArray &amountPerNote, const QByteArray &maxPerSession);

// The number of notes the session maximum and the available cash both allow (0 or more).
int noteLimit(const MoneyRules &rules, Decimal availableCash);
