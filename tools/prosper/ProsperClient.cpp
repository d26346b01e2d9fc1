// Talking to Prosper through libcurl: tokens, pacing, throttling and one-line failures without secrets.
#include "ProsperClient.h"

#include "account/ServiceSettings.h"
#include "common/CurlTransfer.h"
#include "platform/AppError.h"
#include "prosper/ProsperAnswers.h"

#include <QJsonDocument>
#include <QThread>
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

// A failure text spells its numbers out, so that no digit in it is taken for a portfolio number.
QString statusWords(int status)
{
    return succeeded(status) ? QStringLiteral("OK") : httpStatusWords(status);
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

} // namespace

struct ProsperClient::Transfer : CurlTransfer
{
};

struct ProsperClient::Answer
{
    int status = 0;
    QByteArray body;
    QList<ProsperError> errors;
    std::optional<qint64> retryAfterMs;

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
    : host_(host), secrets_(secrets), store_(tokens), clock_(clock), limits_(limits)
{
    if (!(requestsPerSecond > 0))
        throw AppError(QStringLiteral("The pace of requests to Prosper must be above nothing"));
    spacingMs_ = qint64(std::ceil(1000.0 / requestsPerSecond));
    initialiseCurlOnce();
    reads_ = std::make_unique<Transfer>();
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

void ProsperClient::prepare(Transfer &transfer, const QByteArray &url, const QByteArray &contentType,
                            const QByteArray &bearer) const
{
    CURL *curl = transfer.curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The token travels in a header; a redirect must not carry it elsewhere.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Nor may a proxy see the headers meant for Prosper.
    curl_easy_setopt(curl, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
    if (isLoopbackHost(host_))
        curl_easy_setopt(curl, CURLOPT_PROXY, ""); // a local stand-in is never reached through a proxy
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits_.answerTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // HTTP/1.1 only: libcurl may retry a refused HTTP/2 stream on its own.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kAnswerLimitBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::take);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<CurlTransfer *>(&transfer));
    curl_slist_free_all(transfer.headers);
    transfer.headers = curl_slist_append(nullptr, "Accept: application/json");
    if (!bearer.isEmpty())
        transfer.headers = curl_slist_append(transfer.headers, QByteArray("Authorization: bearer " + bearer));
    if (!contentType.isEmpty()) {
        transfer.headers = curl_slist_append(transfer.headers, QByteArray("Content-Type: " + contentType));
        transfer.headers = curl_slist_append(transfer.headers, "Expect:"); // no pause before the body
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headers);
}

void ProsperClient::waitTurn()
{
    if (!sinceLastAnswer_.isValid())
        return;
    // Counted from the previous answer, so that Prosper sees the requests spaced however long each took.
    const qint64 left = std::max(spacingMs_, nextSpacingMs_) - sinceLastAnswer_.elapsed();
    nextSpacingMs_ = 0;
    if (left > 0) {
        QThread::msleep(static_cast<unsigned long>(left));
        waitedMs_ += left;
    }
}

bool ProsperClient::holdOffAfterThrottle(const Answer &answer, int &retries)
{
    if (!answer.throttled() || retries >= limits_.throttleRetries)
        return false;
    const qint64 backoff =
        std::min<qint64>(qint64(limits_.firstBackoffMs) << std::min(retries, 20), limits_.backoffCapMs);
    nextSpacingMs_ = answer.retryAfterMs.value_or(backoff);
    ++retries;
    return true;
}

namespace {

QString transferFailure(CURLcode code, bool tooLarge, int timeoutMs, const QString &host)
{
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return QStringLiteral("Prosper's answer is larger than sixty-four megabytes; it was not read");
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Prosper did not answer within %1").arg(secondsInWords(timeoutMs));
    case CURLE_GOT_NOTHING:
        return QStringLiteral("Prosper closed the connection without an answer");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Prosper's answer could not be read: it ended early");
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP_RETURNED_ERROR:
        return QStringLiteral("Prosper's answer could not be read: %1").arg(curlText(code));
    default:
        return QStringLiteral("Cannot reach Prosper at %1: %2").arg(host, curlText(code));
    }
}

} // namespace

ProsperClient::Answer ProsperClient::exchange(const QByteArray &url, const QByteArray &form,
                                              const QByteArray &bearer)
{
    static_assert(kAnswerLimitBytes == 64 << 20, "the size text says sixty-four megabytes");
    int retries = 0;
    while (true) {
        waitTurn();
        prepare(*reads_, url, form.isNull() ? QByteArray() : QByteArray("application/x-www-form-urlencoded"),
                bearer);
        CURL *curl = reads_->curl;
        if (form.isNull()) {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
            curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, form.constData());
        }
        const CURLcode code = reads_->perform();
        sinceLastAnswer_.start();
        if (code != CURLE_OK)
            throw AppError(
                withoutSecrets(transferFailure(code, reads_->tooLarge, limits_.answerTimeoutMs, hostName())));
        Answer answer{reads_->status(), reads_->body, prosperErrors(reads_->body),
                      retryAfterMs(reads_->header("Retry-After"), limits_.retryAfterCapMs)};
        if (!holdOffAfterThrottle(answer, retries))
            return answer;
    }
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
    QString text = opening + QStringLiteral(" (") + statusWords(answer.status) + QLatin1Char(')');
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

    ProsperGrant granted;
    try {
        granted = prosperGrant(answer.body);
    } catch (const AppError &error) {
        throw AppError(withoutSecrets(error.text()));
    }

    ProsperTokens next;
    next.accessToken = granted.accessToken;
    next.accessExpires = issued.addSecs(granted.lifeSecs);
    const QByteArray &refreshToken = granted.refreshToken;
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
    Answer answer;
    int retries = 0;
    do {
        std::unique_ptr<Transfer> order;
        try {
            ensureToken();
            order = std::make_unique<Transfer>();
            prepare(*order, urlOf(kProsperOrderPath), "application/json", tokens_->accessToken);
        } catch (const AppError &error) {
            throw OrderFailure(QStringLiteral("The order was not sent: ") + error.text(), false);
        }
        CURL *curl = order->curl;
        // A connection of its own, closed after the answer: libcurl resends a request by itself only on a
        // reused connection that turned out dead.
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.constData());
        waitTurn();
        const CURLcode code = order->perform(); // sent again only after a throttle answer, below
        sinceLastAnswer_.start();
        if (code != CURLE_OK) {
            if (!order->mayHaveSent(code))
                throw OrderFailure(
                    withoutSecrets(QStringLiteral("The order could not be sent to Prosper at %1: %2")
                                       .arg(hostName(), curlText(code))),
                    false);
            throw OrderFailure(kOrderNotRepeated +
                                   withoutSecrets(transferFailure(code, order->tooLarge,
                                                                  limits_.answerTimeoutMs, hostName())),
                               true);
        }
        answer = Answer{order->status(), order->body, prosperErrors(order->body),
                        retryAfterMs(order->header("Retry-After"), limits_.retryAfterCapMs)};
    } while (holdOffAfterThrottle(answer, retries));

    if (answer.throttled()) // given before anything is executed
        throw OrderFailure(
            failureText(answer, QStringLiteral("Prosper kept throttling the order; it was not placed")),
            false);
    if (succeeded(answer.status)) {
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        if (!document.isObject())
            throw OrderFailure(
                kOrderNotRepeated + QStringLiteral("Prosper's answer to the order could not be read"), true);
        return document.object();
    }
    if (answer.tokenRefused()) {
        dropAccessToken();
        throw OrderFailure(
            failureText(answer, QStringLiteral("Prosper refused the access token; the order was not placed")),
            false);
    }
    if (refusal(answer.status)) {
        // Prosper's own code says it looked at the order and refused it; a bare refusal of the request
        // or of the access comes before the order is looked at.
        for (const ProsperError &error : answer.errors)
            if (!error.code.isEmpty())
                throw ProsperOrderRefusal(failureText(answer, QStringLiteral("Prosper refused the order")),
                                          {withoutSecrets(error.code), withoutSecrets(error.message)});
        if (answer.status == kHttpBadRequest || answer.status == kHttpUnauthorized ||
            answer.status == kHttpForbidden)
            throw OrderFailure(failureText(answer, QStringLiteral("Prosper refused the order")), false);
    }
    throw OrderFailure(
        kOrderNotRepeated + failureText(answer, QStringLiteral("Prosper did not confirm the order")), true);
}
