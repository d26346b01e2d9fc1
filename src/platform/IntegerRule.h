// The integer rule of settings texts: amounts per note, trigger-time lines, filter-file counts.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// Valid: leading spaces (no other blanks), then an optional "+" or "-" with decimal digits, or a
// hexadecimal prefix ("$", "x", "X", "0x", "0X") with hexadecimal digits; nothing may follow.
// Decimal values must fit a signed 32-bit integer; hexadecimal ones fit 32 bits and read as signed.
std::optional<qint32> parseInteger(const QByteArray &text);

// The same, throwing "'<text>' is not a valid integer value" for an invalid text.
qint32 strToInt(const QByteArray &text);
