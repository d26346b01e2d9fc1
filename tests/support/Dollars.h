// Dollar amounts for fixtures, written as a person reads them: dollars(25), dollars(12.5).
#pragma once

#include "platform/Decimal.h"

#include <QByteArray>
#include <cmath>

// To the nearest millionth, as the journal reads an amount.
inline Decimal dollars(double value)
{
    return Decimal{std::llround(value * double(Decimal::kPerUnit))};
}

// How QCOMPARE shows an amount that differs.
inline char *toString(const Decimal &amount)
{
    return qstrdup(amount.text().constData());
}
