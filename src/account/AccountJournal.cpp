// The account journals' folder and names.
#include "AccountJournal.h"

#include "BuyerLocks.h"
#include "platform/AppError.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QUrl>
#include <cerrno>

namespace {

[[noreturn]] void unusableDirectory(const QString &path, const QString &why)
{
    throw AppError(QStringLiteral("Cannot use the folder of the account journals %1: %2")
                       .arg(QDir::toNativeSeparators(path), why));
}

// Works per UTF-16 unit, so each character outside ASCII letters, digits, dot, dash and underscore
// becomes one underscore, or two for a character beyond the basic plane; "a b/c" gives "a_b_c".
QString safeName(const QString &text)
{
    QString name = text;
    for (QChar &c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!plain)
            c = QLatin1Char('_');
    }
    return name;
}

} // namespace

StatePlaceInputs StatePlaceInputs::ofProcess()
{
    return {qEnvironmentVariable("XDG_STATE_HOME"), qEnvironmentVariable("HOME"), realUserId()};
}

std::optional<QString> accountJournalDirectory(const StatePlaceInputs &inputs)
{
    QString state;
    // A relative XDG_STATE_HOME is ignored rather than resolved, so HOME is used; if HOME is
    // relative as well, the result is nothing.
    if (!inputs.stateHome.isEmpty() && QDir::isAbsolutePath(inputs.stateHome))
        state = inputs.stateHome;
    else if (!inputs.home.isEmpty() && QDir::isAbsolutePath(inputs.home))
        state = QDir(inputs.home).filePath(QStringLiteral(".local/state"));
    else
        return std::nullopt;
    // cleanPath drops a trailing slash and dot parts, so "/s/" and "/s/." both give
    // "/s/quorvane/accounts/"; the result always ends in a slash.
    return QDir::cleanPath(state) + QStringLiteral("/quorvane/accounts/");
}

QString prepareAccountJournalDirectory(const StatePlaceInputs &inputs)
{
    const std::optional<QString> dir = accountJournalDirectory(inputs);
    if (!dir)
        throw AppError(QStringLiteral("Cannot keep the account's orders: neither XDG_STATE_HOME nor HOME "
                                      "names a folder"));
    // Dropping the final slash lets QFileInfo::path walk up: accounts, then quorvane, then the
    // state folder.
    const QString accounts = dir->chopped(1);
    const QString quorvane = QFileInfo(accounts).path();
    const QString state = QFileInfo(quorvane).path();
    // The state folder itself may be shared with other programs: made when missing, owner-only as the
    // desktop's rule for it says.
    if (!QFileInfo(state).isDir() && !QDir().mkpath(state))
        unusableDirectory(state, QStringLiteral("it cannot be created"));
    // quorvane is made and checked before accounts, so a bad parent throws under its own name
    // before its child is touched.
    for (const QString &folder : {quorvane, accounts})
        preparePrivateFolder(folder, inputs.uid, [&](const QString &why) { unusableDirectory(folder, why); });
    return *dir;
}

QString accountJournalFileName(ServiceKind kind, const QString &accountKey, const QString &serviceRoot)
{
    const QUrl root(serviceRoot);
    // A root with no host part, such as a bare name, is used whole. A port is appended after an
    // underscore, so host h at port 8443 gives "h_8443".
    QString host = root.host().isEmpty() ? serviceRoot : root.host();
    if (root.port() != -1)
        host += QLatin1Char('_') + QString::number(root.port());
    return safeName(serviceKindWord(kind) + QLatin1Char('-') + accountKey + QLatin1Char('-') + host) +
           QStringLiteral(".jsonl");
}

QString accountKeyOfNumber(const QByteArray &accountNumberLine)
{
    // A text that is no account number falls back to itself, trimmed, so only a blank line gives
    // an empty key.
    return QString::fromLatin1(lockAccountId(accountNumberLine).value_or(accountNumberLine.trimmed()));
}

bool sameAccount(const QString &a, const QString &b)
{
    // Identical names match even when neither is an account number. Otherwise both must read as
    // the same account number, so two different non-numeric texts never match.
    if (a == b)
        return true;
    const std::optional<QByteArray> first = lockAccountId(a.toLatin1());
    return first && first == lockAccountId(b.toLatin1());
}

QString prosperAccountKey(const QString &clientId, const QString &login)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A fixed prefix and a newline between the fields keep the two inputs apart. Only the login is
    // case folded, so client ids that differ in case give different keys.
    hash.addData(QByteArrayLiteral("quorvane prosper account\n"));
    hash.addData(clientId.trimmed().toUtf8());
    hash.addData(QByteArrayLiteral("\n"));
    hash.addData(login.trimmed().toCaseFolded().toUtf8());
    return QStringLiteral("prosper-") + QString::fromLatin1(hash.result().toHex().left(16));
}
