// The sign-ins the Prosper face accepts: one a line of a file, or one given on the command line.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace market::prosper {

// One sign-in: the app's client id and secret and the user's login, for a store account.
struct ProsperLogin
{
    qint64 investorId = 0;
    QString clientId;
    QString clientSecret;
    QString username;
    QString password;
};

// INVESTORID:CLIENTID:CLIENTSECRET:LOGIN:PASSWORD; the password is the rest of the line and may hold colons.
// Errors never quote the line, which holds secrets.
std::optional<ProsperLogin> parseProsperLogin(const QString &text, QString *error);
// One sign-in a line; blank lines and lines starting with '#' are skipped. Only a regular file of at most
// kMaxLoginsFileBytes is read: a device or a FIFO never ends, or never starts.
constexpr qint64 kMaxLoginsFileBytes = qint64(1) << 20; // thousands of sign-ins
std::optional<QList<ProsperLogin>> readProsperLogins(const QString &path, QString *error);

} // namespace market::prosper
