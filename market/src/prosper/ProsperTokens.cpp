// The Prosper face's sign-in: the token path's grants, and the access token every other path asks for.
#include "ProsperFace.h"

#include <QRegularExpression>
#include <QUuid>

namespace market::prosper {

// Each token is two random UUIDs written as hex digits only, with no braces or dashes, so it has
// no spaces and the bearer pattern's \S+ takes it whole.
QString ProsperFace::newToken()
{
    return QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
}

ProsperReply ProsperFace::grant(const ServiceRequest &request)
{
    // Form encoding writes spaces as '+', which QUrlQuery leaves alone.
    QByteArray form = request.body;
    form.replace('+', "%20");
    const QUrlQuery fields(QString::fromLatin1(form));
    auto field = [&](const char *name) { return fields.queryItemValue(name, QUrl::FullyDecoded); };
    const QString type = field("grant_type");
    const QString clientId = field("client_id");
    const QString clientSecret = field("client_secret");
    // The clock is read once, so pruning, expiry checks and new expiries all use one instant. For
    // example, with tokenSeconds 3600 and refreshSeconds 86400, an access token issued at t
    // expires at t+3600 and is dropped by the first grant at or after t+90000.
    const QDateTime now = clocks_.now();
    // Old tokens are forgotten here, so a long run does not pile them up; an access token is kept a while
    // past its expiry so that it is still answered as expired rather than unknown.
    accessTokens_.removeIf(
        [&](const auto &it) { return it.value().expires.addSecs(settings_.refreshSeconds) <= now; });
    refreshTokens_.removeIf([&](const auto &it) { return it.value().expires <= now; });

    // The grant type is checked before the client fields, so an unsupported type answers 400
    // unsupported_grant_type even when client_id is missing.
    if (type != "password" && type != "refresh_token")
        return oauthError(400, "unsupported_grant_type", "grant_type must be password or refresh_token");
    if (clientId.isEmpty() || clientSecret.isEmpty())
        return oauthError(400, "invalid_request", "client_id and client_secret are required");

    const ProsperLogin *login = nullptr;
    QString refreshToken;
    if (type == "password") {
        const QString username = field("username");
        const QString password = field("password");
        if (username.isEmpty() || password.isEmpty())
            return oauthError(400, "invalid_request", "username and password are required");
        // There is no break, so when several logins match, the last one wins. The username match
        // ignores case; the password and client pair must match exactly.
        for (const ProsperLogin &l : settings_.logins) {
            if (l.clientId == clientId && l.clientSecret == clientSecret &&
                l.username.compare(username, Qt::CaseInsensitive) == 0 && l.password == password)
                login = &l;
        }
        if (!login)
            return oauthError(401, "invalid_grant", "The client or user credentials are not valid");
        // A password grant starts a fresh refresh token that lives refreshSeconds and is tied to
        // this client id and the login's investor.
        refreshToken = newToken();
        refreshTokens_.insert(refreshToken,
                              Token{login->investorId, clientId, now.addSecs(settings_.refreshSeconds)});
    } else {
        // A refresh grant hands back the same refresh token with its expiry unchanged, so repeated
        // refreshes cannot stretch it past refreshSeconds from its password grant.
        refreshToken = field("refresh_token");
        const auto it = refreshTokens_.constFind(refreshToken);
        if (refreshToken.isEmpty() || it == refreshTokens_.cend() || it->clientId != clientId ||
            it->expires <= now)
            return oauthError(401, "invalid_grant", "The refresh token is not valid or has expired");
        // The client secret is checked again here, and only a login of the token's own investor
        // with this client pair counts.
        for (const ProsperLogin &l : settings_.logins) {
            if (l.clientId == clientId && l.clientSecret == clientSecret && l.investorId == it->investorId)
                login = &l;
        }
        if (!login)
            return oauthError(401, "invalid_grant", "The client credentials are not valid");
    }
    // Both grant kinds end here, with a new access token for the login's investor that lives
    // tokenSeconds, the figure expires_in reports.
    const QString access = newToken();
    accessTokens_.insert(access, Token{login->investorId, clientId, now.addSecs(settings_.tokenSeconds)});
    return {200,
            QJsonDocument(QJsonObject{{"access_token", access},
                                      {"token_type", "bearer"},
                                      {"refresh_token", refreshToken},
                                      {"expires_in", settings_.tokenSeconds}}),
            {}};
}

std::variant<qint64, ProsperReply> ProsperFace::bearer(const QByteArray &authorization,
                                                       const QDateTime &now) const
{
    // The header must be the word bearer in any case, then one token with no spaces. Anything
    // else, an empty header included, is a 401.
    static const QRegularExpression bearerPattern("^\\s*bearer\\s+(\\S+)\\s*$",
                                                  QRegularExpression::CaseInsensitiveOption);
    const auto m = bearerPattern.match(QString::fromUtf8(authorization));
    if (!m.hasMatch())
        return oauthError(401, "invalid_token", "An access token is required");
    // Lookups here never prune. An expired access token answers expired_token until a later grant
    // drops it, refreshSeconds past expiry; after that it answers invalid_token.
    const auto token = accessTokens_.constFind(m.captured(1));
    if (token == accessTokens_.cend())
        return oauthError(400, "invalid_token", "The access token is not valid");
    if (token->expires <= now)
        return oauthError(400, "expired_token", "The access token has expired");
    return token->investorId;
}

} // namespace market::prosper
