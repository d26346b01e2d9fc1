// The keyring through QtKeychain, the owner-only files where there is none, and the JSON of both.
#include "ProsperCredentials.h"

#include "platform/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kKeyringService = QStringLiteral("Quorvane");
const QString kSecretsKey = QStringLiteral("prosper-secrets");
const QString kTokensKey = QStringLiteral("prosper-tokens");
constexpr qint64 kMaxEntryBytes = 64 * 1024; // four secrets or two tokens; anything bigger is not ours

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString modeText(mode_t mode)
{
    return QStringLiteral("0%1").arg(mode & 07777, 3, 8, QLatin1Char('0'));
}

// ---- the keyring ----

enum class Answer { Done, NotFound, Unavailable, Refused };

struct KeyringResult
{
    Answer answer = Answer::Unavailable;
    QByteArray data;
    QString reason; // the keyring's own words, for a refusal; they name no secret
};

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
    static int argc = 1;
    static char name[] = "quorvane";
    static char *argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> ownApp;
    if (!QCoreApplication::instance())
        ownApp = std::make_unique<QCoreApplication>(argc, argv);

    job->setAutoDelete(true);
    job->setInsecureFallback(false); // QtKeychain's own plain-text fallback is not owner-only
    KeyringResult result;
    bool ended = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        ended = true;
        result.answer = answerOf(done->error());
        result.reason = done->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done);
            read && result.answer == Answer::Done)
            result.data = read->binaryData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!ended)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!ended) {
        result.answer = Answer::Unavailable;
        // The application the unanswered job started under is kept, so that a late answer meets live objects.
        if (ownApp)
            ownApp.release();
    }
    return result;
}

AppError refusedError(const KeyringResult &result)
{
    return AppError(QStringLiteral("The desktop keyring refused access to Quorvane's Prosper entries: %1")
                        .arg(result.reason.simplified()));
}

// ---- the files ----

void ensureFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        throw AppError(
            QStringLiteral("Cannot create the folder %1").arg(native(QFileInfo(folder).absolutePath())));
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(native(folder)));
    struct stat st;
    if (lstat(path.constData(), &st) != 0)
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(native(folder)));
    if (S_ISLNK(st.st_mode))
        throw AppError(
            QStringLiteral("The folder %1 is a symbolic link; Quorvane keeps Prosper's secrets only in "
                           "a folder of its own, not behind a link")
                .arg(native(folder)));
    if (!S_ISDIR(st.st_mode))
        throw AppError(QStringLiteral("%1 is not a folder").arg(native(folder)));
    // Our own folder is kept to its owner; a folder of somebody else's is not ours to change.
    if ((st.st_mode & 077) != 0 && st.st_uid == geteuid() && chmod(path.constData(), 0700) != 0)
        throw AppError(QStringLiteral("Cannot make the folder %1 private (mode %2)")
                           .arg(native(folder), modeText(st.st_mode)));
}

AppError linkError(const QString &path)
{
    return AppError(
        QStringLiteral("%1 is a symbolic link; Quorvane neither reads nor writes Prosper's secrets "
                       "through a link: remove it")
            .arg(native(path)));
}

// The file's bytes, or none when there is no file. Opened without following a link, then judged by what
// was opened, so that nothing can be swapped in between the look and the read.
std::optional<QByteArray> readPrivateFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        if (errno == ELOOP)
            throw linkError(path);
        throw AppError(QStringLiteral("Cannot open file %1").arg(native(path)));
    }
    const auto closer = qScopeGuard([fd] { close(fd); });
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw AppError(QStringLiteral("%1 is not a regular file").arg(native(path)));
    if ((st.st_mode & 077) != 0)
        throw AppError(
            QStringLiteral("%1 can be read by others (mode %2); Quorvane does not use it until you "
                           "run: chmod 600 %1")
                .arg(native(path), modeText(st.st_mode)));
    if (st.st_size > kMaxEntryBytes)
        throw AppError(
            QStringLiteral("File %1 is too large: more than %2 bytes").arg(native(path)).arg(kMaxEntryBytes));
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw AppError(QStringLiteral("Cannot read file %1").arg(native(path)));
        got += n;
    }
    return data;
}

// Replaced in one step; the new file is owner-only before a byte of it is written, and a failed write
// leaves the old file as it was.
void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    ensureFolder(QFileInfo(path).absolutePath());
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            throw linkError(path);
        if (!S_ISREG(st.st_mode))
            throw AppError(QStringLiteral("%1 is not a regular file").arg(native(path)));
    }
    QSaveFile file(path);
    // Unbuffered: a buffered QSaveFile takes a short write (a full disk) for success and commits a cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw AppError(QStringLiteral("Cannot create file %1").arg(native(path)));
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Cannot write file %1 (%2); the one there is kept")
                           .arg(native(path), file.errorString()));
}

void removePrivateFile(const QString &path)
{
    if (unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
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
    const QJsonObject o{
        {QStringLiteral("access_token"), QString::fromLatin1(t.accessToken)},
        {QStringLiteral("refresh_token"), QString::fromLatin1(t.refreshToken)},
        {QStringLiteral("access_expires"), t.accessExpires.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("refresh_expires"), t.refreshExpires.toUTC().toString(Qt::ISODateWithMs)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<ProsperTokens> tokensOf(const QByteArray &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    const auto text = [&o](const char *field) { return o.value(QLatin1String(field)).toString(); };
    ProsperTokens t{text("access_token").toLatin1(), text("refresh_token").toLatin1(),
                    QDateTime::fromString(text("access_expires"), Qt::ISODateWithMs),
                    QDateTime::fromString(text("refresh_expires"), Qt::ISODateWithMs)};
    if (t.accessToken.isEmpty() || !t.accessExpires.isValid() || !t.refreshExpires.isValid())
        return std::nullopt;
    t.accessExpires = t.accessExpires.toUTC();
    t.refreshExpires = t.refreshExpires.toUTC();
    return t;
}

QString SecretLocation::describe() const
{
    return place == SecretPlace::Keyring ? QStringLiteral("desktop keyring")
                                         : QStringLiteral("the file %1").arg(native(filePath));
}

namespace {

// QUORVANE_CREDENTIALS_FOLDER names a folder of files that stands in for the keyring and the usual
// folder: the local demo market's sign-in must never replace a real one kept for the user.
ProsperCredentials::Options defaultOptions()
{
    ProsperCredentials::Options options;
    const QString folder = qEnvironmentVariable("QUORVANE_CREDENTIALS_FOLDER");
    if (!folder.isEmpty()) {
        options.folder = folder;
        options.keyring = ProsperCredentials::Keyring::Skip;
    }
    return options;
}

} // namespace

ProsperCredentials::ProsperCredentials() : ProsperCredentials(defaultOptions()) {}

ProsperCredentials::ProsperCredentials(Options options) : options_(std::move(options))
{
    if (options_.folder.isEmpty())
        options_.folder = defaultFolder();
    keyringDown_ = options_.keyring == Keyring::Skip;
}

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
SecretLocation ProsperCredentials::writeEntry(const QString &key, const QByteArray &value)
{
    if (!keyringDown_) {
        auto *job = new QKeychain::WritePasswordJob(kKeyringService);
        job->setKey(key);
        job->setBinaryData(value);
        const KeyringResult result = runJob(job, options_.keyringTimeoutMs);
        if (result.answer == Answer::Done) {
            removePrivateFile(fileOf(key));
            return {SecretPlace::Keyring, QString()};
        }
        if (result.answer == Answer::Refused)
            throw refusedError(result);
        keyringDown_ = true;
    }
    writePrivateFile(fileOf(key), value);
    return {SecretPlace::File, fileOf(key)};
}

void ProsperCredentials::removeEntry(const QString &key)
{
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

std::optional<ProsperSecrets> ProsperCredentials::readSecrets()
{
    const std::optional<QByteArray> json = readEntry(kSecretsKey);
    if (!json)
        return std::nullopt;
    std::optional<ProsperSecrets> secrets = secretsOf(*json);
    if (!secrets) {
        const SecretLocation where = location();
        throw AppError(QStringLiteral("Prosper's credentials kept in %1 cannot be read; enter them again")
                           .arg(where.place == SecretPlace::Keyring ? QStringLiteral("the desktop keyring")
                                                                    : where.describe()));
    }
    return secrets;
}

SecretLocation ProsperCredentials::saveSecrets(const ProsperSecrets &secrets)
{
    const SecretLocation where = writeEntry(kSecretsKey, secretsJson(secrets));
    forgetTokens();
    return where;
}

void ProsperCredentials::forgetSecrets()
{
    removeEntry(kSecretsKey);
    forgetTokens();
}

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
    const std::optional<QByteArray> json = readEntry(kTokensKey);
    return json ? tokensOf(*json) : std::nullopt;
}

void ProsperCredentials::saveTokens(const ProsperTokens &tokens)
{
    writeEntry(kTokensKey, tokensJson(tokens));
}

void ProsperCredentials::forgetTokens()
{
    removeEntry(kTokensKey);
}
