// The sign-ins the Prosper face accepts, read from their text.
#include "ProsperLogins.h"

#include <QFile>
#include <QFileInfo>

namespace market::prosper {

// Splits on every colon, so only the first four fields must be free of colons:
// 7:cid:sec:user:pa:ss gives the password pa:ss. The first four fields are trimmed, but the
// password is kept exactly as written.
std::optional<ProsperLogin> parseProsperLogin(const QString &text, QString *error)
{
    const QStringList parts = text.split(':');
    // Fewer than five fields cannot hold every part. The message names the format and never the
    // text.
    if (parts.size() < 5) {
        *error = "a Prosper sign-in is not INVESTORID:CLIENTID:CLIENTSECRET:LOGIN:PASSWORD";
        return std::nullopt;
    }
    bool ok = false;
    ProsperLogin login;
    login.investorId = parts.at(0).trimmed().toLongLong(&ok);
    login.clientId = parts.at(1).trimmed();
    login.clientSecret = parts.at(2).trimmed();
    login.username = parts.at(3).trimmed();
    login.password = parts.mid(4).join(':');
    // The id must parse as a whole number of at least 1. It is checked first, so a bad id is
    // reported even when other fields are empty too.
    if (!ok || login.investorId < 1)
        *error = QStringLiteral("'%1' is not a valid investor id for a Prosper sign-in").arg(parts.at(0));
    else if (login.clientId.isEmpty() || login.clientSecret.isEmpty() || login.username.isEmpty() ||
             login.password.isEmpty())
        *error =
            QStringLiteral("the Prosper sign-in of investor %1 lacks a client id, client secret, login or"
                           " password")
                .arg(login.investorId);
    else
        return login;
    return std::nullopt;
}

std::optional<QList<ProsperLogin>> readProsperLogins(const QString &path, QString *error)
{
    QFile file(path);
    // Judged before it is opened: opening a FIFO waits for a writer.
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
        *error = QStringLiteral("cannot read %1: not a regular file").arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // One byte past the limit is read, so an oversized file is caught without reading all of it.
    const QByteArray bytes = file.read(kMaxLoginsFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    if (bytes.size() > kMaxLoginsFileBytes) {
        *error = QStringLiteral("cannot read %1: larger than %2 bytes").arg(path).arg(kMaxLoginsFileBytes);
        return std::nullopt;
    }
    QList<ProsperLogin> logins;
    int number = 0;
    for (const QByteArray &raw : bytes.split('\n')) {
        // Counted before lines are skipped, so the reported number is the file's own line, with
        // blanks and comments included.
        ++number;
        // Drops carriage returns so that CRLF files parse like LF ones.
        const QString line = QString::fromUtf8(raw).remove('\r');
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        QString why;
        const auto login = parseProsperLogin(line, &why);
        // One bad line rejects the whole file, and none of the sign-ins read so far are returned.
        if (!login) {
            *error = QStringLiteral("%1 line %2: %3").arg(path).arg(number).arg(why);
            return std::nullopt;
        }
        logins.append(*login);
    }
    // A file holding only blanks and comments gives an empty list, not an error.
    return logins;
}

} // namespace market::prosper
