// Reading a dollar amount the user typed: plain decimal only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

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

// Notes are sold in steps of this many dollars.
constexpr int kNoteStep = 25;

// The one rule both buyers and the account check apply to the amount per note and the session maximum:
// a money amount as read above that is a positive multiple of kNoteStep. A refused text comes with why,
// worded to follow the setting's name ("<setting> must be a positive multiple of 25, not 30").
struct MoneySetting
{
    enum class Fault { None, Empty, NotDecimal, TooLarge, NotPositiveMultiple };
    Fault fault = Fault::Empty;
    qint32 dollars = 0; // only when accepted
    QString reason;     // empty when accepted

    bool accepted() const { return fault == Fault::None; }
};
MoneySetting readMoneySetting(const QByteArray &text);

// The portfolio line of config.txt as the buyer reads it: outer blanks and tabs dropped, then 1 to 18 of
// the digits 0 to 9 (leading zeros allowed). Nothing when it is no such number.
std::optional<qint64> readPortfolioNumber(const QByteArray &text);

// A setting's text for a message: in quotes, a tab shown as \t and any other control byte as \xNN, so
// that what the file holds is what the user reads, even where control characters become blanks.
QString shownSetting(const QByteArray &text);
