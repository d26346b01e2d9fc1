// The parts of a libcurl request that every service's client does alike.
#include "CurlTransfer.h"

#include "platform/AppError.h"

void initialiseCurlOnce()
{
    // The static runs curl_global_init only on the first call; every later call sees the same
    // stored result, so a failed start throws again each time without retrying.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        throw AppError(QStringLiteral("The network library could not start: %1")
                           .arg(QString::fromLatin1(curl_easy_strerror(result))));
}

QString curlText(CURLcode code)
{
    return QString::fromLatin1(curl_easy_strerror(code));
}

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

CurlTransfer::CurlTransfer() : curl(curl_easy_init())
{
    if (!curl)
        throw AppError(QStringLiteral("The network library could not start"));
}

CurlTransfer::~CurlTransfer()
{
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

size_t CurlTransfer::take(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<CurlTransfer *>(user);
    const size_t bytes = size * count;
    // Both counts are bytes: with 10 bytes kept and 6 arriving, 16 is checked against the limit
    // before anything is appended.
    if (transfer->body.size() + qint64(bytes) > kAnswerLimitBytes) {
        transfer->tooLarge = true;
        // The flag tells the caller that the write error came from the limit rather than from the
        // network.
        return 0; // ends the transfer with a write error
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

CURLcode CurlTransfer::perform()
{
    // The handle can be performed more than once, so the previous answer and its flag are dropped
    // first.
    body.clear();
    tooLarge = false;
    return curl_easy_perform(curl);
}

int CurlTransfer::status() const
{
    long code = 0;
    // This stays 0 when no answer arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return int(code);
}

QByteArray CurlTransfer::header(const char *name) const
{
    curl_header *found = nullptr;
    // Request index -1 asks libcurl for the last request's headers.
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &found) != CURLHE_OK || !found)
        return {};
    return QByteArray(found->value);
}

bool CurlTransfer::mayHaveSent(CURLcode code) const
{
    if (failsBeforeSending(code))
        return false;
    long requestBytes = 0;
    curl_off_t pretransferUs = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransferUs);
    // Once any bytes or pretransfer time show progress, or the code is anything but a time-out,
    // the request counts as possibly sent.
    return requestBytes > 0 || pretransferUs > 0 || code != CURLE_OPERATION_TIMEDOUT;
}
