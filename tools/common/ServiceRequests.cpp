// What both services' clients share: a status in words, a Retry-After value.
#include "ServiceRequests.h"

// Listed codes get their reason phrase, and other codes fall to their class by range. Anything
// outside 300 to 599, including 0 and every unlisted 1xx or 2xx code such as 200, gives "no valid
// HTTP status".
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
    if (status >= 300 && status < 400)
        return QStringLiteral("a redirection");
    if (status >= 400 && status < 500)
        return QStringLiteral("a refusal of the request");
    if (status >= 500 && status < 600)
        return QStringLiteral("a failure of the service");
    return QStringLiteral("no valid HTTP status");
}

// Only whole seconds that are not negative count: "+5", "-1", "1.5" and an HTTP date all give
// nullopt, and the '+' check is needed because toLongLong accepts a leading plus. "3" gives 3000,
// while "60" is above 5000 / 1000 = 5 and gives the 5000 ms cap. Comparing in seconds first keeps
// a huge value from overflowing when multiplied.
std::optional<qint64> retryAfterMs(const QByteArray &header)
{
    const QByteArray value = header.trimmed();
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (!ok || seconds < 0 || value.startsWith('+'))
        return std::nullopt;
    return seconds > kRateLimitWaitCapMs / 1000 ? qint64(kRateLimitWaitCapMs) : seconds * 1000;
}
