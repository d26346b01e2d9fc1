// What the tools need to sign in at Prosper: four secrets the user enters, and the tokens they buy.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

struct ProsperSecrets
{
    QString clientId;
    QString clientSecret;
    QString username; // the Prosper login e-mail
    QString password;
    bool complete() const
    {
        return !clientId.isEmpty() && !clientSecret.isEmpty() && !username.isEmpty() && !password.isEmpty();
    }
};

// Password grant: the access token lives an hour, the refresh token ten.
struct ProsperTokens
{
    QByteArray accessToken;
    QByteArray refreshToken;
    QDateTime accessExpires;  // UTC
    QDateTime refreshExpires; // UTC
};

// Where the tools keep tokens between runs, so that four tools a day do not sign in afresh each time.
class ProsperTokenStore
{
public:
    virtual ~ProsperTokenStore() = default;
    virtual std::optional<ProsperTokens> loadTokens() = 0;
    virtual void saveTokens(const ProsperTokens &tokens) = 0; // throws AppError when it cannot
    virtual void forgetTokens() = 0;
};
