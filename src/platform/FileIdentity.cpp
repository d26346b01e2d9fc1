// Which file a path names at one moment, read by stat(2).
#include "FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace {

constexpr qint64 kNsPerSecond = 1000000000;

} // namespace

QDateTime FileIdentity::modified() const
{
    // Integer division drops the nanoseconds, so two writes within one second show the same time
    // here while modifiedNs differs.
    return QDateTime::fromSecsSinceEpoch(modifiedNs / kNsPerSecond);
}

FileIdentity fileIdentity(const QString &path)
{
    struct stat info = {};
    // A failed stat and a file that is not regular both give the all-zero identity, so two such
    // looks compare equal.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    FileIdentity identity;
    identity.exists = true;
    identity.device = quint64(info.st_dev);
    identity.inode = quint64(info.st_ino);
    // 12 s and 500000000 ns give 12500000000.
    identity.modifiedNs = qint64(info.st_mtim.tv_sec) * kNsPerSecond + qint64(info.st_mtim.tv_nsec);
    identity.size = qint64(info.st_size);
    return identity;
}
