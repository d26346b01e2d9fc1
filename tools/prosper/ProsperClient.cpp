// Prosper's client over the tools' HTTP transport: its throttle rule, its answers judged, and one-line
// failures without secrets (the tokens are ProsperSignIn's).
#include "ProsperClient.h"

#include "platform/AppError.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kHttpBadRequest = 400;
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpForbidden = 403;
constexpr int kHttpServerErrors = 500;

// Every 4xx status counts as a refusal. 5xx and every other status do not.
bool refusal(int status)
{
    return status >= kHttpBadRequest && status < kHttpServerErrors;
}

// Converts a rate to a gap in ms, rounded up: 4 per second gives 250 ms, and 3 gives ceil(333.3),
// which is 334. The negated test rejects zero, negative values and NaN.
qint64 spacingOf(double requestsPerSecond)
{
    if (!(requestsPerSecond > 0))
        throw AppError(QStringLiteral("The pace of requests to Prosper must be above nothing"));
    return qint64(std::ceil(1000.0 / requestsPerSecond));
}

} // namespace

// The sign-in posts its token form through this client's exchange, so token requests keep the same
// pace and throttle handling. The transport passes its error texts through signIn_.withoutSecrets.
ProsperClient::ProsperClient(const QUrl &host, const ProsperSecrets &secrets, ProsperTokenStore &tokens,
                             const WallClock &clock, double requestsPerSecond, const ProsperLimits &limits)
    : host_(host), limits_(limits),
      signIn_(secrets, tokens, clock,
              [this](const QByteArray &form) { return exchange(urlOf(kProsperTokenPath), form, {}); }),
      transport_(HttpOptions{host, limits.answerTimeoutMs, spacingOf(requestsPerSecond)},
                 ServiceVoice{QStringLiteral("Prosper"), QStringLiteral("Prosper"), hostName(),
                              QStringLiteral("Prosper at ") + hostName(),
                              [this](const QString &text) { return signIn_.withoutSecrets(text); }})
{
}

ProsperClient::~ProsperClient() = default;

QString ProsperClient::hostName() const
{
    // User info is removed so that credentials embedded in the host URL never appear in messages.
    return host_.toDisplayString(QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
}

QByteArray ProsperClient::urlOf(const QString &pathAndQuery) const
{
    const QString root = host_.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                        QUrl::StripTrailingSlash);
    // Tolerant: a query as Prosper documents it ("sort_by=fico_score desc") is encoded here.
    const QUrl url(root + pathAndQuery, QUrl::TolerantMode);
    // The rebuilt address must still name the configured host, and the error quotes at most 200
    // characters of the path.
    if (!url.isValid() || url.host() != host_.host())
        throw AppError(QStringLiteral("Not an address at Prosper: %1").arg(pathAndQuery.left(200)));
    return url.toEncoded();
}

HttpRequest ProsperClient::request(const QByteArray &url, const QByteArray &contentType,
                                   const QByteArray &body, const QByteArray &bearer) const
{
    // Accept is always sent. Authorization is added only with a non-empty bearer, so the token
    // exchange goes without it.
    HttpRequest request{url, {QByteArray("Accept: application/json")}, contentType, body};
    if (!bearer.isEmpty())
        request.headers << QByteArray("Authorization: bearer " + bearer);
    return request;
}

std::optional<qint64> ProsperClient::throttleWait(const HttpAnswer &http, int retries) const
{
    // No wait is returned when the answer is not a throttle or the retries are used up, which ends
    // the transport's resending.
    if (!ProsperAnswer::read(http.status, http.body).throttled() || retries >= limits_.throttleRetries)
        return std::nullopt;
    // With the defaults, throttle answers 0 to 3 wait 1000, 2000, 4000 and 8000 ms. The shift is
    // limited to 20 so it cannot overflow, and the result is capped at backoffCapMs.
    const qint64 backoff =
        std::min<qint64>(qint64(limits_.firstBackoffMs) << std::min(retries, 20), limits_.backoffCapMs);
    // A Retry-After that retryAfterMs can read takes precedence over the backoff, capped at
    // retryAfterCapMs.
    return retryAfterMs(http.retryAfter, limits_.retryAfterCapMs).value_or(backoff);
}

ProsperAnswer ProsperClient::exchange(const QByteArray &url, const QByteArray &form, const QByteArray &bearer)
{
    // A null form means a request without a content type, as get sends. The token exchange passes
    // a form and so is sent form-encoded.
    const HttpAnswer answer = transport_.exchange(
        request(url, form.isNull() ? QByteArray() : QByteArray("application/x-www-form-urlencoded"), form,
                bearer),
        [this](const HttpAnswer &http, int retries) { return throttleWait(http, retries); });
    return ProsperAnswer::read(answer.status, answer.body);
}

QJsonObject ProsperClient::get(const QString &pathAndQuery)
{
    // Only these two prefixes are accepted, and they are checked before any address is built.
    if (!pathAndQuery.startsWith(QLatin1String("/v1/")) &&
        !pathAndQuery.startsWith(QLatin1String("/listingsvc/")))
        throw AppError(QStringLiteral("Not an address at Prosper: %1").arg(pathAndQuery.left(200)));
    const QByteArray url = urlOf(pathAndQuery);
    // The loop runs at most twice: a refused token is dropped and the request tried once more. A
    // second refusal forgets all tokens and throws.
    for (bool renewed = false;; renewed = true) {
        const ProsperAnswer answer = exchange(url, {}, signIn_.accessToken());
        // A throttle still present after the transport's retries is thrown as a PassingFailure, as
        // a 5xx is below. The other failures are AppErrors.
        if (answer.throttled())
            throw PassingFailure(
                signIn_.failureText(answer, QStringLiteral("Prosper kept throttling the requests")));
        if (answer.tokenRefused()) {
            if (!renewed) {
                signIn_.dropAccessToken();
                continue;
            }
            const QString text =
                signIn_.failureText(answer, QStringLiteral("Prosper refused a new access token too"));
            signIn_.forgetTokens();
            throw AppError(text);
        }
        if (!answer.succeeded()) {
            // 401 and 403 are called a refused access, other 4xx a refused request, and any other
            // unsuccessful status an answer not as asked.
            const QString opening = answer.status == kHttpUnauthorized || answer.status == kHttpForbidden
                                        ? QStringLiteral("Prosper refused the access")
                                    : refusal(answer.status)
                                        ? QStringLiteral("Prosper refused the request")
                                        : QStringLiteral("Prosper did not answer as asked");
            if (answer.status >= 500)
                throw PassingFailure(signIn_.failureText(answer, opening));
            throw AppError(signIn_.failureText(answer, opening));
        }
        // The body must be a JSON object. The parser's error detail is not kept.
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        if (!document.isObject())
            throw AppError(QStringLiteral("Prosper's answer could not be read: not a JSON object"));
        return document.object();
    }
}

QJsonObject ProsperClient::postOrder(const QByteArray &body)
{
    // The transport calls build for each send, so every send carries the current token. An
    // AppError from the sign-in or from urlOf becomes an OrderFailure flagged false.
    const auto build = [this, &body] {
        try {
            // Again before a resend: the wait may have outlived the token.
            const QByteArray token = signIn_.accessToken();
            return request(urlOf(kProsperOrderPath), "application/json", body, token);
        } catch (const AppError &error) {
            throw OrderFailure(QStringLiteral("The order was not sent: ") + error.text(), false);
        }
    };
    // A throttle, a token refused, a refusal of the request or the access, or Prosper's own code for a
    // refused order: each comes before anything is executed.
    const auto refusedUnlooked = [](const HttpAnswer &http) {
        // Decides whether a failed answer came before execution: any throttle, a refused token,
        // 400, 401, 403, or another 4xx that carries at least one error code. A 5xx or a bare 4xx
        // counts as not refused.
        const ProsperAnswer answer = ProsperAnswer::read(http.status, http.body);
        if (answer.throttled())
            return true;
        if (answer.succeeded())
            return false;
        if (answer.tokenRefused() || answer.status == kHttpBadRequest || answer.status == kHttpUnauthorized ||
            answer.status == kHttpForbidden)
            return true;
        return refusal(answer.status) &&
               std::any_of(answer.errors.begin(), answer.errors.end(),
                           [](const ProsperError &error) { return !error.code.isEmpty(); });
    };
    OrderReply reply = transport_.sendOrder(
        build, [this](const HttpAnswer &http, int retries) { return throttleWait(http, retries); },
        refusedUnlooked);
    ProsperAnswer answer = ProsperAnswer::read(reply.answer.status, reply.answer.body);
    // A second send happens only when the first was not executed and the token was refused, and
    // only once.
    if (reply.fate == OrderFate::NotExecuted && answer.tokenRefused()) {
        // Refused before anything was executed: sent once more with a renewed token.
        signIn_.dropAccessToken();
        reply = transport_.sendOrder(
            build, [this](const HttpAnswer &http, int retries) { return throttleWait(http, retries); },
            refusedUnlooked);
        answer = ProsperAnswer::read(reply.answer.status, reply.answer.body);
    }

    // A placed order whose body is not a JSON object still throws with the true flag and the
    // not-repeated prefix, because it may stand.
    if (reply.fate == OrderFate::Placed) {
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        if (!document.isObject())
            throw OrderFailure(
                kOrderNotRepeated + QStringLiteral("Prosper's answer to the order could not be read"), true);
        return document.object();
    }
    // An order that may have executed is flagged true and is never sent again.
    if (reply.fate == OrderFate::MayHaveExecuted)
        throw OrderFailure(
            kOrderNotRepeated +
                signIn_.failureText(answer, QStringLiteral("Prosper did not confirm the order")),
            true);
    // From here on the fate is not executed, so every failure below is flagged false.
    if (answer.throttled())
        throw OrderFailure(
            signIn_.failureText(answer,
                                QStringLiteral("Prosper kept throttling the order; it was not placed")),
            false);
    if (answer.tokenRefused()) {
        signIn_.dropAccessToken();
        throw OrderFailure(
            signIn_.failureText(answer,
                                QStringLiteral("Prosper refused the access token; the order was not placed")),
            false);
    }
    // Prosper's own code says it looked at the order and refused it; a bare refusal of the request or of
    // the access comes before the order is looked at.
    for (const ProsperError &error : answer.errors)
        if (!error.code.isEmpty())
            throw ProsperOrderRefusal(
                signIn_.failureText(answer, QStringLiteral("Prosper refused the order")),
                {signIn_.withoutSecrets(error.code), signIn_.withoutSecrets(error.message)});
    // A refusal without Prosper's code, such as a bare 400, ends here as a plain OrderFailure.
    throw OrderFailure(signIn_.failureText(answer, QStringLiteral("Prosper refused the order")), false);
}
