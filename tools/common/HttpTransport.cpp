// Requests through libcurl under one policy for every service: what the handle allows, the pace, the
// waits a service asks for, and the one-line failures.
#include "HttpTransport.h"

#include "account/ServiceSettings.h"
#include "platform/SharedPace.h"

#include <QThread>
#include <algorithm>
#include <curl/curl.h>

namespace {

// Failure texts spell their numbers out (see httpStatusWords).
static_assert(kAnswerLimitBytes == 64 << 20, "the size text says sixty-four megabytes");

// libcurl's global start, once per process.
void initialiseCurlOnce()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        throw AppError(QStringLiteral("The network library could not start: %1")
                           .arg(QString::fromLatin1(curl_easy_strerror(result))));
}

QString curlText(CURLcode code)
{
    return QString::fromLatin1(curl_easy_strerror(code));
}

// Codes that libcurl gives only before a request has left: an order that failed with one of them was
// not sent.
bool failsBeforeSending(CURLcode code)
{
    switch (code) {
    case CURLE_FAILED_INIT:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return true;
    default:
        return false;
    }
}

} // namespace

struct HttpTransport::Handle
{
    Handle() : curl(curl_easy_init())
    {
        if (!curl)
            throw AppError(QStringLiteral("The network library could not start"));
    }
    ~Handle()
    {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    // The write callback: keeps the answer, and ends the transfer once it grows past the limit.
    static size_t take(char *data, size_t size, size_t count, void *user)
    {
        auto *handle = static_cast<Handle *>(user);
        const size_t bytes = size * count;
        if (handle->body.size() + qint64(bytes) > kAnswerLimitBytes) {
            handle->tooLarge = true;
            return 0; // ends the transfer with a write error
        }
        handle->body.append(data, qsizetype(bytes));
        return bytes;
    }

    CURLcode perform()
    {
        body.clear();
        tooLarge = false;
        return curl_easy_perform(curl);
    }

    HttpAnswer answer() const
    {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        HttpAnswer answer{int(status), body, {}};
        curl_header *found = nullptr;
        if (curl_easy_header(curl, "Retry-After", 0, CURLH_HEADER, -1, &found) == CURLHE_OK && found)
            answer.retryAfter = QByteArray(found->value);
        return answer;
    }

    // Whether any of the request may have reached the service.
    bool mayHaveSent(CURLcode code) const
    {
        if (failsBeforeSending(code))
            return false;
        long requestBytes = 0;
        curl_off_t pretransferUs = 0;
        curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
        curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransferUs);
        // A time-out before the connection was even made is the one other failure known to send nothing.
        return requestBytes > 0 || pretransferUs > 0 || code != CURLE_OPERATION_TIMEDOUT;
    }

    CURL *curl;
    curl_slist *headers = nullptr;
    QByteArray body;
    bool tooLarge = false;
};

QString httpStatusWords(int status)
{
    switch (status) {
    case 301:
        return QStringLiteral("Moved Permanently");
    case 302:
        return QStringLiteral("Found");
    case 303:
        return QStringLiteral("See Other");
    case 304:
        return QStringLiteral("Not Modified");
    case 307:
        return QStringLiteral("Temporary Redirect");
    case 308:
        return QStringLiteral("Permanent Redirect");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 406:
        return QStringLiteral("Not Acceptable");
    case 408:
        return QStringLiteral("Request Timeout");
    case 409:
        return QStringLiteral("Conflict");
    case 410:
        return QStringLiteral("Gone");
    case 413:
        return QStringLiteral("Content Too Large");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    case 422:
        return QStringLiteral("Unprocessable Content");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        break;
    }
    // A success is named too: a throttle can come in an OK answer's body.
    if (status >= 200 && status < 300)
        return QStringLiteral("OK");
    if (status >= 300 && status < 400)
        return QStringLiteral("a redirection");
    if (status >= 400 && status < 500)
        return QStringLiteral("a refusal of the request");
    if (status >= 500 && status < 600)
        return QStringLiteral("a failure of the service");
    return QStringLiteral("no valid HTTP status");
}

QString secondsInWords(int milliseconds)
{
    static const char *const words[] = {"one",     "two",       "three",    "four",     "five",
                                        "six",     "seven",     "eight",    "nine",     "ten",
                                        "eleven",  "twelve",    "thirteen", "fourteen", "fifteen",
                                        "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
    const int seconds = milliseconds / 1000;
    if (milliseconds % 1000 != 0 || seconds < 1 || seconds > 20)
        return QStringLiteral("the time allowed");
    return QString::fromLatin1(words[seconds - 1]) +
           (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

std::optional<qint64> retryAfterMs(const QByteArray &header, qint64 capMs)
{
    const QByteArray value = header.trimmed();
    if (value.isEmpty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (!ok || seconds > capMs / 1000)
        return capMs; // beyond any integer is beyond the cap too; checked before the product can overflow
    return std::min<qint64>(seconds * 1000, capMs);
}

HttpTransport::HttpTransport(const HttpOptions &options, ServiceVoice voice)
    : options_(options), voice_(std::move(voice))
{
    initialiseCurlOnce();
    reads_ = std::make_unique<Handle>();
}

HttpTransport::~HttpTransport() = default;

QString HttpTransport::scrubbed(const QString &text) const
{
    return voice_.scrub ? voice_.scrub(text) : text;
}

void HttpTransport::prepare(Handle &handle, const HttpRequest &request) const
{
    CURL *curl = handle.curl;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A key or token travels in a header; a redirect must not carry it elsewhere.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Nor may a proxy see the headers meant for the service.
    curl_easy_setopt(curl, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
    if (isLoopbackHost(options_.host))
        curl_easy_setopt(curl, CURLOPT_PROXY, ""); // a local service is never reached through a proxy
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(options_.answerTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // HTTP/1.1 only: libcurl may retry a refused HTTP/2 stream on its own.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kAnswerLimitBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Handle::take);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &handle);
    curl_slist_free_all(handle.headers);
    handle.headers = nullptr;
    for (const QByteArray &line : request.headers)
        handle.headers = curl_slist_append(handle.headers, line.constData());
    if (!request.contentType.isEmpty()) {
        handle.headers =
            curl_slist_append(handle.headers, QByteArray("Content-Type: " + request.contentType));
        handle.headers = curl_slist_append(handle.headers, "Expect:"); // no pause before the body
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle.headers);
    if (request.body.isNull()) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    }
}

void HttpTransport::sharePace(const QString &paceFile)
{
    auto pace = std::make_unique<SharedPace>(paceFile);
    if (pace->usable())
        shared_ = std::move(pace);
}

void HttpTransport::waitTurn()
{
    if (sinceLastAnswer_.isValid()) {
        // Counted from the previous answer, so that the service sees the requests spaced however long
        // each took to travel.
        const qint64 left = std::max(options_.spacingMs, holdOffMs_) - sinceLastAnswer_.elapsed();
        holdOffMs_ = 0;
        if (left > 0) {
            QThread::msleep(static_cast<unsigned long>(left));
            waitedMs_ += left;
        }
    }
    if (shared_)
        waitedMs_ += shared_->takeTurn(options_.spacingMs,
                                       [](qint64 ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
}

QString HttpTransport::transferFailure(int failure, bool tooLarge) const
{
    const auto code = CURLcode(failure);
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return QStringLiteral("%1's answer is larger than sixty-four megabytes; it was not read")
            .arg(voice_.name);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("%1 did not answer within %2")
            .arg(voice_.name, secondsInWords(options_.answerTimeoutMs));
    case CURLE_GOT_NOTHING:
        return QStringLiteral("%1 closed the connection without an answer").arg(voice_.name);
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("%1's answer could not be read: it ended early").arg(voice_.name);
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: // an answer that is not HTTP; the address was checked before
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP_RETURNED_ERROR:
        return QStringLiteral("%1's answer could not be read: %2").arg(voice_.name, curlText(code));
    default:
        return QStringLiteral("Cannot reach %1 at %2: %3").arg(voice_.inText, voice_.address, curlText(code));
    }
}

HttpAnswer HttpTransport::exchange(const HttpRequest &request, const HoldOff &holdOff)
{
    for (int retries = 0;; ++retries) {
        waitTurn();
        prepare(*reads_, request);
        const CURLcode code = reads_->perform();
        sinceLastAnswer_.start();
        if (code != CURLE_OK) {
            if (reads_->tooLarge)
                throw AppError(scrubbed(transferFailure(code, true)));
            throw PassingFailure(scrubbed(transferFailure(code, false)));
        }
        const HttpAnswer answer = reads_->answer();
        const std::optional<qint64> wait = holdOff ? holdOff(answer, retries) : std::nullopt;
        if (!wait)
            return answer;
        holdOffMs_ = *wait;
    }
}

OrderReply HttpTransport::sendOrder(const std::function<HttpRequest()> &request, const HoldOff &holdOff,
                                    const std::function<bool(const HttpAnswer &)> &refusedUnlooked)
{
    OrderReply reply;
    for (int retries = 0;; ++retries) {
        const HttpRequest built = request();
        std::unique_ptr<Handle> made;
        try {
            made = std::make_unique<Handle>();
        } catch (const AppError &error) {
            throw OrderFailure(QStringLiteral("The order was not sent: ") + error.text(), false);
        }
        Handle &order = *made;
        prepare(order, built);
        // A connection of its own, closed after the answer: libcurl resends a request by itself only on a
        // reused connection that turned out dead.
        curl_easy_setopt(order.curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(order.curl, CURLOPT_FORBID_REUSE, 1L);
        waitTurn();
        const CURLcode code = order.perform(); // sent again only when holdOff asks for it, below
        sinceLastAnswer_.start();
        if (code != CURLE_OK) {
            if (!order.mayHaveSent(code))
                throw OrderFailure(scrubbed(QStringLiteral("The order could not be sent to %1: %2")
                                                .arg(voice_.orderDestination, curlText(code))),
                                   false);
            throw OrderFailure(kOrderNotRepeated + scrubbed(transferFailure(code, order.tooLarge)), true);
        }
        reply.answer = order.answer();
        const std::optional<qint64> wait = holdOff ? holdOff(reply.answer, retries) : std::nullopt;
        if (!wait)
            break;
        holdOffMs_ = *wait;
    }
    reply.fate = refusedUnlooked && refusedUnlooked(reply.answer) ? OrderFate::NotExecuted
                 : reply.answer.succeeded()                       ? OrderFate::Placed
                                                                  : OrderFate::MayHaveExecuted;
    return reply;
}
