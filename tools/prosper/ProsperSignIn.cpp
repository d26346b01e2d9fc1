// Signing in at Prosper, renewing the tokens and keeping them, without ever showing a secret.
#include "ProsperSignIn.h"

#include "common/HttpTransport.h"
#include "platform/AppError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>

namespace {

const QString kHidden = QStringLiteral("[hidden]");

// A token goes into a header line as it stands.
bool fitsHeader(const QString &token)
{
    return !token.isEmpty() && std::all_of(token.begin(), token.end(),
                                           [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

} // namespace

ProsperSignIn::ProsperSignIn(const ProsperSecrets &secrets, ProsperTokenStore &store, const WallClock &clock,
                             TokenRequest request)
    : secrets_(secrets), store_(store), clock_(clock), request_(std::move(request))
{
}

QString ProsperSignIn::withoutSecrets(QString text) const
{
    QList<QByteArray> hidden{secrets_.clientId.toUtf8(), secrets_.clientSecret.toUtf8(),
                             secrets_.username.toUtf8(), secrets_.password.toUtf8()};
    if (tokens_)
        hidden << tokens_->accessToken << tokens_->refreshToken;
    hidden << spentTokens_;
    for (qsizetype i = 0, count = hidden.size(); i < count; ++i)
        hidden << QUrl::toPercentEncoding(QString::fromUtf8(hidden.at(i))); // as a form carries it
    // The longest first, so that a secret inside another does not leave the rest of that one behind.
    std::sort(hidden.begin(), hidden.end(),
              [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
    for (const QByteArray &secret : hidden)
        if (!secret.isEmpty())
            text.replace(QString::fromUtf8(secret), kHidden);
    return text;
}

QString ProsperSignIn::failureText(const ProsperAnswer &answer, const QString &opening) const
{
    QString text = opening + QStringLiteral(" (") + httpStatusWords(answer.status) + QLatin1Char(')');
    // Hidden before the messages are cut and their blanks folded, which could leave part of a secret.
    QList<ProsperError> errors = answer.errors;
    for (ProsperError &error : errors) {
        error.code = withoutSecrets(error.code);
        error.message = withoutSecrets(error.message);
    }
    const QString detail = prosperErrorsText(errors);
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return withoutSecrets(text);
}

void ProsperSignIn::keepTokens()
{
    try {
        store_.saveTokens(*tokens_);
        storeFailure_.clear();
    } catch (const AppError &error) {
        storeFailure_ = withoutSecrets(error.text());
    }
}

void ProsperSignIn::dropAccessToken()
{
    if (!tokens_)
        return;
    spentTokens_ << tokens_->accessToken;
    tokens_->accessToken.clear();
    tokens_->accessExpires = QDateTime();
    keepTokens(); // the next run must not try it again either
}

void ProsperSignIn::forgetTokens()
{
    try {
        store_.forgetTokens();
    } catch (const AppError &) {
    }
    tokens_.reset();
}

void ProsperSignIn::grant(Grant kind)
{
    const bool password = kind == Grant::Password;
    if (password ? !secrets_.complete() : secrets_.clientId.isEmpty() || secrets_.clientSecret.isEmpty())
        throw AppError(QStringLiteral(
            "Signing in at Prosper needs the client id, the client secret, the login and the password"));
    const auto field = [](const char *name, const QString &value) {
        return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    };
    QList<QByteArray> fields{
        password ? QByteArray("grant_type=password") : QByteArray("grant_type=refresh_token"),
        field("client_id", secrets_.clientId), field("client_secret", secrets_.clientSecret)};
    if (password)
        fields << field("username", secrets_.username) << field("password", secrets_.password);
    else
        fields << field("refresh_token", QString::fromUtf8(tokens_->refreshToken));

    const QDateTime issued = clock_.now().toUTC(); // before the request: the token's life may start then
    const ProsperAnswer answer = request_(fields.join('&'));
    const QString opening = password ? QStringLiteral("Prosper refused the sign-in")
                                     : QStringLiteral("Prosper refused to renew the sign-in");
    if (answer.throttled())
        throw AppError(failureText(answer, QStringLiteral("Prosper kept throttling the sign-in")));
    if (!answer.succeeded())
        throw AppError(failureText(answer, opening));

    const auto unreadable = [this](const QString &why) {
        return AppError(withoutSecrets(QStringLiteral("Prosper's sign-in answer could not be read: ") + why));
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
    if (!document.isObject())
        throw unreadable(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                      : QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    const QString access = object.value(QLatin1String("access_token")).toString();
    if (!fitsHeader(access))
        throw unreadable(QStringLiteral("it holds no usable access token"));
    const QJsonValue type = object.value(QLatin1String("token_type"));
    if (!type.isUndefined() && type.toString().compare(QLatin1String("bearer"), Qt::CaseInsensitive) != 0)
        throw unreadable(QStringLiteral("the token is not a bearer token"));
    const QJsonValue expiresIn = object.value(QLatin1String("expires_in"));
    // Documented as an hour less a second; an answer without it is taken at that.
    const double lifeSecs = expiresIn.isUndefined() ? 3599 : expiresIn.toDouble(-1);
    if (!(lifeSecs > 0 && lifeSecs < 1e9))
        throw unreadable(QStringLiteral("expires_in is not a number of seconds"));
    const QJsonValue refresh = object.value(QLatin1String("refresh_token"));
    if (!refresh.isUndefined() && !refresh.isNull() && !fitsHeader(refresh.toString()))
        throw unreadable(QStringLiteral("the refresh token is not usable"));

    ProsperTokens next;
    next.accessToken = access.toUtf8();
    next.accessExpires = issued.addSecs(qint64(lifeSecs));
    const QByteArray refreshToken = refresh.toString().toUtf8();
    if (!refreshToken.isEmpty() && (password || refreshToken != tokens_->refreshToken)) {
        next.refreshToken = refreshToken;
        next.refreshExpires = issued.addSecs(kProsperRefreshLifeSecs);
    } else if (!password) { // the refresh token goes on as it was
        next.refreshToken = tokens_->refreshToken;
        next.refreshExpires = tokens_->refreshExpires;
    }
    if (tokens_)
        spentTokens_ << tokens_->accessToken << tokens_->refreshToken;
    tokens_ = next;
    keepTokens();
}

QByteArray ProsperSignIn::accessToken()
{
    if (!storeRead_) {
        storeRead_ = true;
        try {
            tokens_ = store_.loadTokens();
        } catch (const AppError &) {
            tokens_.reset(); // a store that cannot be read: sign in afresh, and overwrite it
        }
    }
    const QDateTime now = clock_.now().toUTC();
    const auto lives = [&now](const QByteArray &token, const QDateTime &expires) {
        return !token.isEmpty() && expires.isValid() && now.secsTo(expires) > kProsperTokenMarginSecs;
    };
    if (tokens_ && lives(tokens_->accessToken, tokens_->accessExpires))
        return tokens_->accessToken;
    if (tokens_ && lives(tokens_->refreshToken, tokens_->refreshExpires)) {
        try {
            grant(Grant::Refresh);
            return tokens_->accessToken;
        } catch (const AppError &) {
            // one password grant below
        }
    }
    grant(Grant::Password);
    return tokens_->accessToken;
}
