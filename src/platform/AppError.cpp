// Error texts of the program, one place for all of them.
#include "AppError.h"

#include "Text.h"

#include <cerrno>

// The UTF-8 copy is kept beside the text, so what() returns a pointer that stays valid as long as
// the error does.
AppError::AppError(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}

// The message names the path and the limit; maxBytes_ keeps the limit for callers that word the
// message their own way.
FileTooLargeError::FileTooLargeError(const QString &path, qint64 maxBytes)
    : AppError(QStringLiteral("File %1 is too large: more than %2 bytes").arg(path).arg(maxBytes)),
      maxBytes_(maxBytes)
{
}

AppError AppError::cannotCreateFile(const QString &path)
{
    return AppError(QStringLiteral("Cannot create file %1").arg(path));
}

AppError AppError::cannotOpenFile(const QString &path)
{
    return AppError(QStringLiteral("Cannot open file %1").arg(path));
}

AppError AppError::streamWriteError()
{
    return AppError(QStringLiteral("Stream write error"));
}

AppError AppError::streamReadError()
{
    return AppError(QStringLiteral("Stream read error"));
}

// Maps several errno values to one user text each; any other value is shown by its number, as "I/O
// error 5".
AppError AppError::fromErrno(int err)
{
    switch (err) {
    case ENOENT:
        return AppError(QStringLiteral("File not found"));
    case ENOTDIR:
    // A bad directory in the path and an overlong name are reported alike.
    case ENAMETOOLONG:
        return AppError(QStringLiteral("Path not found"));
    case EMFILE:
    case ENFILE:
        return AppError(QStringLiteral("Too many open files"));
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return AppError(QStringLiteral("File access denied"));
    case ENOSPC:
    case EDQUOT:
        return AppError(QStringLiteral("Disk full"));
    default:
        return AppError(QStringLiteral("I/O error %1").arg(err));
    }
}

AppError AppError::invalidNumericInput()
{
    return AppError(QStringLiteral("Invalid numeric input"));
}

AppError AppError::invalidInteger(const QByteArray &text)
{
    // The text comes from a file and can be of any length; a message box shows a short string of it.
    const QByteArray shown = text.size() > kShortStringMax ? shortString(text) + "..." : text;
    return AppError(QStringLiteral("'%1' is not a valid integer value").arg(toUi(shown)));
}
