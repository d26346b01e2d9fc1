// Line reader, whole-file loads over POSIX (so that errors keep their errno) and atomic writes by QSaveFile.
#include "TextFile.h"

#include "AppError.h"
#include "IntegerRule.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kEndOfData = 26;
constexpr char kCr = '\r';
constexpr char kLf = '\n';

QByteArray cutAtEndOfData(QByteArray data)
{
    const qsizetype end = data.indexOf(kEndOfData);
    if (end >= 0)
        data.truncate(end);
    return data;
}

AppError openError(const QString &path, FileErrors errors, int err, bool forWriting)
{
    if (errors == FileErrors::IoResult)
        return AppError::fromErrno(err);
    return forWriting ? AppError::cannotCreateFile(path) : AppError::cannotOpenFile(path);
}

AppError writeError(FileErrors errors, int err)
{
    return errors == FileErrors::IoResult ? AppError::fromErrno(err) : AppError::streamWriteError();
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

LineReader::LineReader(QByteArray data) : data_(cutAtEndOfData(std::move(data))) {}

QByteArray LineReader::readLine()
{
    if (atEnd())
        return {};
    qsizetype end = data_.indexOf(kCr, pos_);
    if (end < 0)
        end = data_.size();
    QByteArray line = data_.mid(pos_, end - pos_);
    pos_ = end;
    if (pos_ < data_.size()) {
        ++pos_; // the CR
        if (pos_ < data_.size() && data_.at(pos_) == kLf)
            ++pos_;
    }
    return line;
}

qint64 LineReader::readCountLine()
{
    auto isBlankOrBreak = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!atEnd() && isBlankOrBreak(data_.at(pos_)))
        ++pos_;
    if (atEnd())
        return 0;
    const qsizetype start = pos_;
    while (pos_ < data_.size() && !isBlankOrBreak(data_.at(pos_)))
        ++pos_;
    const QByteArray token = data_.mid(start, pos_ - start);
    readLine(); // the rest of the count's line is ignored
    const std::optional<qint32> value = parseInteger(token);
    if (!value)
        throw AppError::invalidNumericInput();
    return *value;
}

QList<QByteArray> splitAnyLineEnds(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = data.at(i);
        if (c == kCr || c == kLf) {
            lines.append(data.mid(start, i - start));
            if (c == kCr && i + 1 < n && data.at(i + 1) == kLf)
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        lines.append(data.mid(start));
    return lines;
}

QByteArray paneText(const QByteArray &data)
{
    const qsizetype end = data.indexOf('\0');
    return end >= 0 ? data.left(end) : data;
}

QByteArray joinCrLf(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

void removeFileQuietly(const QString &path)
{
    if (fileExists(path))
        QFile::remove(path);
}

namespace {

FileRead readFailure(FileRead::Failure failure, int error = 0)
{
    FileRead read;
    read.failure = failure;
    read.error = error;
    return read;
}

// What the file is refused for, judged by its status alone.
std::optional<FileRead> refusal(const struct stat &st, const FileReadRules &rules)
{
    if (!S_ISREG(st.st_mode)) {
        FileRead read = readFailure(FileRead::Failure::NotRegular);
        read.directory = S_ISDIR(st.st_mode);
        return read;
    }
    if (rules.ownerOnly && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        FileRead read = readFailure(FileRead::Failure::OthersHaveAccess);
        read.mode = uint(st.st_mode & 07777);
        return read;
    }
    if (st.st_size > rules.maxBytes)
        return readFailure(FileRead::Failure::TooLarge);
    return std::nullopt;
}

} // namespace

FileRead readFile(const QString &path, const FileReadRules &rules)
{
    using Failure = FileRead::Failure;
    const QByteArray native = QFile::encodeName(path);
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device can act on it.
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0)
        return readFailure(errno == ENOENT ? Failure::Missing : Failure::Open, errno);
    if (S_ISLNK(st.st_mode)) {
        if (rules.refuseLinks)
            return readFailure(Failure::Link);
        if (::stat(native.constData(), &st) != 0) // a link to nothing is there, but cannot be opened
            return readFailure(Failure::Open, errno);
    }
    if (std::optional<FileRead> refused = refusal(st, rules))
        return *refused;
    // O_NONBLOCK: should the name have become a FIFO since, the open still returns at once.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                                                  (rules.refuseLinks ? O_NOFOLLOW : 0));
    if (fd < 0)
        return readFailure(errno == ELOOP && rules.refuseLinks ? Failure::Link : Failure::Open, errno);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0)
        return readFailure(Failure::NotRegular);
    if (std::optional<FileRead> refused = refusal(st, rules))
        return *refused;
    FileRead read;
    read.bytes.reserve(qsizetype(qMin<qint64>(st.st_size, rules.maxBytes)) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return readFailure(Failure::Read, errno);
        }
        read.bytes.append(buffer, got);
        if (read.bytes.size() > rules.maxBytes) // the file grew while being read
            return readFailure(Failure::TooLarge);
    }
    return read;
}

QByteArray readWholeFile(const QString &path, FileErrors errors, qint64 maxBytes)
{
    FileReadRules rules;
    rules.maxBytes = maxBytes;
    FileRead read = readFile(path, rules);
    switch (read.failure) {
    case FileRead::Failure::None:
        return std::move(read.bytes);
    case FileRead::Failure::Missing:
    case FileRead::Failure::Open:
        throw openError(path, errors, read.error, false);
    case FileRead::Failure::TooLarge:
        throw FileTooLargeError(path, maxBytes);
    case FileRead::Failure::Read:
        throw errors == FileErrors::IoResult ? AppError::fromErrno(read.error) : AppError::streamReadError();
    case FileRead::Failure::NotRegular:
    case FileRead::Failure::Link:
    case FileRead::Failure::OthersHaveAccess:
        break;
    }
    throw openError(path, errors, read.directory ? EISDIR : EACCES, false);
}

namespace {

struct Target
{
    bool exists = false;
    mode_t mode = 0;
};

// Thrown inside the writer only, and returned by replaceFile.
FileWrite writeFailure(FileWrite::Failure failure, int error, QString reason = {})
{
    return {failure, error ? error : EIO, std::move(reason)};
}

// The checks QSaveFile leaves to us: it would replace a read-only file (for root, or any user whose
// folder is writable), and rename over a FIFO or device as if it were a file.
Target checkWritableTarget(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        throw writeFailure(FileWrite::Failure::Create, EISDIR);
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw writeFailure(FileWrite::Failure::Create, EACCES);
    if (::access(native.constData(), W_OK) != 0)
        throw writeFailure(FileWrite::Failure::Create, errno);
    return {true, st.st_mode & 07777};
}

// A private target is never reached through a link; whatever it holds now is replaced whole.
void checkPrivateTarget(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    if (S_ISLNK(st.st_mode))
        throw writeFailure(FileWrite::Failure::Link, ELOOP);
    if (!S_ISREG(st.st_mode))
        throw writeFailure(FileWrite::Failure::NotRegular, EACCES);
}

// Where a symbolic link leads, followed the way QSaveFile follows it.
QString finalTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

// QSaveFile names its temporary file after the target plus ".XXXXXX"; for a name near the file system's
// limit (255 bytes) that sibling cannot exist, and the save would fail.
bool tooLongForSaveFile(const QString &target)
{
    const QFileInfo info(target);
    long nameMax = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    return QFile::encodeName(info.fileName()).size() + qsizetype(sizeof ".XXXXXX") - 1 > nameMax;
}

// The permissions the new content gets: a private file is kept to its owner (never widened), a
// replaced file keeps its own, a new one gets the usual ones.
mode_t newMode(const Target &target, FileAccess access)
{
    if (access == FileAccess::OwnerOnly)
        return target.exists ? (target.mode & (S_IRUSR | S_IWUSR)) : (S_IRUSR | S_IWUSR);
    return target.exists ? target.mode : (0666 & ~currentUmask());
}

// Changed only where it differs: a file written in place may belong to another user.
bool setMode(int fd, mode_t mode)
{
    struct stat st = {};
    return ::fstat(fd, &st) == 0 && ((st.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0);
}

// The folder takes no new file but the target is writable: written in place, as QSaveFile does.
void writeInPlace(const QString &path, const QByteArray &bytes, mode_t mode, FileSync sync)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw writeFailure(FileWrite::Failure::Create, errno, file.errorString());
    errno = 0;
    if (!setMode(file.handle(), mode) || file.write(bytes) != bytes.size() ||
        (sync == FileSync::Durable && ::fdatasync(file.handle()) != 0))
        throw writeFailure(FileWrite::Failure::Write, errno, file.errorString());
}

// The replace without QSaveFile, for a name too long for its temporary sibling and for hand-off files
// (QSaveFile::commit always waits for the disk): a temporary file with a short name in the same folder,
// renamed over the target.
void replaceThroughShortTemporary(const QString &path, const QByteArray &bytes, const Target &target,
                                  mode_t mode, FileSync sync)
{
    const QString finalPath = finalTarget(path);
    QTemporaryFile temp(QFileInfo(finalPath).absolutePath() + QStringLiteral("/.XXXXXX"));
    errno = 0;
    if (!temp.open()) {
        const int err = errno ? errno : EIO;
        if (err == EACCES && target.exists) {
            writeInPlace(path, bytes, mode, sync);
            return;
        }
        throw writeFailure(FileWrite::Failure::Create, err, temp.errorString());
    }
    errno = 0;
    if (!setMode(temp.handle(), mode) || temp.write(bytes) != bytes.size() || !temp.flush() ||
        (sync == FileSync::Durable && ::fdatasync(temp.handle()) != 0))
        throw writeFailure(FileWrite::Failure::Write, errno, temp.errorString());
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    if (::rename(tempName.constData(), QFile::encodeName(finalPath).constData()) != 0) {
        const int err = errno;
        throw writeFailure(FileWrite::Failure::Replace, err, qt_error_string(err));
    }
    temp.setAutoRemove(false); // it is the target now
}

void replaceBySaveFile(const QString &path, const QByteArray &bytes, const FileWriteRules &rules, mode_t mode)
{
    QSaveFile file(path);
    // A folder that takes no new file (EACCES) but holds a writable target: written in place. Never a
    // private file, which a failed write in place would leave cut.
    file.setDirectWriteFallback(rules.target == FileTarget::Shared);
    // A new private file is never readable by others, not even while it is empty.
    const bool ownerOnly = rules.access == FileAccess::OwnerOnly;
    const mode_t oldMask = ownerOnly ? ::umask(077) : 0;
    errno = 0;
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const int openErr = errno;
    if (ownerOnly)
        ::umask(oldMask);
    if (!opened)
        throw writeFailure(FileWrite::Failure::Create, openErr, file.errorString());
    errno = 0;
    // Set before any byte is written. QSaveFile copies the target's permissions itself, but as QFileInfo
    // sees them for this user (root reads every file), which can widen them. Unbuffered: a short write
    // (a full disk) is seen here, never committed as a cut file.
    if (!setMode(file.handle(), mode) || file.write(bytes) != bytes.size()) {
        const FileWrite failure = writeFailure(FileWrite::Failure::Write, errno, file.errorString());
        file.cancelWriting();
        throw failure;
    }
    errno = 0;
    if (!file.commit())
        throw writeFailure(file.error() == QFileDevice::RenameError ? FileWrite::Failure::Replace
                                                                    : FileWrite::Failure::Write,
                           errno, file.errorString());
}

} // namespace

FileWrite replaceFile(const QString &path, const QByteArray &bytes, const FileWriteRules &rules)
{
    try {
        Target target;
        if (rules.target == FileTarget::Private)
            checkPrivateTarget(path);
        else
            target = checkWritableTarget(path);
        const mode_t mode = newMode(target, rules.access);
        if (rules.sync == FileSync::HandOff || tooLongForSaveFile(finalTarget(path)))
            replaceThroughShortTemporary(path, bytes, target, mode, rules.sync);
        else
            replaceBySaveFile(path, bytes, rules, mode);
    } catch (const FileWrite &failure) {
        return failure;
    }
    return {};
}

void writeFileAtomic(const QString &path, const QByteArray &bytes, FileErrors errors, FileAccess access,
                     FileSync sync)
{
    const FileWrite written = replaceFile(path, bytes, {access, sync, FileTarget::Shared});
    switch (written.failure) {
    case FileWrite::Failure::None:
        return;
    case FileWrite::Failure::Write:
        throw writeError(errors, written.error);
    case FileWrite::Failure::Create:
    case FileWrite::Failure::Replace:
    case FileWrite::Failure::Link:
    case FileWrite::Failure::NotRegular:
        break;
    }
    throw openError(path, errors, written.error, true);
}
