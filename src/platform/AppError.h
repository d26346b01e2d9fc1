// The program's one error type: a failing file operation or conversion, carrying the text the user sees.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

class AppError : public std::exception
{
public:
    explicit AppError(QString text);

    const QString &text() const { return text_; }
    const char *what() const noexcept override { return utf8_.constData(); }

    // Texts of stream-style file access (the last-filter file, Filter.txt, LC_Config.cfg, result files).
    static AppError cannotCreateFile(const QString &path);
    static AppError cannotOpenFile(const QString &path);
    static AppError streamWriteError();
    static AppError streamReadError();

    // Texts of the input/output result codes (filter files, config.txt), chosen from errno.
    static AppError fromErrno(int err);
    static AppError invalidNumericInput();

    // A text that is not an integer; the text is shown as it stands, cut after 255 bytes ("...").
    static AppError invalidInteger(const QByteArray &text);

private:
    QString text_;
    QByteArray utf8_;
};

// A file refused because it is larger than its reader takes; a caller that names the file its own way
// can say so again with its name and keep the reason.
class FileTooLargeError : public AppError
{
public:
    FileTooLargeError(const QString &path, qint64 maxBytes);
    qint64 maxBytes() const { return maxBytes_; }

private:
    qint64 maxBytes_;
};
