// Reading a dollar amount the user typed: plain decimal only.
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Why a money text was refused, if it was.
enum class MoneyReading { Read, Empty, NotDecimal, OutOfRange };

struct MoneyAmount
{
    MoneyReading reading = MoneyReading::Empty;
    qint32 value = 0; // only when read
};

// Leading spaces (no other blanks), an optional "+" or "-", one or more of the digits 0 to 9, nothing
// after; the value fits a signed 32-bit integer. Unlike the settings files' integer rule there is no
// hexadecimal form: "$3200" is no amount of dollars, not 12800 of them.
MoneyAmount readMoneyAmount(const QByteArray &text);
