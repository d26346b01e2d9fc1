// The tools' side of the service: paced GET requests and the one order request that is never repeated.
#pragma once

#include "common/HttpTransport.h"
#include "platform/AppError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

constexpr int kRequestSpacingMs = 1000; // the service takes one request a second per key
// A "too many requests" answer is waited out and the request sent again, this often at most; the wait is
// the answer's Retry-After in seconds, or the spacing when it gives none, and never longer than the cap.
constexpr int kRateLimitRetries = 3;
constexpr int kRateLimitWaitCapMs = 5000;
constexpr int kAnswerTimeoutMs = 10000;

// The answer's object when the status says it was done; else an AppError naming the status in words
// and the service's own errors.
QJsonObject judgeServiceAnswer(int status, const QByteArray &body);

class ServiceClient
{
public:
    // base: the service root ("https://api.lendingclub.com"); version and investor make the paths.
    ServiceClient(const QUrl &base, const QByteArray &version, const QByteArray &apiKey,
                  qint64 spacingMs = kRequestSpacingMs);
    ~ServiceClient();
    ServiceClient(const ServiceClient &) = delete;
    ServiceClient &operator=(const ServiceClient &) = delete;

    // Paths below <base>/api/investor/<version>/. A failure of any kind throws an AppError with one
    // clear line; the key is never part of it. A rate-limit answer is waited out (see above).
    QJsonObject get(const QString &path);

    // Sends the order once on a connection of its own that is closed afterwards. Nothing here or below
    // resends it: not on a time-out, not when the connection closes early. Only a rate-limit answer,
    // which the service gives before it executes anything, is waited out and the order sent again.
    // Every failure throws an OrderFailure.
    QJsonObject postOrder(const QString &path, const QByteArray &body);

    qint64 waitedMs() const
    {
        return transport_.waitedMs();
    } // time spent keeping the spacing, rate-limit waits included
    void sharePace(const QString &paceFile) { transport_.sharePace(paceFile); }

private:
    HttpRequest request(const QString &path, const QByteArray &body) const;

    QUrl base_;
    QByteArray version_;
    QByteArray apiKey_;
    HttpTransport transport_;
};
