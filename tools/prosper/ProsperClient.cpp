// Prosper's client over the tools' HTTP transport: tokens, its throttle rule, its answers judged, and
// one-line failures without secrets.
#include "ProsperClient.h"

#include "platform/AppError.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kHttpOk = 200;
constexpr int kHttpMultipleChoices = 300;
constexpr int kHttpBadRequest = 400;
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpForbidden = 403;
constexpr int kHttpTooManyRequests = 429;
constexpr int kHttpServerErrors = 500;

const QString kHidden = QStringLiteral("[hidden]");

bool succeeded(int status)
{
    return status >= kHttpOk && status < kHttpMultipleChoices;
}

bool refusal(int status)
{
    return status >= kHttpBadRequest && status < kHttpServerErrors;
}

// A token goes into a header line as it stands.
bool fitsHeader(const QString &token)
{
    return !token.isEmpty() && std::all_of(token.begin(), token.end(),
                                           [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

qint64 spacingOf(double requestsPerSecond)
{
    if (!(requestsPerSecond > 0))
        throw AppError(QStringLiteral("The pace of requests to Prosper must be above nothing"));
    return qint64(std::ceil(1000.0 / requestsPerSecond));
}

} // namespace

struct ProsperClient::Answer
{
    int status = 0;
    QByteArray body;
    QList<ProsperError> errors;

    // Prosper says so in the status, or in the body of any answer, a 200 included.
    bool throttled() const { return status == kHttpTooManyRequests || hasErrorCode(errors, kThrottledCode); }

    bool tokenRefused() const
    {
        if (status != kHttpBadRequest && status != kHttpUnauthorized)
            return false;
        for (const QString &code : {kExpiredTokenCode, kInvalidTokenCode}) {
            if (hasErrorCode(errors, code))
                return true;
            for (const ProsperError &error : errors)
                if (error.message.contains(code, Qt::CaseInsensitive))
                    return true;
        }
        return false;
    }
};

ProsperClient::ProsperClient(const QUrl &host, const ProsperSecrets &secrets, ProsperTokenStore &tokens,
                             const WallClock &clock, double requestsPerSecond, const ProsperLimits &limits)
    : host_(host), secrets_(secrets), store_(tokens), clock_(clock), limits_(limits),
      transport_(HttpOptions{host, limits.answerTimeoutMs, spacingOf(requestsPerSecond)},
                 ServiceVoice{QStringLiteral("Prosper"), QStringLiteral("Prosper"), hostName(),
                              QStringLiteral("Prosper at ") + hostName(),
                              [this](const QString &text) { return withoutSecrets(text); }})
{
}

ProsperClient::~ProsperClient() = default;

QString ProsperClient::hostName() const
{
    return host_.toDisplayString(QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
}

QByteArray ProsperClient::urlOf(const QString &pathAndQuery) const
{
    const QString root = host_.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                        QUrl::StripTrailingSlash);
    // Tolerant: a query as Prosper documents it ("sort_by=fico_score desc") is encoded here.
    const QUrl url(root + pathAndQuery, QUrl::TolerantMode);
    if (!url.isValid() || url.host() != host_.host())
        throw AppError(QStringLiteral("Not an address at Prosper: %1").arg(pathAndQuery.left(200)));
    return url.toEncoded();
}

HttpRequest ProsperClient::request(const QByteArray &url, const QByteArray &contentType,
                                   const QByteArray &body, const QByteArray &bearer) const
{
    HttpRequest request{url, {QByteArray("Accept: application/json")}, contentType, body};
    if (!bearer.isEmpty())
        request.headers << QByteArray("Authorization: bearer " + bearer);
    return request;
}

std::optional<qint64> ProsperClient::throttleWait(const HttpAnswer &http, int retries) const
{
    const Answer answer{http.status, http.body, prosperErrors(http.body)};
    if (!answer.throttled() || retries >= limits_.throttleRetries)
        return std::nullopt;
    const qint64 backoff =
        std::min<qint64>(qint64(limits_.firstBackoffMs) << std::min(retries, 20), limits_.backoffCapMs);
    return retryAfterMs(http.retryAfter, limits_.retryAfterCapMs).value_or(backoff);
}

ProsperClient::Answer ProsperClient::exchange(const QByteArray &url, const QByteArray &form,
                                              const QByteArray &bearer)
{
    const HttpAnswer answer = transport_.exchange(
        request(url, form.isNull() ? QByteArray() : QByteArray("application/x-www-form-urlencoded"), form,
                bearer),
        [this](const HttpAnswer &http, int retries) { return throttleWait(http, retries); });
    return {answer.status, answer.body, prosperErrors(answer.body)};
}

QString ProsperClient::withoutSecrets(QString text) const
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

QString ProsperClient::failureText(const Answer &answer, const QString &opening) const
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

void ProsperClient::keepTokens()
{
    try {
        store_.saveTokens(*tokens_);
        tokenStoreFailure_.clear();
    } catch (const AppError &error) {
        tokenStoreFailure_ = withoutSecrets(error.text());
    }
}

void ProsperClient::dropAccessToken()
{
    if (!tokens_)
        return;
    spentTokens_ << tokens_->accessToken;
    tokens_->accessToken.clear();
    tokens_->accessExpires = QDateTime();
    keepTokens(); // the next run must not try it again either
}

void ProsperClient::grant(Grant kind)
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
    const Answer answer = exchange(urlOf(kProsperTokenPath), fields.join('&'), {});
    const QString opening = password ? QStringLiteral("Prosper refused the sign-in")
                                     : QStringLiteral("Prosper refused to renew the sign-in");
    if (answer.throttled())
        throw AppError(failureText(answer, QStringLiteral("Prosper kept throttling the sign-in")));
    if (!succeeded(answer.status))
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

void ProsperClient::ensureToken()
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
        return;
    if (tokens_ && lives(tokens_->refreshToken, tokens_->refreshExpires)) {
        try {
            grant(Grant::Refresh);
            return;
        } catch (const AppError &) {
            // one password grant below
        }
    }
    grant(Grant::Password);
}

QJsonObject ProsperClient::get(const QString &pathAndQuery)
{
    if (!pathAndQuery.startsWith(QLatin1String("/v1/")) &&
        !pathAndQuery.startsWith(QLatin1String("/listingsvc/")))
        throw AppError(QStringLiteral("Not an address at Prosper: %1").arg(pathAndQuery.left(200)));
    const QByteArray url = urlOf(pathAndQuery);
    for (bool renewed = false;; renewed = true) {
        ensureToken();
        const Answer answer = exchange(url, {}, tokens_->accessToken);
        if (answer.throttled())
            throw AppError(failureText(answer, QStringLiteral("Prosper kept throttling the requests")));
        if (answer.tokenRefused()) {
            if (!renewed) {
                dropAccessToken();
                continue;
            }
            const QString text =
                failureText(answer, QStringLiteral("Prosper refused a new access token too"));
            try {
                store_.forgetTokens();
            } catch (const AppError &) {
            }
            tokens_.reset();
            throw AppError(text);
        }
        if (!succeeded(answer.status)) {
            const QString opening = answer.status == kHttpUnauthorized || answer.status == kHttpForbidden
                                        ? QStringLiteral("Prosper refused the access")
                                    : refusal(answer.status)
                                        ? QStringLiteral("Prosper refused the request")
                                        : QStringLiteral("Prosper did not answer as asked");
            throw AppError(failureText(answer, opening));
        }
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        if (!document.isObject())
            throw AppError(QStringLiteral("Prosper's answer could not be read: not a JSON object"));
        return document.object();
    }
}

QJsonObject ProsperClient::postOrder(const QByteArray &body)
{
    const auto build = [this, &body] {
        try {
            ensureToken(); // again before a resend: the wait may have outlived the token
            return request(urlOf(kProsperOrderPath), "application/json", body, tokens_->accessToken);
        } catch (const AppError &error) {
            throw OrderFailure(QStringLiteral("The order was not sent: ") + error.text(), false);
        }
    };
    // A throttle, a token refused, a refusal of the request or the access, or Prosper's own code for a
    // refused order: each comes before anything is executed.
    const auto refusedUnlooked = [](const HttpAnswer &http) {
        const Answer answer{http.status, http.body, prosperErrors(http.body)};
        if (answer.throttled())
            return true;
        if (succeeded(answer.status))
            return false;
        if (answer.tokenRefused() || answer.status == kHttpBadRequest || answer.status == kHttpUnauthorized ||
            answer.status == kHttpForbidden)
            return true;
        return refusal(answer.status) &&
               std::any_of(answer.errors.begin(), answer.errors.end(),
                           [](const ProsperError &error) { return !error.code.isEmpty(); });
    };
    const OrderReply reply = transport_.sendOrder(
        build, [this](const HttpAnswer &http, int retries) { return throttleWait(http, retries); },
        refusedUnlooked);
    const Answer answer{reply.answer.status, reply.answer.body, prosperErrors(reply.answer.body)};

    if (reply.fate == OrderFate::Placed) {
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        if (!document.isObject())
            throw OrderFailure(
                kOrderNotRepeated + QStringLiteral("Prosper's answer to the order could not be read"), true);
        return document.object();
    }
    if (reply.fate == OrderFate::MayHaveExecuted)
        throw OrderFailure(kOrderNotRepeated +
                               failureText(answer, QStringLiteral("Prosper did not confirm the order")),
                           true);
    if (answer.throttled())
        throw OrderFailure(
            failureText(answer, QStringLiteral("Prosper kept throttling the order; it was not placed")),
            false);
    if (answer.tokenRefused()) {
        dropAccessToken();
        throw OrderFailure(
            failureText(answer, QStringLiteral("Prosper refused the access token; the order was not placed")),
            false);
    }
    // Prosper's own code says it looked at the order and refused it; a bare refusal of the request or of
    // the access comes before the order is looked at.
    for (const ProsperError &error : answer.errors)
        if (!error.code.isEmpty())
            throw ProsperOrderRefusal(failureText(answer, QStringLiteral("Prosper refused the order")),
                                      {withoutSecrets(error.code), withoutSecrets(error.message)});
    throw OrderFailure(failureText(answer, QStringLiteral("Prosper refused the order")), false);
}
