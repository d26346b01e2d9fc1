// Signing in at Prosper, renewing the tokens and keeping them, without ever showing a secret.
#include "ProsperSignIn.h"

#include "prosper/ProsperAnswers.h"

#include "common/HiddenSecrets.h"
#include "common/HttpTransport.h"
#include "platform/AppError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <utility>

namespace {

const QString kHidden = QStringLiteral("[hidden]");

} // namespace

ProsperSignIn::ProsperSignIn(const ProsperSecrets &secrets, ProsperTokenStore &store, const WallClock &clock,
                             TokenRequest request)
    : secrets_(secrets), store_(store), clock_(clock), request_(std::move(request))
{
}

QString ProsperSignIn::withoutSecrets(QString text) const
{
    QStringList hidden{secrets_.clientId, secrets_.clientSecret, secrets_.username, secrets_.password};
    if (tokens_)
        hidden << QString::fromUtf8(tokens_->accessToken) << QString::fromUtf8(tokens_->refreshToken);
    for (const QByteArray &spent : spentTokens_)
        hidden << QString::fromUtf8(spent);
    for (qsizetype i = 0, count = hidden.size(); i < count; ++i)
        hidden << QString::fromLatin1(QUrl::toPercentEncoding(hidden.at(i))); // as a form carries it
    return hideSecrets(text, hidden, kHidden);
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

    ProsperGrant granted;
    try {
        granted = prosperGrant(answer.body);
    } catch (const AppError &error) {
        throw AppError(withoutSecrets(error.text())); // the body may echo what was sent
    }

    ProsperTokens next;
    next.accessToken = granted.accessToken;
    next.accessExpires = issued.addSecs(granted.lifeSecs);
    const QByteArray refreshToken = granted.refreshToken;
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
    const auto lives = [&now](const QByteArray &token, const QDateTime &expires, qint64 margin) {
        return !token.isEmpty() && expires.isValid() && now.secsTo(expires) > margin;
    };
    // The run's whole need is looked at once, at its first request; from then on a token is renewed only
    // when it is about to end.
    const qint64 margin = std::exchange(firstRequest_, false) ? marginSecs_ : kProsperTokenMarginSecs;
    if (tokens_ && lives(tokens_->accessToken, tokens_->accessExpires, margin))
        return tokens_->accessToken;
    if (tokens_ && lives(tokens_->refreshToken, tokens_->refreshExpires, kProsperTokenMarginSecs)) {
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
