// A scripted stand-in for the investor service on a loopback port: canned answers per path, every request
// recorded with the time it arrived.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct CannedAnswer
{
    int status = 200;
    QByteArray body = {};
    int delayMs = 0;
    bool closeWithoutAnswer = false;
    QByteArray raw = {}; // when set, sent as it stands instead of the answer built from the fields above
};

struct RecordedRequest
{
    QByteArray method;
    QByteArray path; // with the query
    QByteArray authorization;
    QByteArray body;
    qint64 atMs = 0; // on the service's clock
    QByteArray head; // the request line and the headers as they came
};

class FakeService : public QObject
{
public:
    FakeService()
    {
        clock.start();
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { take(socket); });
        });
    }

    quint16 port() const { return server.serverPort(); }
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(port()); }

    // Answers to requests whose path contains pathPart, in turn; the last one repeats.
    void on(const QByteArray &pathPart, const QList<CannedAnswer> &answers) { script[pathPart] = answers; }
    void on(const QByteArray &pathPart, const QByteArray &body) { on(pathPart, {CannedAnswer{200, body}}); }

    QList<RecordedRequest> requests;
    QElapsedTimer clock;

    // Returns once every request that reached the port before this call has been taken: one of our own,
    // sent now, is accepted after them, and the event loop turns once more for any that were ready in
    // the same turn. For a test that proves no further request came from a tool that has ended.
    bool takeAllSent()
    {
        static const QByteArray kMark = "/taken-all-sent";
        QTcpSocket mark;
        mark.connectToHost(QHostAddress::LocalHost, port());
        mark.write("GET " + kMark + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const auto marked = [this] {
            for (const RecordedRequest &request : requests)
                if (request.path == kMark)
                    return true;
            return false;
        };
        // The benchmark builds on this too, without Qt Test: a deadline loop of its own.
        const QDeadlineTimer deadline(10000);
        while (!marked()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        QCoreApplication::processEvents();
        requests.removeIf([](const RecordedRequest &request) { return request.path == kMark; });
        return true;
    }

private:
    void take(QTcpSocket *socket)
    {
        QByteArray &data = pending[socket];
        data += socket->readAll();
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        RecordedRequest request;
        qint64 length = 0;
        const QList<QByteArray> head = data.left(headEnd).split('\n');
        const QList<QByteArray> first = head.at(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (const QByteArray &raw : head.mid(1)) {
            const QByteArray line = raw.trimmed();
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "authorization")
                request.authorization = value;
        }
        if (data.size() < headEnd + 4 + length)
            return;
        request.body = data.mid(headEnd + 4, length);
        request.head = data.left(headEnd);
        request.atMs = clock.elapsed();
        pending.remove(socket);
        requests << request;

        CannedAnswer answer{404, R"({"errors":[{"code":"NOT_FOUND","message":"no such path"}]})"};
        // The longest path part that matches wins, so that "/v1/" never answers for "/v1/security/...";
        // the hash's order would make that a matter of chance.
        auto best = script.end();
        for (auto it = script.begin(); it != script.end(); ++it) {
            if (request.path.contains(it.key()) && !it.value().isEmpty() &&
                (best == script.end() || it.key().size() > best.key().size()))
                best = it;
        }
        if (best != script.end())
            answer = best.value().size() > 1 ? best.value().takeFirst() : best.value().first();
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(answer.delayMs, this, [guard, answer] {
            if (!guard)
                return;
            if (!answer.raw.isEmpty()) {
                guard->write(answer.raw);
            } else if (!answer.closeWithoutAnswer) {
                guard->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                             " Canned\r\nContent-Type: application/json\r\nContent-Length: " +
                             QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                             answer.body);
            }
            guard->disconnectFromHost();
        });
    }

    QTcpServer server;
    QHash<QByteArray, QList<CannedAnswer>> script;
    QHash<QTcpSocket *, QByteArray> pending;
};
