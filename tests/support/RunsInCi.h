// Whether the tests run in CI (CI=true or 1), where what a developer's machine may lack is a failure.
#pragma once

#include <QByteArray>
#include <QtGlobal>

inline bool runsInCi()
{
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return ci == "true" || ci == "1";
}
