// The four daily trigger times: field bounds and the LC_Config.cfg file that keeps them.
#pragma once

#include "platform/Directories.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

constexpr int kTriggerCount = 4;
constexpr int kFieldsPerTrigger = 3; // hour, minute, second
constexpr int kTimeFieldCount = kTriggerCount * kFieldsPerTrigger;

// No trigger time lies between 00:00:00 and 00:59:59: the hour fields start at 1.
constexpr int kHourMin = 1;
constexpr int kHourMax = 23;
constexpr int kMinuteSecondMin = 0;
constexpr int kMinuteSecondMax = 59;
constexpr int kFieldInitialValue = 1; // all four triggers start as 01:01:01

inline const QString kTriggerFileName = QStringLiteral("LC_Config.cfg");

// Field n (1 .. 12): trigger (n + 2) / 3; the first of every three is an hour.
constexpr bool isHourField(int field)
{
    return (field - 1) % kFieldsPerTrigger == 0;
}
constexpr int fieldMin(int field)
{
    return isHourField(field) ? kHourMin : kMinuteSecondMin;
}
constexpr int fieldMax(int field)
{
    return isHourField(field) ? kHourMax : kMinuteSecondMax;
}
constexpr int clampField(int field, int value)
{
    return value < fieldMin(field) ? fieldMin(field) : value > fieldMax(field) ? fieldMax(field) : value;
}
// The fields of trigger k (1 .. 4).
constexpr int hourField(int trigger)
{
    return kFieldsPerTrigger * trigger - 2;
}
constexpr int minuteField(int trigger)
{
    return kFieldsPerTrigger * trigger - 1;
}
constexpr int secondField(int trigger)
{
    return kFieldsPerTrigger * trigger;
}

using TriggerValues = std::array<int, kTimeFieldCount>; // fields 1 .. 12 at indexes 0 .. 11

// The twelve values as the file holds them: decimal, one a line, each line ending in CR LF.
QList<QByteArray> triggerFileLines(const TriggerValues &values);

// Replaces LC_Config.cfg in the program directory as a whole; "Cannot create file <path>" on failure,
// and the previous file stays whole.
void writeTriggerFile(const Directories &dirs, const QList<QByteArray> &lines);

// Lines 1 .. 12 of an LC_Config.cfg content (any line ends); a missing line is an empty text, further
// lines are dropped.
QList<QByteArray> parseTriggerFile(const QByteArray &data);

// The lines of LC_Config.cfg by parseTriggerFile. "Cannot open file <path>" when the file cannot be
// read (a FIFO or device is not read); a file of more than kSmallFileMaxBytes is refused.
QList<QByteArray> readTriggerFileLines(const Directories &dirs);

bool triggerFileExists(const Directories &dirs);

// The value of field n from its line: the integer rule ("'<line>' is not a valid integer value"),
// then clamped into the field's bounds.
int triggerFieldValue(int field, const QByteArray &line);
