// Line reader, whole-file loads and atomic writes over POSIX, so that errors keep their errno.
#include "TextFile.h"

#include "AppError.h"
#include "IntegerRule.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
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

QByteArray readWholeFile(const QString &path, FileErrors errors)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw openError(path, errors, errno, false);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw openError(path, errors, EISDIR, false);
    }
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throw errors == FileErrors::IoResult ? AppError::fromErrno(err) : AppError::streamReadError();
        }
        data.append(buffer, got);
    }
    ::close(fd);
    return data;
}

void writeFileAtomic(const QString &path, const QByteArray &bytes, FileErrors errors, FileAccess access,
                     FileSync sync)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat st {};
    if (::stat(target.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        throw openError(path, errors, EISDIR, true);

    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // created 0600: a secret is never readable by others
    if (fd < 0)
        throw openError(path, errors, errno, true);
    auto fail = [&](const AppError &error) {
        ::close(fd);
        ::unlink(temp.constData());
        throw error;
    };
    const mode_t mode = access == FileAccess::OwnerOnly ? mode_t(0600) : mode_t(0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0)
        fail(openError(path, errors, errno, true));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            fail(writeError(errors, put < 0 ? errno : ENOSPC));
        written += put;
    }
    if (sync == FileSync::Durable && ::fsync(fd) != 0)
        fail(writeError(errors, errno));
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        throw writeError(errors, err);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        throw openError(path, errors, err, true);
    }
}
