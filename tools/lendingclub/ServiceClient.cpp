// Talking to Lending Club through libcurl: pacing, time-outs, and turning every failure into one line.
#include "ServiceClient.h"

#include "ServiceAnswers.h"
#include "common/CurlTransfer.h"
#include "platform/AppError.h"

#include <QThread>
#include <optional>

namespace {

constexpr int kHttpOk = 200;
constexpr int kHttpMultipleChoices = 300;
constexpr int kHttpBadRequest = 400;
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpForbidden = 403;
constexpr int kHttpTooManyRequests = 429;

// Failure texts spell their numbers out (see httpStatusWords).
static_assert(kAnswerTimeoutMs == 10000, "the time-out text below says ten seconds");
static_assert(kAnswerLimitBytes == 64 << 20, "the size text below says sixty-four megabytes");

QString timeoutText()
{
    return QStringLiteral("The service did not answer within ten seconds");
}

} // namespace

struct ServiceClient::Transfer : CurlTransfer
{
};

ServiceClient::ServiceClient(const QUrl &base, const QByteArray &version, const QByteArray &apiKey)
    : base_(base), version_(version), apiKey_(apiKey)
{
    initialiseCurlOnce();
    reads_ = std::make_unique<Transfer>();
}

ServiceClient::~ServiceClient() = default;

QUrl ServiceClient::urlOf(const QString &path) const
{
    QUrl url = base_;
    QString root = url.path();
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    url.setPath(root + QStringLiteral("/api/investor/") + QString::fromLatin1(version_) + QLatin1Char('/') +
                (query < 0 ? path : path.left(query)));
    if (query >= 0)
        url.setQuery(path.mid(query + 1));
    return url;
}

void ServiceClient::prepare(Transfer &transfer, const QUrl &url, bool withBody) const
{
    CURL *curl = transfer.curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.toEncoded().constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The key travels in a header; a redirect must not carry it elsewhere.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Nor may a proxy see the headers meant for the service.
    curl_easy_setopt(curl, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
    if (isLoopbackHost(base_))
        curl_easy_setopt(curl, CURLOPT_PROXY, ""); // a local service is never reached through a proxy
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(kAnswerTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // HTTP/1.1 only: libcurl may retry a refused HTTP/2 stream on its own.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kAnswerLimitBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::take);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<CurlTransfer *>(&transfer));
    if (!transfer.headers) {
        transfer.headers = curl_slist_append(transfer.headers, QByteArray("Authorization: " + apiKey_));
        transfer.headers = curl_slist_append(transfer.headers, "Accept: application/json");
        if (withBody) {
            transfer.headers = curl_slist_append(transfer.headers, "Content-Type: application/json");
            transfer.headers = curl_slist_append(transfer.headers, "Expect:"); // no pause before the body
        }
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headers);
}

void ServiceClient::waitTurn()
{
    if (!sinceLastAnswer_.isValid())
        return;
    // Counted from the previous answer, so the service sees the requests a full second apart however
    // long each took to travel.
    const qint64 left = nextSpacingMs_ - sinceLastAnswer_.elapsed();
    nextSpacingMs_ = kRequestSpacingMs;
    if (left > 0) {
        QThread::msleep(static_cast<unsigned long>(left));
        waitedMs_ += left;
    }
}

namespace {

QString transferFailure(CURLcode code, bool tooLarge, const QUrl &base)
{
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return QStringLiteral("The service's answer is larger than sixty-four megabytes; it was not read");
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return timeoutText();
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The service closed the connection without an answer");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("The service's answer could not be read: it ended early");
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: // an answer that is not HTTP; the address was checked before
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP_RETURNED_ERROR:
        return QStringLiteral("The service's answer could not be read: %1").arg(curlText(code));
    default:
        return QStringLiteral("Cannot reach the service at %1: %2")
            .arg(base.toDisplayString(QUrl::RemoveUserInfo), curlText(code));
    }
}

} // namespace

QJsonObject judgeServiceAnswer(int status, const QByteArray &body)
{
    const QByteArray errors = serviceErrors(body);
    const QString detail = errors.isEmpty() ? QString() : QStringLiteral(": ") + QString::fromLatin1(errors);
    const QString words = httpStatusWords(status);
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

namespace {

std::optional<qint64> retryAfterHeaderMs(CURL *curl)
{
    curl_header *header = nullptr;
    if (curl_easy_header(curl, "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
        return std::nullopt;
    return retryAfterMs(QByteArray(header->value));
}

} // namespace

bool ServiceClient::holdOffAfterRateLimit(const Transfer &transfer, int status, int &retries)
{
    if (status != kHttpTooManyRequests || retries >= kRateLimitRetries)
        return false;
    ++retries;
    const qint64 asked = retryAfterHeaderMs(transfer.curl).value_or(kRequestSpacingMs);
    nextSpacingMs_ = qBound(qint64(kRequestSpacingMs), asked, qint64(kRateLimitWaitCapMs));
    return true;
}

QJsonObject ServiceClient::get(const QString &path)
{
    int retries = 0;
    while (true) {
        waitTurn();
        prepare(*reads_, urlOf(path), false);
        curl_easy_setopt(reads_->curl, CURLOPT_HTTPGET, 1L);
        const CURLcode code = reads_->perform();
        sinceLastAnswer_.start();
        if (code != CURLE_OK)
            throw AppError(transferFailure(code, reads_->tooLarge, base_));
        const int status = reads_->status();
        if (!holdOffAfterRateLimit(*reads_, status, retries))
            return judgeServiceAnswer(status, reads_->body);
    }
}

QJsonObject ServiceClient::postOrder(const QString &path, const QByteArray &body)
{
    std::unique_ptr<Transfer> order;
    int status = 0;
    int retries = 0;
    do {
        order = std::make_unique<Transfer>();
        prepare(*order, urlOf(path), true);
        CURL *curl = order->curl;
        // A connection of its own, closed after the answer: libcurl resends a request by itself only on a
        // reused connection that turned out dead.
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.constData());
        waitTurn();
        const CURLcode code = order->perform(); // sent again only after a rate-limit answer, below
        sinceLastAnswer_.start();
        if (code != CURLE_OK) {
            const QString failure = transferFailure(code, order->tooLarge, base_);
            if (!order->mayHaveSent(code))
                throw OrderFailure(QStringLiteral("The order could not be sent to %1: %2")
                                       .arg(base_.toDisplayString(QUrl::RemoveUserInfo), curlText(code)),
                                   false);
            throw OrderFailure(kOrderNotRepeated + failure, true);
        }
        status = order->status();
        // The service refuses with this status before it looks at the order, so nothing was executed.
    } while (holdOffAfterRateLimit(*order, status, retries));
    try {
        return judgeServiceAnswer(status, order->body);
    } catch (const AppError &error) {
        // A clear refusal (the key, the request, the rate) comes before anything is executed; an answer
        // that says it worked but cannot be read, or a server error, may come after.
        const bool refused = status == kHttpUnauthorized || status == kHttpForbidden ||
                             status == kHttpBadRequest || status == kHttpTooManyRequests;
        if (refused)
            throw OrderFailure(error.text(), false);
        const bool answered = status >= kHttpOk && status < kHttpMultipleChoices;
        throw OrderFailure(answered ? kOrderNotRepeated + error.text() : error.text(), true);
    }
}
