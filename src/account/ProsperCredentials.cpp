// The keyring through QtKeychain, the owner-only files where there is none, and the JSON of both.
#include "ProsperCredentials.h"

#include "platform/AppError.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

// Every entry is kept under this one keyring service name. Its key also names its fallback file,
// so `prosper-secrets` is stored either in the keyring or in `<folder>/prosper-secrets.json`.
const QString kKeyringService = QStringLiteral("Quorvane");
const QString kSecretsKey = QStringLiteral("prosper-secrets");
const QString kTokensKey = QStringLiteral("prosper-tokens");
// readPrivateFile hands this to readFile as its limit, so a file of more than 65536 bytes fails
// with TooLarge and is never read.
constexpr qint64 kMaxEntryBytes = 64 * 1024; // four secrets or two tokens; anything bigger is not ours

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Drops the file-type bits and pads to three octal digits behind a leading 0. For example, st_mode
// 0100644 masks to 0644 and gives "0644", and 0600 gives "0600".
QString modeText(uint mode)
{
    return QStringLiteral("0%1").arg(mode & 07777, 3, 8, QLatin1Char('0'));
}

// ---- the keyring ----

enum class Answer { Done, NotFound, Unavailable, Refused };

// Starts as Unavailable, so a job that never calls back already reads as "no keyring".
struct KeyringResult
{
    Answer answer = Answer::Unavailable;
    QByteArray data;
    QString reason; // the keyring's own words, for a refusal; they name no secret
};

// Only the two access-denied errors become a refusal, which the callers turn into a thrown error.
// Every other failure besides NotFound means the keyring cannot be used at all, and the callers
// then fall back to files.
Answer answerOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Answer::Done;
    case QKeychain::EntryNotFound:
        return Answer::NotFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Answer::Refused;
    default: // no backend, not implemented, no bus, no Secret Service on it, ...
        return Answer::Unavailable;
    }
}

// Runs one job to its end or to the time-out. The job deletes itself whenever it ends, so a keyring that
// answers after the time-out finds nobody listening and nothing freed under it.
KeyringResult runJob(QKeychain::Job *job, int timeoutMs)
{
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
    // static. This matters because an application released after a time-out is never destroyed.
    static int argc = 1;
    static char name[] = "quorvane";
    static char *argv[] = {name, nullptr};
    // Jobs and QEventLoop need a QCoreApplication. One is made only when the caller has none, and
    // it is destroyed on return unless it is kept for a late answer.
    std::unique_ptr<QCoreApplication> ownApp;
    if (!QCoreApplication::instance())
        ownApp = std::make_unique<QCoreApplication>(argc, argv);

    job->setAutoDelete(true);
    job->setInsecureFallback(false); // QtKeychain's own plain-text fallback is not owner-only
    KeyringResult result;
    // The job may report `finished` from inside start(). This flag lets the code skip exec() in
    // that case, which would otherwise wait out the whole time-out.
    bool ended = false;
    QEventLoop loop;
    // The lambda captures locals by reference, and the loop is its context object. The connection
    // dies with the loop when runJob returns, so a later signal cannot touch these locals.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        ended = true;
        result.answer = answerOf(done->error());
        // The error text is kept whatever the answer, but only refusedError shows it.
        result.reason = done->errorString();
        // Data is taken only from a read job that succeeded. Write and delete jobs leave `data`
        // empty.
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done);
            read && result.answer == Answer::Done)
            result.data = read->binaryData();
        loop.quit();
    });
    // Because the timer's context is the loop, the single shot is dropped when the loop goes away,
    // even if the job answered first.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // Without ExcludeUserInputEvents, user input reaching this nested loop would be handled while
    // the job is pending.
    if (!ended)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A time-out counts as Unavailable, even for a write that the keyring may still carry out
    // later.
    if (!ended) {
        result.answer = Answer::Unavailable;
        // The application the unanswered job started under is kept, so that a late answer meets live objects.
        if (ownApp)
            ownApp.release();
    }
    return result;
}

// simplified() folds the keyring's message onto one line.
AppError refusedError(const KeyringResult &result)
{
    return AppError(QStringLiteral("The desktop keyring refused access to Quorvane's Prosper entries: %1")
                        .arg(result.reason.simplified()));
}

// ---- the files ----

void ensureFolder(const QString &folder)
{
    // Creates the parents with their default modes first. Only the last folder is then made with
    // 0700, and EEXIST from an earlier run is accepted.
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        throw AppError(
            QStringLiteral("Cannot create the folder %1").arg(native(QFileInfo(folder).absolutePath())));
    const int made = makeFolder(folder, 0700);
    if (made != 0 && made != EEXIST)
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(native(folder)));
    // The folder is examined without following links, so a link in its place is reported as Link
    // and refused below.
    const FileStatus st = fileStatus(folder, Links::DoNotFollow);
    if (st.kind == FileKind::Missing)
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(native(folder)));
    if (st.kind == FileKind::Link)
        throw AppError(
            QStringLiteral("The folder %1 is a symbolic link; Quorvane keeps Prosper's secrets only in "
                           "a folder of its own, not behind a link")
                .arg(native(folder)));
    if (st.kind != FileKind::Directory)
        throw AppError(QStringLiteral("%1 is not a folder").arg(native(folder)));
    // Our own folder is kept to its owner; a folder of somebody else's is not ours to change.
    if ((st.mode & 077) != 0 && st.owner == effectiveUserId() && changeMode(folder, 0700) != 0)
        throw AppError(QStringLiteral("Cannot make the folder %1 private (mode %2)")
                           .arg(native(folder), modeText(st.mode)));
}

AppError linkError(const QString &path)
{
    return AppError(
        QStringLiteral("%1 is a symbolic link; Quorvane neither reads nor writes Prosper's secrets "
                       "through a link: remove it")
            .arg(native(path)));
}

AppError notRegularError(const QString &path)
{
    return AppError(QStringLiteral("%1 is not a regular file").arg(native(path)));
}

// The file's bytes, or none when there is no file. Never read through a link, and judged again by what
// was opened, so that nothing can be swapped in between the look and the read.
std::optional<QByteArray> readPrivateFile(const QString &path)
{
    // These rules make readFile itself refuse links, other file kinds, oversized files and files
    // readable by others. The cases below only turn each refusal into its own message.
    FileReadRules rules;
    rules.maxBytes = kMaxEntryBytes;
    rules.refuseLinks = true;
    rules.ownerOnly = true;
    FileRead read = readFile(path, rules);
    switch (read.failure) {
    case FileRead::Failure::None:
        return std::move(read.bytes);
    case FileRead::Failure::Missing:
        return std::nullopt;
    case FileRead::Failure::Link:
        throw linkError(path);
    case FileRead::Failure::Open:
        // The file went away between the look and the open, so it is treated as missing, the same
        // as no file at all.
        if (read.error == ENOENT)
            return std::nullopt;
        throw AppError(QStringLiteral("Cannot open file %1").arg(native(path)));
    case FileRead::Failure::NotRegular:
        throw notRegularError(path);
    case FileRead::Failure::OthersHaveAccess:
        throw AppError(
            QStringLiteral("%1 can be read by others (mode %2); Quorvane does not use it until you "
                           "run: chmod 600 %1")
                .arg(native(path), modeText(read.mode)));
    case FileRead::Failure::TooLarge:
        throw AppError(
            QStringLiteral("File %1 is too large: more than %2 bytes").arg(native(path)).arg(kMaxEntryBytes));
    // A failed read breaks out of the switch to the generic message below the switch.
    case FileRead::Failure::Read:
        break;
    }
    throw AppError(QStringLiteral("Cannot read file %1").arg(native(path)));
}

// Replaced in one step; the new file is owner-only before a byte of it is written, and a failed write
// leaves the old file as it was.
void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    // The folder is checked, and made private if need be, before every write, so a file never
    // lands in a folder open to others.
    ensureFolder(QFileInfo(path).absolutePath());
    // The options ask for an owner-only mode, a durable sync and a private target. A failure of
    // any kind leaves the existing file in place.
    const FileWrite written =
        replaceFile(path, bytes, {FileAccess::OwnerOnly, FileSync::Durable, FileTarget::Private});
    switch (written.failure) {
    case FileWrite::Failure::None:
        return;
    case FileWrite::Failure::Link:
        throw linkError(path);
    case FileWrite::Failure::NotRegular:
        throw notRegularError(path);
    case FileWrite::Failure::Create:
        throw AppError(QStringLiteral("Cannot create file %1").arg(native(path)));
    // Both write failures share the message that carries the reason from replaceFile.
    case FileWrite::Failure::Write:
    case FileWrite::Failure::Replace:
        break;
    }
    throw AppError(
        QStringLiteral("Cannot write file %1 (%2); the one there is kept").arg(native(path), written.reason));
}

// A missing file is not an error, so removing twice, or removing what was never saved, is
// accepted.
void removePrivateFile(const QString &path)
{
    const int err = unlinkFile(path);
    if (err != 0 && err != ENOENT)
        throw AppError(QStringLiteral("Cannot delete file %1").arg(native(path)));
}

} // namespace

// ---- the JSON of both ----

QByteArray secretsJson(const ProsperSecrets &s)
{
    const QJsonObject o{{QStringLiteral("client_id"), s.clientId},
                        {QStringLiteral("client_secret"), s.clientSecret},
                        {QStringLiteral("username"), s.username},
                        {QStringLiteral("password"), s.password}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// All four fields must be JSON strings, or the result is nullopt. Empty strings pass, so a saved
// entry with a blank password still reads back.
std::optional<ProsperSecrets> secretsOf(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    for (const char *field : {"client_id", "client_secret", "username", "password"}) {
        if (!o.value(QLatin1String(field)).isString())
            return std::nullopt;
    }
    return ProsperSecrets{
        o.value(QLatin1String("client_id")).toString(), o.value(QLatin1String("client_secret")).toString(),
        o.value(QLatin1String("username")).toString(), o.value(QLatin1String("password")).toString()};
}

// Tokens as Latin-1 text, which gives back every byte as it was; times in UTC with milliseconds.
QByteArray tokensJson(const ProsperTokens &t)
{
    // fromLatin1 maps each byte 0–255 to the character with the same code, and toLatin1 reverses
    // this. A token of any bytes therefore round-trips through JSON text.
    const QJsonObject o{
        {QStringLiteral("access_token"), QString::fromLatin1(t.accessToken)},
        {QStringLiteral("refresh_token"), QString::fromLatin1(t.refreshToken)},
        {QStringLiteral("access_expires"), t.accessExpires.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("refresh_expires"), t.refreshExpires.toUTC().toString(Qt::ISODateWithMs)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<ProsperTokens> tokensOf(const QByteArray &json)
{
    // Text that is not a JSON object reads as an empty object. Every field is then empty, the
    // access token is empty, and the result is nullopt.
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    const auto text = [&o](const char *field) { return o.value(QLatin1String(field)).toString(); };
    ProsperTokens t{text("access_token").toLatin1(), text("refresh_token").toLatin1(),
                    QDateTime::fromString(text("access_expires"), Qt::ISODateWithMs),
                    QDateTime::fromString(text("refresh_expires"), Qt::ISODateWithMs)};
    // Only the access token and the two times are required. A missing refresh token reads as empty
    // and is still accepted.
    if (t.accessToken.isEmpty() || !t.accessExpires.isValid() || !t.refreshExpires.isValid())
        return std::nullopt;
    // Times are normalised to UTC whatever offset they were stored with, so comparisons do not
    // depend on the stored zone.
    t.accessExpires = t.accessExpires.toUTC();
    t.refreshExpires = t.refreshExpires.toUTC();
    return t;
}

QString SecretLocation::describe() const
{
    return place == SecretPlace::Keyring ? QStringLiteral("desktop keyring")
                                         : QStringLiteral("the file %1").arg(native(filePath));
}

// A service with its own credentials folder never touches the keyring. Its entries live only in
// that folder's files.
ProsperCredentials::Options ProsperCredentials::optionsFor(const CompanionService &service)
{
    Options options;
    if (!service.credentialsFolder.isEmpty()) {
        options.folder = service.credentialsFolder;
        options.keyring = Keyring::Skip;
    }
    return options;
}

ProsperCredentials::ProsperCredentials() : ProsperCredentials(Options{}) {}

ProsperCredentials::ProsperCredentials(Options options) : options_(std::move(options))
{
    if (options_.folder.isEmpty())
        options_.folder = defaultFolder();
    // Skip simply starts the object with the keyring marked down, so every method below goes
    // straight to the files.
    keyringDown_ = options_.keyring == Keyring::Skip;
}

// On Linux, GenericConfigLocation is usually ~/.config, which gives ~/.config/Quorvane.
QString ProsperCredentials::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvane");
}

QString ProsperCredentials::fileOf(const QString &key) const
{
    return options_.folder + QLatin1Char('/') + key + QStringLiteral(".json");
}

QString ProsperCredentials::secretsFile() const
{
    return fileOf(kSecretsKey);
}

QString ProsperCredentials::tokensFile() const
{
    return fileOf(kTokensKey);
}

// The keyring first; an entry saved to the file while the keyring was away is still found there.
std::optional<QByteArray> ProsperCredentials::readEntry(const QString &key)
{
    // After an Unavailable answer the keyring is not asked again for the rest of this object's
    // life. A NotFound answer falls through to the file, where an entry saved during an outage is
    // still kept.
    if (!keyringDown_) {
        auto *job = new QKeychain::ReadPasswordJob(kKeyringService);
        job->setKey(key);
        const KeyringResult result = runJob(job, options_.keyringTimeoutMs);
        if (result.answer == Answer::Done)
            return result.data;
        if (result.answer == Answer::Refused)
            throw refusedError(result);
        if (result.answer == Answer::Unavailable)
            keyringDown_ = true;
    }
    return readPrivateFile(fileOf(key));
}

// Into the keyring, and then no copy is left in a file; into the file only where no keyring answers.
SecretLocation ProsperCredentials::writeEntry(const QString &key, const QByteArray &value,
                                              FileFallback fallback)
{
    // Any failure other than a refusal marks the keyring down. With AskFirst it then throws before
    // writing the file. Because keyringDown_ is already set, a second call with a different
    // fallback goes straight to the file.
    if (!keyringDown_) {
        auto *job = new QKeychain::WritePasswordJob(kKeyringService);
        job->setKey(key);
        job->setBinaryData(value);
        const KeyringResult result = runJob(job, options_.keyringTimeoutMs);
        if (result.answer == Answer::Done) {
            // The file copy is deleted only after the keyring confirms the write. If the deletion
            // fails, it throws even though the keyring already holds the value.
            removePrivateFile(fileOf(key));
            return {SecretPlace::Keyring, QString()};
        }
        if (result.answer == Answer::Refused)
            throw refusedError(result);
        keyringDown_ = true;
        if (fallback == FileFallback::AskFirst)
            throw KeyringUnavailableError(
                QStringLiteral("The desktop keyring did not answer; nothing was saved"));
    }
    writePrivateFile(fileOf(key), value);
    return {SecretPlace::File, fileOf(key)};
}

void ProsperCredentials::removeEntry(const QString &key)
{
    // NotFound in the keyring is fine. The file is removed as well, so both copies are gone unless
    // the keyring refused.
    if (!keyringDown_) {
        auto *job = new QKeychain::DeletePasswordJob(kKeyringService);
        job->setKey(key);
        const KeyringResult result = runJob(job, options_.keyringTimeoutMs);
        if (result.answer == Answer::Refused)
            throw refusedError(result);
        if (result.answer == Answer::Unavailable)
            keyringDown_ = true;
    }
    removePrivateFile(fileOf(key));
}

// readEntry returns nullopt only when neither the keyring nor the file holds the entry.
std::optional<ProsperSecrets> ProsperCredentials::readSecrets()
{
    const std::optional<QByteArray> json = readEntry(kSecretsKey);
    if (!json)
        return std::nullopt;
    std::optional<ProsperSecrets> secrets = secretsOf(*json);
    // location() is called only to name the place in the message. It may run a second keyring job.
    if (!secrets) {
        const SecretLocation where = location();
        throw AppError(QStringLiteral("Prosper's credentials kept in %1 cannot be read; enter them again")
                           .arg(where.place == SecretPlace::Keyring ? QStringLiteral("the desktop keyring")
                                                                    : where.describe()));
    }
    return secrets;
}

SecretLocation ProsperCredentials::saveSecrets(const ProsperSecrets &secrets, FileFallback fallback)
{
    const SecretLocation where = writeEntry(kSecretsKey, secretsJson(secrets), fallback);
    // Tokens belong to the old secrets, so they are dropped once the new secrets are written. If
    // the save throws, the old tokens are kept.
    forgetTokens();
    return where;
}

void ProsperCredentials::forgetSecrets()
{
    removeEntry(kSecretsKey);
    forgetTokens();
}

// On any answer other than Done or Unavailable, the secrets count as being in the keyring unless a
// secrets file, or a link in its place, exists. In that case the file is reported.
SecretLocation ProsperCredentials::location()
{
    if (!keyringDown_) {
        auto *job = new QKeychain::ReadPasswordJob(kKeyringService);
        job->setKey(kSecretsKey);
        const KeyringResult result = runJob(job, options_.keyringTimeoutMs);
        if (result.answer == Answer::Done)
            return {SecretPlace::Keyring, QString()};
        if (result.answer == Answer::Unavailable)
            keyringDown_ = true;
        else if (!QFileInfo::exists(secretsFile()) && !QFileInfo(secretsFile()).isSymLink())
            return {SecretPlace::Keyring, QString()};
    }
    return {SecretPlace::File, secretsFile()};
}

std::optional<ProsperTokens> ProsperCredentials::loadTokens()
{
    // Unlike readSecrets, an entry that does not parse does not throw. It simply means there are
    // no tokens, and the caller signs in again.
    const std::optional<QByteArray> json = readEntry(kTokensKey);
    return json ? tokensOf(*json) : std::nullopt;
}

void ProsperCredentials::saveTokens(const ProsperTokens &tokens)
{
    // The location returned by writeEntry is dropped, because tokens are not reported to the user.
    writeEntry(kTokensKey, tokensJson(tokens));
}

void ProsperCredentials::forgetTokens()
{
    removeEntry(kTokensKey);
}
