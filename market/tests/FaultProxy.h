// A loopback HTTP proxy for tests: every request goes on to the marketplace, and on request the proxy
// plays the faults of the real service and its network: notes that lag behind the orders, an order whose
// answer is lost, an order lost on its way, a notes answer without its list.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

// One HTTP message: the request or status line, the headers as sent, the body.
struct HttpMessage
{
    QByteArray startLine;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[n, v] : headers) {
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        }
        return {};
    }
    // The status of an answer, 0 when the line is not one.
    int status() const
    {
        const QList<QByteArray> parts = startLine.split(' ');
        return parts.size() >= 2 && parts[0].startsWith("HTTP/") ? parts[1].toInt() : 0;
    }
};

enum class HttpParse { Incomplete, Whole, Bad };

// Takes one message from the front of `buffer`. The body is Content-Length bytes long; without that
// header a request has none and an answer runs to the end of the connection (`ended`). Chunked bodies
// are refused: neither the buyers nor the marketplace send them.
inline HttpParse takeHttpMessage(QByteArray &buffer, HttpMessage &out, bool isAnswer, bool ended = false)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return buffer.size() > (1 << 16) ? HttpParse::Bad : HttpParse::Incomplete;
    HttpMessage m;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    m.startLine = lines.first().trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            return HttpParse::Bad;
        m.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    if (!m.header("Transfer-Encoding").isEmpty())
        return HttpParse::Bad;
    const qsizetype bodyStart = headEnd + 4;
    const QByteArray length = m.header("Content-Length");
    qsizetype size = 0;
    if (!length.isEmpty()) {
        bool ok = false;
        size = length.toLongLong(&ok);
        if (!ok || size < 0)
            return HttpParse::Bad;
    } else if (isAnswer) {
        if (!ended)
            return HttpParse::Incomplete;
        size = buffer.size() - bodyStart;
    }
    if (buffer.size() - bodyStart < size)
        return HttpParse::Incomplete;
    m.body = buffer.mid(bodyStart, size);
    buffer.remove(0, bodyStart + size);
    out = std::move(m);
    return HttpParse::Whole;
}

inline QByteArray httpBytes(const HttpMessage &m)
{
    QByteArray bytes = m.startLine + "\r\n";
    for (const auto &[name, value] : m.headers)
        bytes += name + ": " + value + "\r\n";
    return bytes + "Content-Length: " + QByteArray::number(m.body.size()) + "\r\n\r\n" + m.body;
}

// Which requests of one kind a fault hits, counted from 1 since the faults were last set.
struct Nth
{
    QList<int> numbers;
    bool every = false;

    static Nth all() { return {{}, true}; }
    static Nth only(QList<int> numbers) { return {std::move(numbers), false}; }
    bool hits(int n) const { return every || numbers.contains(n); }
    bool any() const { return every || !numbers.isEmpty(); }
};

struct ProxyFaults
{
    int holdNotesSeconds = 0; // notes of loans ordered through the proxy less than this ago are left out
    Nth dropAnswer;           // the order reaches the market, the buyer's connection closes unanswered
    Nth loseOrder;            // the connection closes before the order is forwarded: the market never sees it
    Nth notesWithoutList;     // the notes are answered 200 without "myNotes"

    ProxyFaults &holdNotes(int seconds)
    {
        holdNotesSeconds = seconds;
        return *this;
    }
    ProxyFaults &dropAnswers(Nth which)
    {
        dropAnswer = std::move(which);
        return *this;
    }
    ProxyFaults &loseOrders(Nth which)
    {
        loseOrder = std::move(which);
        return *this;
    }
    ProxyFaults &answerNotesWithoutList(Nth which)
    {
        notesWithoutList = std::move(which);
        return *this;
    }
};

enum class OrderFate { Answered, AnswerDropped, Lost, Failed };

struct ProxiedOrder
{
    QList<qint64> loanIds;
    OrderFate fate = OrderFate::Answered;
};

class FaultProxy
{
public:
    explicit FaultProxy(quint16 marketPort) : marketPort_(marketPort)
    {
        clock_.start();
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }
    // Every socket hangs on the server; none may call back into a proxy that is going away.
    ~FaultProxy()
    {
        server_.close();
        for (QTcpSocket *socket : server_.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
            socket->disconnect();
            delete socket;
        }
    }
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // The port it listens on, 0 when it cannot listen.
    quint16 listen() { return server_.listen(QHostAddress::LocalHost, 0) ? server_.serverPort() : 0; }

    // Applies from the next request on; the counts of Nth start again, the orders seen are kept.
    void setFaults(const ProxyFaults &faults)
    {
        faults_ = faults;
        ordersSinceFaults_ = 0;
        notesSinceFaults_ = 0;
    }

    const QList<ProxiedOrder> &orders() const { return orders_; } // every order the proxy received
    // Every request's line and when it arrived, on the proxy's own clock.
    const QList<QPair<QByteArray, qint64>> &requests() const { return requests_; }
    qint64 elapsedMs() const { return clock_.elapsed(); }
    int notesHeldBack() const { return notesHeldBack_; } // notes left out of answers so far
    int notesWithoutListAnswered() const { return notesWithoutListAnswered_; }
    int throttled() const { return throttled_; } // answers of the market with status 429 so far

private:
    // What is kept per client connection: the bytes not yet read, and whether a request is on its way.
    struct Client : QObject
    {
        explicit Client(QTcpSocket *socket) : QObject(socket), socket(socket) {}
        QTcpSocket *socket;
        QByteArray buffer;
        bool busy = false;
    };

    enum class Kind { Notes, Order, Other };

    static Kind kindOf(const HttpMessage &request)
    {
        static const QRegularExpression notes(QStringLiteral("^GET /.*/accounts/\\d+/notes/?(\\?\\S*)? "));
        static const QRegularExpression order(
            QStringLiteral("^POST (/.*/accounts/\\d+/orders|/v1/orders)/?(\\?\\S*)? "));
        const QString line = QString::fromLatin1(request.startLine);
        if (notes.match(line).hasMatch())
            return Kind::Notes;
        return order.match(line).hasMatch() ? Kind::Order : Kind::Other;
    }

    static QList<qint64> orderedLoans(const QByteArray &body)
    {
        QList<qint64> ids;
        const QJsonObject order = QJsonDocument::fromJson(body).object();
        for (const QJsonValue &line : order[QLatin1String("orders")].toArray())
            ids << line[QLatin1String("loanId")].toInteger();
        for (const QJsonValue &bid : order[QLatin1String("bid_requests")].toArray()) // Prosper's shape
            ids << bid[QLatin1String("listing_id")].toInteger();
        return ids;
    }

    void accept()
    {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            auto *client = new Client(socket);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, client, [this, client] {
                client->buffer += client->socket->readAll();
                serveNext(client);
            });
        }
    }

    static void refuse(Client *client, const QByteArray &status)
    {
        client->socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->socket->disconnectFromHost();
    }

    void serveNext(Client *client)
    {
        if (client->busy || client->socket->state() != QAbstractSocket::ConnectedState)
            return;
        HttpMessage request;
        const HttpParse parsed = takeHttpMessage(client->buffer, request, false);
        if (parsed == HttpParse::Incomplete)
            return;
        if (parsed == HttpParse::Bad) {
            refuse(client, "400 Bad Request");
            return;
        }
        requests_.append({request.startLine, clock_.elapsed()});
        const Kind kind = kindOf(request);
        bool dropAnswer = false;
        if (kind == Kind::Order) {
            ++ordersSinceFaults_;
            const QList<qint64> loans = orderedLoans(request.body);
            if (faults_.loseOrder.hits(ordersSinceFaults_)) {
                orders_.append({loans, OrderFate::Lost});
                client->socket->disconnectFromHost();
                return;
            }
            dropAnswer = faults_.dropAnswer.hits(ordersSinceFaults_);
            orders_.append({loans, dropAnswer ? OrderFate::AnswerDropped : OrderFate::Answered});
            for (qint64 id : loans)
                orderedAtMs_[id] = clock_.elapsed();
        }
        bool withoutList = false;
        if (kind == Kind::Notes)
            withoutList = faults_.notesWithoutList.hits(++notesSinceFaults_);
        const qsizetype orderIndex = kind == Kind::Order ? orders_.size() - 1 : -1;

        // The market gets the request on a connection of its own, closed after its answer.
        HttpMessage forwarded = request;
        forwarded.headers.removeIf([](const auto &h) {
            return h.first.compare("Connection", Qt::CaseInsensitive) == 0 ||
                   h.first.compare("Keep-Alive", Qt::CaseInsensitive) == 0 ||
                   h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
        });
        forwarded.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        const bool closeAfter = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;

        client->busy = true;
        auto *market = new QTcpSocket(&server_);
        auto answer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        const QPointer<Client> waiting(client);
        auto finish = [=, this](bool ended) {
            if (*done)
                return;
            if (!waiting) { // the buyer went away; what the market answers goes nowhere
                *done = true;
                market->deleteLater();
                return;
            }
            HttpMessage reply;
            const HttpParse got = takeHttpMessage(*answer, reply, true, ended);
            if (got == HttpParse::Incomplete && !ended)
                return;
            *done = true;
            market->deleteLater();
            client->busy = false;
            if (got == HttpParse::Whole && reply.status() == 429)
                ++throttled_;
            if (got != HttpParse::Whole) {
                if (orderIndex >= 0)
                    orders_[orderIndex].fate = OrderFate::Failed;
                refuse(client, "502 Bad Gateway");
                return;
            }
            if (dropAnswer) {
                client->socket->disconnectFromHost();
                return;
            }
            if (kind == Kind::Notes && reply.status() == 200)
                reply.body = alteredNotes(reply.body, withoutList);
            reply.headers.removeIf([](const auto &h) {
                return h.first.compare("Connection", Qt::CaseInsensitive) == 0 ||
                       h.first.compare("Keep-Alive", Qt::CaseInsensitive) == 0 ||
                       h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
            });
            if (closeAfter)
                reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
            client->socket->write(httpBytes(reply));
            if (closeAfter)
                client->socket->disconnectFromHost();
            else
                serveNext(client);
        };
        QObject::connect(market, &QTcpSocket::connected, market,
                         [market, forwarded] { market->write(httpBytes(forwarded)); });
        QObject::connect(market, &QTcpSocket::readyRead, market, [market, answer, finish] {
            *answer += market->readAll();
            finish(false);
        });
        QObject::connect(market, &QTcpSocket::disconnected, market, [market, answer, finish] {
            if (market->isOpen()) // still open while unread bytes are left
                *answer += market->readAll();
            finish(true);
        });
        QObject::connect(market, &QTcpSocket::errorOccurred, market,
                         [finish](QAbstractSocket::SocketError) { finish(true); });
        market->connectToHost(QHostAddress::LocalHost, marketPort_);
    }

    QByteArray alteredNotes(const QByteArray &body, bool withoutList)
    {
        QJsonObject notes = QJsonDocument::fromJson(body).object();
        if (withoutList) {
            ++notesWithoutListAnswered_;
            notes.remove(QLatin1String("myNotes"));
            return QJsonDocument(notes).toJson(QJsonDocument::Compact);
        }
        if (faults_.holdNotesSeconds <= 0)
            return body;
        QJsonArray shown;
        for (const QJsonValue &note : notes[QLatin1String("myNotes")].toArray()) {
            const auto ordered = orderedAtMs_.constFind(note[QLatin1String("loanId")].toInteger());
            if (ordered != orderedAtMs_.constEnd() &&
                clock_.elapsed() - *ordered < qint64(faults_.holdNotesSeconds) * 1000) {
                ++notesHeldBack_;
                continue;
            }
            shown.append(note);
        }
        notes[QLatin1String("myNotes")] = shown;
        return QJsonDocument(notes).toJson(QJsonDocument::Compact);
    }

    QTcpServer server_;
    quint16 marketPort_;
    QElapsedTimer clock_;
    ProxyFaults faults_;
    int ordersSinceFaults_ = 0;
    int notesSinceFaults_ = 0;
    QList<ProxiedOrder> orders_;
    QList<QPair<QByteArray, qint64>> requests_;
    QHash<qint64, qint64> orderedAtMs_; // loan id -> when its latest order went through
    int notesHeldBack_ = 0;
    int notesWithoutListAnswered_ = 0;
    int throttled_ = 0;
};
