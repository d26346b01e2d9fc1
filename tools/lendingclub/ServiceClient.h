// The tools' side of Lending Club: paced GET requests and the one order request that is never repeated.
#pragma once

#include "account/ServiceSettings.h"
#include "common/ServiceRequests.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

// A "too many requests" answer is waited out and the request sent again, this often at most; the wait is
// the answer's Retry-After in seconds, or the spacing when it gives none, and never longer than the cap.
constexpr int kRateLimitRetries = 3;
constexpr int kAnswerTimeoutMs = 10000;

// The answer's object when the status says it was done; else an AppError naming the status in words
// and the service's own errors.
QJsonObject judgeServiceAnswer(int status, const QByteArray &body);

class ServiceClient
{
public:
    // base: the service root ("https://api.lendingclub.com"); version and investor make the paths.
    ServiceClient(const QUrl &base, const QByteArray &version, const QByteArray &apiKey);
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

    qint64 waitedMs() const { return waitedMs_; } // time spent keeping the spacing, rate-limit waits included

    struct Transfer; // one request's handle and what came back

private:
    void waitTurn();
    bool holdOffAfterRateLimit(const Transfer &transfer, int status, int &retries);
    QUrl urlOf(const QString &path) const;
    void prepare(Transfer &transfer, const QUrl &url, bool withBody) const;

    QUrl base_;
    QByteArray version_;
    QByteArray apiKey_;
    std::unique_ptr<Transfer> reads_; // kept, so the GETs may share a connection
    QElapsedTimer sinceLastAnswer_;
    qint64 waitedMs_ = 0;
    qint64 nextSpacingMs_ = kRequestSpacingMs; // longer once, after a rate-limit answer
};
