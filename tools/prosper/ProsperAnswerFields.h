// The field readers every Prosper answer reader shares: a missing or wrong field throws an AppError naming
// it.
#pragma once

#include "platform/Decimal.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace prosperfields {

// Every whole number up to 2^53 is exact in a double, and so in the JSON the service writes.
constexpr double kLargestId = 9007199254740992.0;

[[noreturn]] void malformed(const QString &what);

QByteArray valueText(const QJsonValue &value);
// The value as the answer gave it, cut short for an error text.
QString shown(const QJsonValue &value);
QString quoted(const char *name);
// Prosper leaves an unknown value out or gives null; "NULL" is how the older service said it.
bool isUnknown(const QJsonValue &value);
// What is wrong with a whole number, or nothing.
QString wholeProblem(const QJsonValue &value, const char *name, double low, double high);

qint64 wholeField(const QJsonObject &object, const char *name, double low = 0, double high = kLargestId);
Decimal decimalField(const QJsonObject &object, const char *name);
QByteArray textField(const QJsonObject &object, const char *name);
QJsonObject objectAt(const QJsonArray &array, qsizetype i);

} // namespace prosperfields
