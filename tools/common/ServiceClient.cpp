// Talking to the service: pacing, time-outs, and turning every failure into one line.
#include "ServiceClient.h"

#include "ServiceAnswers.h"
#include "platform/AppError.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

namespace {

// Status bounds used by judge: 200 up to but not including 300 is success, while 400, 401, 403 and
// 429 each get their own failure text.
constexpr int kHttpOk = 200;
constexpr int kHttpMultipleChoices = 300;
constexpr int kHttpBadRequest = 400;
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpForbidden = 403;
constexpr int kHttpTooManyRequests = 429;

QString timeoutText()
{
    // The limit is shown in whole seconds, so 10000 ms reads "10 seconds"; integer division drops
    // any remainder.
    return QStringLiteral("The service did not answer within %1 seconds").arg(kAnswerTimeoutMs / 1000);
}

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

qsizetype headerEnd(const QByteArray &data)
{
    // Index of the blank line that ends the headers, or -1 while it has not arrived; the body
    // starts four bytes after it.
    return data.indexOf("\r\n\r\n");
}

// Returns nullopt while more bytes are needed and throws when a size line can never be read. Each
// chunk is a hex size, optionally followed by ";extensions", then CRLF, the data and another CRLF.
std::optional<QByteArray> dechunk(const QByteArray &data)
{
    QByteArray body;
    qsizetype pos = 0;
    while (true) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        // Example: the size line "1a;x=y" keeps "1a", read in base 16 as 26.
        const qint64 size = data.mid(pos, lineEnd - pos).split(';').at(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            throw AppError(QStringLiteral("The service's answer could not be read: broken chunk"));
        pos = lineEnd + 2;
        // The zero-size chunk ends the body at once; anything after it is not read.
        if (size == 0)
            return body;
        // The chunk's data and its trailing CRLF must all be present before the chunk is taken, so
        // a chunk split across reads waits. The two trailing bytes are skipped, not checked.
        if (data.size() < pos + size + 2)
            return std::nullopt;
        body += data.mid(pos, size);
        pos += size + 2;
    }
}

} // namespace

// Callers pass everything received so far on every call; nullopt means the response may still
// grow, and a throw means connectionClosed shows it never will.
std::optional<HttpAnswer> parseHttpResponse(const QByteArray &data, bool connectionClosed)
{
    const qsizetype end = headerEnd(data);
    if (end < 0) {
        // Once the connection is closed, a header block that is still incomplete can never be
        // finished.
        if (connectionClosed)
            throw AppError(QStringLiteral("The service closed the connection without an answer"));
        return std::nullopt;
    }
    const QList<QByteArray> head = data.left(end).split('\n');
    const QList<QByteArray> statusLine = head.at(0).trimmed().split(' ');
    bool ok = false;
    HttpAnswer answer;
    // "HTTP/1.1 200 OK" splits into three parts and gives status 200; a line with fewer than two
    // parts leaves ok false and throws.
    answer.status = statusLine.size() >= 2 ? statusLine.at(1).toInt(&ok) : 0;
    if (!ok || !statusLine.at(0).startsWith("HTTP/1."))
        throw AppError(QStringLiteral("The service's answer could not be read: no HTTP status line"));
    qint64 length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray line = head.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // A later Content-Length replaces an earlier one; a value that is not a number reads as 0,
        // so the body is taken as empty.
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
            chunked = true;
    }
    const QByteArray rest = data.mid(end + 4);
    // Chunked encoding wins when both it and Content-Length are given.
    if (chunked) {
        std::optional<QByteArray> body = dechunk(rest);
        if (!body && connectionClosed)
            throw AppError(QStringLiteral("The service's answer could not be read: it ended early"));
        if (!body)
            return std::nullopt;
        answer.body = *body;
        return answer;
    }
    if (length >= 0) {
        if (rest.size() < length) {
            if (connectionClosed)
                throw AppError(QStringLiteral("The service's answer could not be read: it ended early"));
            return std::nullopt;
        }
        // Bytes beyond Content-Length are dropped.
        answer.body = rest.left(length);
        return answer;
    }
    // With neither a length nor chunking, the body runs until the close, so only a closed
    // connection completes it.
    if (!connectionClosed)
        return std::nullopt;
    answer.body = rest;
    return answer;
}

ServiceClient::ServiceClient(const QUrl &base, const QByteArray &version, const QByteArray &apiKey)
    : base_(base), version_(version), apiKey_(apiKey)
{
    // The key travels in a header; a redirect must not carry it elsewhere.
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // A loopback base is reached directly, never through a system proxy.
    if (isLoopback(base_))
        manager_.setProxy(QNetworkProxy::NoProxy);
}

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

// Sleeps the thread instead of running an event loop. Before the first answer the timer is
// invalid, so there is no wait; if the last answer came 300 ms ago, it sleeps 700 ms and adds that
// to waitedMs_.
void ServiceClient::waitTurn()
{
    if (!sinceLastAnswer_.isValid())
        return;
    // Counted from the previous answer, so the service sees the requests a full second apart however
    // long each took to travel.
    const qint64 left = kRequestSpacingMs - sinceLastAnswer_.elapsed();
    if (left > 0) {
        QThread::msleep(static_cast<unsigned long>(left));
        waitedMs_ += left;
    }
}

// Only a 2xx answer reaches answerObject, which still throws if the body is not a JSON object.
// When the body names the service's errors, they are appended after ": ".
QJsonObject ServiceClient::judge(const HttpAnswer &answer) const
{
    const QByteArray errors = serviceErrors(answer.body);
    const QString detail = errors.isEmpty() ? QString() : QStringLiteral(": ") + QString::fromLatin1(errors);
    if (answer.status == kHttpUnauthorized || answer.status == kHttpForbidden)
        throw AppError(QStringLiteral("The service refused the API key or account number (HTTP %1)%2")
                           .arg(answer.status)
                           .arg(detail));
    if (answer.status == kHttpBadRequest)
        throw AppError(QStringLiteral("The service rejected the request (HTTP 400)%1").arg(detail));
    if (answer.status == kHttpTooManyRequests)
        throw AppError(QStringLiteral("The service reports too many requests (HTTP 429)%1").arg(detail));
    if (answer.status < kHttpOk || answer.status >= kHttpMultipleChoices)
        throw AppError(QStringLiteral("The service answered HTTP %1%2").arg(answer.status).arg(detail));
    return answerObject(answer.body);
}

QJsonObject ServiceClient::get(const QString &path)
{
    waitTurn();
    QNetworkRequest request(urlOf(path));
    request.setRawHeader("Authorization", apiKey_);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = manager_.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    // Aborting the reply also makes it emit finished, which ends the loop.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(kAnswerTimeoutMs);
    // A reply that has already finished will not emit finished again, so the loop is not entered.
    if (!reply->isFinished())
        loop.exec();
    // Spacing is counted from here whether an answer or a failure came back, as it is in
    // postOrder.
    sinceLastAnswer_.start();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Everything needed is copied out before deleteLater. The time-out is checked first, so an
    // aborted reply reports the limit and not the abort's error text.
    HttpAnswer answer{status.toInt(), reply->readAll()};
    const QString errorText = reply->errorString();
    reply->deleteLater();
    if (timedOut)
        throw AppError(timeoutText());
    // An invalid status means no HTTP answer came at all; the base is shown without user info.
    if (!status.isValid())
        throw AppError(QStringLiteral("Cannot reach the service at %1: %2")
                           .arg(base_.toDisplayString(QUrl::RemoveUserInfo), errorText));
    return judge(answer);
}

// Writes raw HTTP/1.1 on a socket of its own, so the request bytes are written at most once, and
// builds the answer from whatever accumulates, using parseHttpResponse.
QJsonObject ServiceClient::postOrder(const QString &path, const QByteArray &body)
{
    const QUrl url = urlOf(path);
    const bool secure = url.scheme() == QLatin1String("https");
    QSslSocket socket;
    if (isLoopback(url))
        socket.setProxy(QNetworkProxy::NoProxy);
    QByteArray host = url.host().toLatin1();
    // The Host header carries a port only when the URL names one.
    if (url.port() >= 0)
        host += ':' + QByteArray::number(url.port());
    const QByteArray request = "POST " + url.path(QUrl::FullyEncoded).toLatin1() +
                               " HTTP/1.1\r\nHost: " + host + "\r\nAuthorization: " + apiKey_ +
                               "\r\nAccept: application/json\r\nContent-Type: application/json\r\n"
                               "Content-Length: " +
                               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool sent = false;
    bool connected = false;
    bool turnReached = false;
    bool closed = false;
    QByteArray received;
    std::optional<HttpAnswer> answer;
    QString failure;
    // The connection is opened while the spacing runs out, so the order leaves the moment it may.
    auto send = [&] {
        // The request needs both the connection, which for https means the encrypted one, and the
        // end of the spacing; whichever comes last writes it, and sent keeps it to one write.
        if (!connected || !turnReached || sent)
            return;
        sent = true;
        socket.write(request);
    };
    auto onConnected = [&] {
        connected = true;
        send();
    };
    // Parses the whole buffer again on every read. A parse error is kept in failure and ends the
    // loop, so every outcome is decided after exec returns.
    auto take = [&] {
        received += socket.readAll();
        try {
            answer = parseHttpResponse(received, closed);
        } catch (const AppError &error) {
            failure = error.text();
        }
        if (answer || !failure.isEmpty())
            loop.quit();
    };
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (secure)
        QObject::connect(&socket, &QSslSocket::encrypted, &loop, onConnected);
    else
        QObject::connect(&socket, &QAbstractSocket::connected, &loop, onConnected);
    QObject::connect(&socket, &QSslSocket::readyRead, &loop, take);
    // closed is set before the last parse, so an answer that the close ends can complete, or throw
    // as cut short.
    QObject::connect(&socket, &QSslSocket::disconnected, &loop, [&] {
        closed = true;
        take();
    });
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // the disconnect reports the end of the answer
        failure = socket.errorString();
        loop.quit();
    });
    if (secure)
        socket.connectToHostEncrypted(url.host(), quint16(url.port(443)));
    else
        socket.connectToHost(url.host(), quint16(url.port(80)));
    // The spacing left, worked out as in waitTurn but waited on a timer while the connection
    // opens; it is zero when no answer has come before.
    const qint64 left = sinceLastAnswer_.isValid() ? kRequestSpacingMs - sinceLastAnswer_.elapsed() : 0;
    QTimer turn;
    turn.setSingleShot(true);
    turn.setTimerType(Qt::PreciseTimer); // a coarse timer may fire early and break the spacing
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        turnReached = true;
        // The answer limit counts from the turn, not from the start of the connection.
        timer.start(kAnswerTimeoutMs);
        send();
    });
    if (left > 0)
        waitedMs_ += left;
    // A zero-length turn still fires through the loop once exec runs.
    turn.start(int(qMax<qint64>(left, 0)));
    loop.exec();
    sinceLastAnswer_.start();
    // The connection is dropped whatever its state; the request is never written again.
    socket.abort();

    const QString notRepeated =
        QStringLiteral("The order was sent once and not repeated; check the account's notes. ");
    // Once sent is true the order may have reached the service, so the text starts with the
    // not-repeated warning; a failure before sending only says it could not be sent.
    if (timedOut)
        throw AppError((sent ? notRepeated : QString()) + timeoutText());
    if (!answer && !sent)
        throw AppError(QStringLiteral("The order could not be sent to %1: %2")
                           .arg(base_.toDisplayString(QUrl::RemoveUserInfo), failure));
    if (!answer)
        throw AppError(notRepeated + failure);
    // A 2xx answer whose body cannot be read still gets the warning, because the order was
    // accepted; refusals such as 400 or 401 are rethrown unchanged.
    try {
        return judge(*answer);
    } catch (const AppError &error) {
        if (answer->status >= kHttpOk && answer->status < kHttpMultipleChoices)
            throw AppError(notRepeated + error.text());
        throw;
    }
}
