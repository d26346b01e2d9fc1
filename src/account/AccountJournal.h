// Every folder that buys for an account also keeps that account's orders in one journal of the user's
// state folder, so that a folder whose notes lag, a second folder or a restored backup of one still
// knows what the others ordered. The lines are the order journal's own (docs/order-journal.md).
#pragma once

#include "platform/ServiceKind.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What decides the folder of the account journals.
struct StatePlaceInputs
{
    QString stateHome; // XDG_STATE_HOME, empty when unset
    QString home;      // HOME
    uint uid = 0;

    static StatePlaceInputs ofProcess();
};

// <stateHome>/quorvane/accounts/ (XDG_STATE_HOME when it is an absolute path, else ~/.local/state).
// Nothing when neither names an absolute folder. Touches nothing.
std::optional<QString> accountJournalDirectory(const StatePlaceInputs &inputs);

// The same folder, created (quorvane/ and accounts/ mode 0700) when missing. A folder that is a link or
// no folder, that belongs to another user or that others may use throws an AppError: others could read
// the orders there, or plant some.
QString prepareAccountJournalDirectory(const StatePlaceInputs &inputs);

// The file of one account at one service: <service>-<account>-<host>[_<port>].jsonl, every character
// other than a letter, digit, dot, dash or underscore made an underscore.
QString accountJournalFileName(ServiceKind kind, const QString &accountKey, const QString &serviceRoot);

// The account as the buyers' lock and the account journal name it: config.txt's account number in
// digits without leading zeros, or the text itself when it is no account number.
QString accountKeyOfNumber(const QByteArray &accountNumberLine);

// Whether two account names of journal lines name the same account ("01234678" and "1234678" do).
bool sameAccount(const QString &a, const QString &b);

// Prosper's account as every folder on one sign-in names it: "prosper-" and 16 hex digits of a hash of
// the client id and the login (case folded). Neither can be read back from it.
QString prosperAccountKey(const QString &clientId, const QString &login);
