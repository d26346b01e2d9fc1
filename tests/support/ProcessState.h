// The state letter of a process as /proc shows it: 'T' once it stopped itself, 'Z' once it ended
// unreaped, 0 when it is gone.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

inline char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}
