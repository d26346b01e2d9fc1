// What the tools read to sign in at Prosper: the saved secrets and tokens (each entry's JSON, and the
// owner-only file that holds it where there is no keyring), Prosper's answer to a grant, and its
// Retry-After. Whatever reads must be saved and read back the same.
//
// Input layout: the first byte picks the reader (its value modulo 4: secrets, tokens, grant answer,
// Retry-After); the rest are the bytes it reads.
#include "FuzzSupport.h"
#include "account/ProsperCredentials.h"
#include "common/HttpTransport.h"
#include "prosper/ProsperAnswers.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

QTemporaryDir *scratch = nullptr;                   // one folder for the whole run
constexpr qsizetype kEntryFileMaxBytes = 64 * 1024; // a larger file is refused before it is read

ProsperCredentials filesOnly()
{
    ProsperCredentials::Options options;
    options.folder = scratch->path();
    options.keyring = ProsperCredentials::Keyring::Skip;
    return ProsperCredentials(options);
}

void writeOwnerOnly(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(bytes) != bytes.size())
        std::abort();
}

bool sameSecrets(const ProsperSecrets &a, const ProsperSecrets &b)
{
    return a.clientId == b.clientId && a.clientSecret == b.clientSecret && a.username == b.username &&
           a.password == b.password;
}

bool sameTokens(const ProsperTokens &a, const ProsperTokens &b)
{
    return a.accessToken == b.accessToken && a.refreshToken == b.refreshToken &&
           a.accessExpires == b.accessExpires && a.refreshExpires == b.refreshExpires;
}

bool printable(const QByteArray &token)
{
    return std::all_of(token.begin(), token.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

void readSecrets(const QByteArray &bytes)
{
    const std::optional<ProsperSecrets> secrets = secretsOf(bytes);
    if (secrets) {
        const std::optional<ProsperSecrets> again = secretsOf(secretsJson(*secrets));
        if (!again || !sameSecrets(*again, *secrets))
            std::abort(); // saved secrets that do not read back
    }
    ProsperCredentials credentials = filesOnly();
    writeOwnerOnly(credentials.secretsFile(), bytes);
    std::optional<ProsperSecrets> fromFile;
    try {
        fromFile = credentials.readSecrets();
    } catch (const AppError &) {
    }
    if (bytes.size() <= kEntryFileMaxBytes &&
        (fromFile.has_value() != secrets.has_value() || (fromFile && !sameSecrets(*fromFile, *secrets))))
        std::abort(); // the file and the keyring's entry read apart
}

void readTokens(const QByteArray &bytes)
{
    const std::optional<ProsperTokens> tokens = tokensOf(bytes);
    if (tokens) {
        if (tokens->accessExpires.timeSpec() != Qt::UTC || tokens->refreshExpires.timeSpec() != Qt::UTC)
            std::abort();
        const std::optional<ProsperTokens> again = tokensOf(tokensJson(*tokens));
        if (again && !sameTokens(*again, *tokens))
            std::abort(); // saved tokens that read back as others
    }
    ProsperCredentials credentials = filesOnly();
    writeOwnerOnly(credentials.tokensFile(), bytes);
    std::optional<ProsperTokens> fromFile;
    refusalIsFine([&] { fromFile = credentials.loadTokens(); });
    if (bytes.size() <= kEntryFileMaxBytes &&
        (fromFile.has_value() != tokens.has_value() || (fromFile && !sameTokens(*fromFile, *tokens))))
        std::abort();
}

void readGrant(const QByteArray &bytes)
{
    refusalIsFine([&] {
        const ProsperGrant grant = prosperGrant(bytes);
        // Both tokens go into header lines as they stand; the life is added to a time.
        if (grant.accessToken.isEmpty() || !printable(grant.accessToken) || !printable(grant.refreshToken) ||
            grant.lifeSecs < 0 || grant.lifeSecs >= 1000000000)
            std::abort();
    });
}

void readRetryAfter(const QByteArray &bytes)
{
    for (const int capMs : {0, 1, 999, 1000, 10000, INT_MAX}) {
        const std::optional<qint64> wait = retryAfterMs(bytes, capMs);
        if (wait && (*wait < 0 || *wait > capMs))
            std::abort(); // a wait beyond the cap, or before now
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    scratch = new QTemporaryDir; // kept until exit
    if (!scratch->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = inputBytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        readSecrets(bytes);
        break;
    case 1:
        readTokens(bytes);
        break;
    case 2:
        readGrant(bytes);
        break;
    default:
        readRetryAfter(bytes);
        break;
    }
    return 0;
}
