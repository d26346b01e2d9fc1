// Where Prosper's secrets and the tools' tokens are kept: the desktop keyring (Secret Service, through
// QtKeychain), or where no keyring answers, files of our own readable by the user alone.
//
// Secrets and tokens are two keyring entries ("prosper-secrets", "prosper-tokens" under the service
// "Quorvane"), each one JSON object: the four secrets are only ever saved together, so one entry can never
// hold a new login with an old password, and one entry costs one round trip (and at most one unlock
// prompt) per read. The tokens change at every sign-in and are forgotten alone, so they have their own.
// The fallback files mirror the entries: prosper-secrets.json and prosper-tokens.json.
//
// Every call is synchronous: it runs a short event loop of its own around the keyring's answer (and a
// QCoreApplication of its own when the process has none), with a time-out, so that a keyring that never
// answers cannot hang a buyer. After a keyring failed to answer once, the object keeps to the files.
#pragma once

#include "ProsperSecrets.h"
#include "ServiceSettings.h"

#include "platform/AppError.h"

#include <QString>
#include <optional>

// The JSON of each entry, the same in the keyring and in the files. Reading gives none for bytes that do
// not hold all four secrets as text, or an access token with both times.
QByteArray secretsJson(const ProsperSecrets &secrets);
std::optional<ProsperSecrets> secretsOf(const QByteArray &json);
QByteArray tokensJson(const ProsperTokens &tokens);
std::optional<ProsperTokens> tokensOf(const QByteArray &json);

enum class SecretPlace { Keyring, File };

struct SecretLocation
{
    SecretPlace place = SecretPlace::Keyring;
    QString filePath; // the file, when place is File

    // For the dialog: "desktop keyring" or "the file <path>".
    QString describe() const;
    bool operator==(const SecretLocation &) const = default;
};

// Saving with FileFallback::AskFirst met a keyring that did not answer: nothing was written, and the user
// may choose the owner-only file instead (a save with FileFallback::Allow).
class KeyringUnavailableError : public AppError
{
public:
    using AppError::AppError;
};

class ProsperCredentials : public ProsperTokenStore
{
public:
    // Where the keyring was expected but does not answer at the save: the file takes the secrets at
    // once (Allow, as the tools do) or only after the user has been asked (AskFirst).
    enum class FileFallback { Allow, AskFirst };

    enum class Keyring { Use, Skip }; // Skip: the files alone, as on a computer without a keyring

    struct Options
    {
        QString folder; // of the fallback files; empty: defaultFolder()
        Keyring keyring = Keyring::Use;
        int keyringTimeoutMs = 5000; // per keyring call
    };

    // The usual place: the keyring, else the files in defaultFolder().
    ProsperCredentials();
    explicit ProsperCredentials(Options options);

    // Where Companion.cfg says: its credentials_folder alone (files, no keyring), else the usual place.
    static Options optionsFor(const CompanionService &service);

    // ~/.config/Quorvane (XDG_CONFIG_HOME honoured): one folder for the program and the four tools alike,
    // whatever each calls itself.
    static QString defaultFolder();

    // All throw AppError with a one-line text that never holds a secret.
    std::optional<ProsperSecrets> readSecrets();
    // Saves the four and forgets the tokens, which belong to the login saved before. Returns where they went.
    // With AskFirst, a keyring that location() found answering and that fails now throws
    // KeyringUnavailableError and writes nothing; the store then keeps to the file.
    SecretLocation saveSecrets(const ProsperSecrets &secrets, FileFallback fallback = FileFallback::Allow);
    void forgetSecrets();

    // Where the secrets are now, or where saving would put them when there are none yet.
    SecretLocation location();

    // ProsperTokenStore. Tokens that cannot be read as tokens are none (the tools sign in afresh); a file
    // refused for its mode or for being a link still throws, since the secrets beside it would be too.
    std::optional<ProsperTokens> loadTokens() override;
    void saveTokens(const ProsperTokens &tokens) override;
    void forgetTokens() override;

    QString secretsFile() const;
    QString tokensFile() const;

private:
    std::optional<QByteArray> readEntry(const QString &key);
    SecretLocation writeEntry(const QString &key, const QByteArray &value,
                              FileFallback fallback = FileFallback::Allow);
    void removeEntry(const QString &key);
    QString fileOf(const QString &key) const;

    Options options_;
    bool keyringDown_ = false;
};
