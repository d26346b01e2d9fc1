// A test's own files, read and written plainly: what a program under test wrote, and what it is to read.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file's bytes as a test compares them: "<missing>" where it cannot be read, so that a failed
// comparison shows that rather than an empty text.
inline QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes `data` whole, replacing the file (or appending with QIODevice::Append).
inline bool writeFile(const QString &path, const QByteArray &data,
                      QIODevice::OpenMode mode = QIODevice::Truncate)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | mode) && file.write(data) == data.size();
}
