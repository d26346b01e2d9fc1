// The tools' side of the service: paced GET requests and the one order request that is never repeated.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrl>

constexpr int kRequestSpacingMs = 1000; // the service takes one request a second per key
constexpr int kAnswerTimeoutMs = 10000;

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
};

// A whole HTTP/1.x response in data (Content-Length, chunked, or ended by the close), or nothing yet.
// A response that can never become whole throws.
std::optional<HttpAnswer> parseHttpResponse(const QByteArray &data, bool connectionClosed);

// Starts every failure reported after an order went out: the order may stand on the account.
inline const QString kOrderNotRepeated =
    QStringLiteral("The order was sent once and not repeated; check the account's notes. ");

class ServiceClient
{
public:
    // base: the service root ("https://api.lendingclub.com"); version and investor make the paths.
    ServiceClient(const QUrl &base, const QByteArray &version, const QByteArray &apiKey);

    // Paths below <base>/api/investor/<version>/. A failure of any kind throws an AppError with one
    // clear line; the key is never part of it.
    QJsonObject get(const QString &path);

    // Sends the order once on its own connection. Nothing here or below resends it: not on a time-out,
    // not when the connection closes early (an HTTP library would quietly send it again).
    QJsonObject postOrder(const QString &path, const QByteArray &body);

    qint64 waitedMs() const { return waitedMs_; } // time spent keeping the one-a-second spacing

private:
    void waitTurn();
    QUrl urlOf(const QString &path) const;
    QJsonObject judge(const HttpAnswer &answer) const;

    QUrl base_;
    QByteArray version_;
    QByteArray apiKey_;
    QNetworkAccessManager manager_;
    QElapsedTimer sinceLastAnswer_;
    qint64 waitedMs_ = 0;
};
