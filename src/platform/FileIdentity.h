// Which file a path names at one moment, so that a later look can tell whether it was replaced or written.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

struct FileIdentity
{
    bool exists = false; // a plain file (a link is followed); every field below is zero otherwise
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0; // modification time, nanoseconds since the epoch
    qint64 size = 0;

    bool operator==(const FileIdentity &) const = default;

    // The modification time on the local clock, to the second.
    QDateTime modified() const;
};

// A replacement by rename gives a new inode, and a write in place a new modification time or size.
FileIdentity fileIdentity(const QString &path);
