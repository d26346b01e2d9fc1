// Names that lead to something other than a regular file, made in a test folder: a FIFO (opening it
// for reading waits for a writer), a socket, a device (whose data never ends), a huge sparse file.
#pragma once

#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

enum class SpecialFile { Fifo, Socket, Device, Directory };

inline bool makeSpecialFile(SpecialFile kind, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case SpecialFile::Fifo:
        return ::mkfifo(native.constData(), 0666) == 0;
    case SpecialFile::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(native.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd); // the socket file stays
        return bound;
    }
    case SpecialFile::Device:
        return ::symlink("/dev/zero", native.constData()) == 0;
    case SpecialFile::Directory:
        return ::mkdir(native.constData(), 0777) == 0;
    }
    return false;
}

// A file that claims size bytes without taking them on the disk.
inline bool makeSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}
