// Lending Club's client: its paths and key, its rate-limit rule and how its answers are judged, over the
// tools' one HTTP transport.
#include "ServiceClient.h"

#include "ServiceAnswers.h"
#include "platform/AppError.h"

#include <optional>

namespace {

constexpr int kHttpOk = 200;
constexpr int kHttpMultipleChoices = 300;
constexpr int kHttpBadRequest = 400;
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpForbidden = 403;
constexpr int kHttpTooManyRequests = 429;

static_assert(kAnswerTimeoutMs == 10000, "the time-out text says ten seconds");

ServiceVoice voiceOf(const QUrl &base)
{
    // User info is left out, so anything written into the base address before "@" never reaches a
    // message.
    const QString address = base.toDisplayString(QUrl::RemoveUserInfo);
    return {QStringLiteral("The service"), QStringLiteral("the service"), address, address, {}};
}

// The service refuses with this status before it looks at a request, so it may be sent again.
std::optional<qint64> rateLimitWait(const HttpAnswer &answer, int retries)
{
    // Only a 429 is retried, and only up to kRateLimitRetries times; after that the 429 reaches
    // judgeServiceAnswer.
    if (answer.status != kHttpTooManyRequests || retries >= kRateLimitRetries)
        return std::nullopt;
    // Retry-After is honoured, but never for less than the usual spacing nor for longer than the
    // cap. With no Retry-After, the wait is one spacing.
    const qint64 asked = retryAfterMs(answer.retryAfter, kRateLimitWaitCapMs).value_or(kRequestSpacingMs);
    return qBound(qint64(kRequestSpacingMs), asked, qint64(kRateLimitWaitCapMs));
}

} // namespace

ServiceClient::ServiceClient(const QUrl &base, const QByteArray &version, const QByteArray &apiKey,
                             qint64 spacingMs)
    : base_(base), version_(version), apiKey_(apiKey),
      transport_(HttpOptions{base, kAnswerTimeoutMs, spacingMs}, voiceOf(base))
{
}

ServiceClient::~ServiceClient() = default;

HttpRequest ServiceClient::request(const QString &path, const QByteArray &body) const
{
    QUrl url = base_;
    QString root = url.path();
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // The query is split off so that its "?" is not taken into the path:
    // "loans/listing?showAll=true" becomes the path ".../loans/listing" and the query
    // "showAll=true".
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    url.setPath(root + QStringLiteral("/api/investor/") + QString::fromLatin1(version_) + QLatin1Char('/') +
                (query < 0 ? path : path.left(query)));
    if (query >= 0)
        url.setQuery(path.mid(query + 1));
    // A null body, as get passes, sends no content type. Any other body, even an empty one, is
    // sent as JSON.
    return {url.toEncoded(),
            {QByteArray("Authorization: " + apiKey_), QByteArray("Accept: application/json")},
            body.isNull() ? QByteArray() : QByteArray("application/json"),
            body};
}

QJsonObject judgeServiceAnswer(int status, const QByteArray &body)
{
    // The service's own error list, when it gave one, is added after the status to whichever
    // failure is thrown.
    const QByteArray errors = serviceErrors(body);
    const QString detail = errors.isEmpty() ? QString() : QStringLiteral(": ") + QString::fromLatin1(errors);
    const QString words = httpStatusWords(status);
    // The specific refusals are checked before the general range test, so that each gets its own
    // wording; only a 2xx answer is read.
    if (status == kHttpUnauthorized || status == kHttpForbidden)
        throw AppError(
            QStringLiteral("The service refused the API key or account number (%1)%2").arg(words, detail));
    if (status == kHttpBadRequest)
        throw AppError(QStringLiteral("The service rejected the request (%1)%2").arg(words, detail));
    if (status == kHttpTooManyRequests)
        throw AppError(QStringLiteral("The service reports too many requests (%1)%2").arg(words, detail));
    if (status < kHttpOk || status >= kHttpMultipleChoices)
        throw AppError(QStringLiteral("The service answered \"%1\"%2").arg(words, detail));
    return answerObject(body);
}

QJsonObject ServiceClient::get(const QString &path)
{
    // The exchange retries a 429 itself, as rateLimitWait allows, before the answer is judged.
    const HttpAnswer answer = transport_.exchange(request(path, {}), &rateLimitWait);
    return judgeServiceAnswer(answer.status, answer.body);
}

QJsonObject ServiceClient::postOrder(const QString &path, const QByteArray &body)
{
    // A null body becomes an empty one so that the order still goes with a JSON content type.
    const HttpRequest order = request(path, body.isNull() ? QByteArray("") : body);
    // A clear refusal (the key, the request, the rate) comes before anything is executed.
    const OrderReply reply = transport_.sendOrder([&order] { return order; }, &rateLimitWait,
                                                  [](const HttpAnswer &answer) {
                                                      return answer.status == kHttpUnauthorized ||
                                                             answer.status == kHttpForbidden ||
                                                             answer.status == kHttpBadRequest ||
                                                             answer.status == kHttpTooManyRequests;
                                                  });
    try {
        return judgeServiceAnswer(reply.answer.status, reply.answer.body);
    } catch (const AppError &error) {
        // When the transport knows nothing was executed, the failure carries false. Every other
        // fate carries true.
        if (reply.fate == OrderFate::NotExecuted)
            throw OrderFailure(error.text(), false);
        // An answer that says it worked but cannot be read may stand as well as a server error; only the
        // former says so in the text.
        throw OrderFailure(reply.fate == OrderFate::Placed ? kOrderNotRepeated + error.text() : error.text(),
                           true);
    }
}
