// Paths, folders and the durable append over POSIX.
#include "FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileStatus fileStatus(const QString &path, Links links)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    const int looked =
        links == Links::Follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    FileStatus status;
    if (looked != 0) {
        // errno is read straight after the failed call, before another call can change it.
        status.error = errno;
        return status;
    }
    status.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                  : S_ISDIR(st.st_mode) ? FileKind::Directory
                  : S_ISLNK(st.st_mode) ? FileKind::Link
                                        : FileKind::Other;
    status.owner = uint(st.st_uid);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    status.mode = uint(st.st_mode & 07777);
    return status;
}

int makeFolder(const QString &path, uint mode)
{
    return ::mkdir(QFile::encodeName(path).constData(), mode_t(mode)) == 0 ? 0 : errno;
}

int changeMode(const QString &path, uint mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0 ? 0 : errno;
}

int unlinkFile(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
}

uint realUserId()
{
    return uint(::getuid());
}

uint effectiveUserId()
{
    return uint(::geteuid());
}

QString systemErrorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

DurableAppend appendDurably(const QString &path, const QByteArray &bytes, AppendStart start)
{
    const QByteArray native = QFile::encodeName(path);
    // Checked before open, since O_CREAT hides whether the file was new, and a new file's folder
    // must also be synced below.
    const bool existed = QFileInfo::exists(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return {DurableAppend::Failure::Open, errno};
    QByteArray out = bytes;
    struct stat status;
    // Starts as '\n', so an empty file or a failed fstat or pread adds nothing; a file ending
    // "abc" gets "\n" before the bytes.
    char last = '\n';
    if (start == AppendStart::OnNewLine && ::fstat(fd, &status) == 0 && status.st_size > 0 &&
        ::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n')
        out.prepend('\n');
    // One write: with O_APPEND the bytes land whole after every earlier write, or (power cut) torn at
    // the end.
    const ssize_t written = ::write(fd, out.constData(), size_t(out.size()));
    // Both errno values are saved at once, because fsync and close may overwrite errno before the
    // results are checked.
    const int writeErrno = errno;
    // fsync runs only after a complete write.
    const bool synced = written == out.size() && ::fsync(fd) == 0;
    const int syncErrno = errno;
    ::close(fd);
    // A negative result reports the write's errno; a short non-negative count reports error 0.
    if (written != out.size())
        return {DurableAppend::Failure::Write, written < 0 ? writeErrno : 0};
    if (!synced)
        return {DurableAppend::Failure::Sync, syncErrno};
    if (!existed) {
        // A new file's name is on the disk only once its folder is.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        // Opening the folder read-only lets fsync write its entries, which holds the new name.
        const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }
    return {};
}
