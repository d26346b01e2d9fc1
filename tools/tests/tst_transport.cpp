// The tools' HTTP transport against a tiny loopback server of its own: what becomes of an order for every
// way its answer can be lost, how a Retry-After is read, and the request policy.
#include "common/HttpTransport.h"

#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 300; // short, so that the time-out cases take a moment each
const QByteArray kOrder = R"({"orders":[{"loanId":4,"requestedAmount":25}]})";

// What the server does once a whole request has come in.
enum class Reaction {
    Answer,       // writes the canned bytes and closes
    Close,        // closes without a byte
    Reset,        // resets the connection
    Silent,       // keeps it open without a byte, until the server ends
    ListenFull,   // never accepts: the listen queue is kept full, so that no connection is made at all
    NobodyListens // the port is closed before the request
};

struct Reply
{
    Reaction reaction = Reaction::Answer;
    QByteArray raw = {};
};

QByteArray answerBytes(int status, const QByteArray &body, const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nContent-Type: application/json\r\n" +
           extraHeaders + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A loopback HTTP server on a thread of its own: one connection at a time, the replies in turn (the
// last repeats), every whole request counted and kept.
class LoopbackServer
{
public:
    explicit LoopbackServer(QList<Reply> replies) : replies_(std::move(replies))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool full = replies_.value(0).reaction == Reaction::ListenFull;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, full ? 0 : 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        if (replies_.value(0).reaction == Reaction::NobodyListens) {
            ::close(listener_);
            listener_ = -1;
            return;
        }
        if (full) {
            // The one place a queue of no length still has is taken; Linux drops the connections after it
            // before they are made.
            for (int &filler : fillers_) {
                filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                (void)::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
                // The first is made before anything else starts, so that the transport's connection
                // finds the queue full.
                pollfd made{filler, POLLOUT, 0};
                if (&filler == fillers_)
                    (void)::poll(&made, 1, 1000);
            }
            return;
        }
        worker_ = std::thread([this] { serve(); });
    }

    ~LoopbackServer()
    {
        stop_ = true;
        if (worker_.joinable())
            worker_.join();
        for (int fd : held_)
            ::close(fd);
        for (int fd : fillers_)
            if (fd >= 0)
                ::close(fd);
        if (listener_ >= 0)
            ::close(listener_);
    }

    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(port_); }
    int requestCount() const { return count_; }
    // The requests as they came, heads and bodies.
    QList<QByteArray> requests() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    void serve()
    {
        int turn = 0;
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                continue;
            const Reply reply = replies_.value(std::min<qsizetype>(turn++, replies_.size() - 1));
            const QByteArray request = readRequest(connection);
            if (request.isEmpty()) {
                ::close(connection);
                continue;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                seen_ << request;
            }
            ++count_;
            switch (reply.reaction) {
            case Reaction::Answer:
                (void)::send(connection, reply.raw.constData(), size_t(reply.raw.size()), MSG_NOSIGNAL);
                ::shutdown(connection, SHUT_WR);
                drain(connection);
                ::close(connection);
                break;
            case Reaction::Reset: {
                const linger abort{1, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                ::close(connection);
                break;
            }
            case Reaction::Silent:
                held_ << connection;
                break;
            default:
                ::close(connection);
                break;
            }
        }
    }

    // The head and a body of the length it announces; empty when the connection ends before.
    QByteArray readRequest(int connection) const
    {
        QByteArray data;
        char buffer[4096];
        while (!stop_) {
            const qsizetype headEnd = data.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                qsizetype length = 0;
                for (const QByteArray &line : data.left(headEnd).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (data.size() >= headEnd + 4 + length)
                    return data;
            }
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return {};
            data.append(buffer, got);
        }
        return {};
    }

    // Waits for the client's close, so that closing here sends no reset over unread bytes.
    static void drain(int connection)
    {
        char buffer[256];
        for (int turns = 0; turns < 50; ++turns) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 20) > 0 && ::recv(connection, buffer, sizeof buffer, 0) <= 0)
                return;
        }
    }

    QList<Reply> replies_;
    int listener_ = -1;
    int fillers_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread worker_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> count_ = 0;
    mutable std::mutex mutex_;
    QList<QByteArray> seen_;
    QList<int> held_;
};

// Sets (or, with a null value, removes) a variable of this process for a scope.
class EnvironmentChange
{
public:
    EnvironmentChange(const char *name, const QByteArray &value) : name_(name), before_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentChange()
    {
        if (before_.isNull())
            qunsetenv(name_);
        else
            qputenv(name_, before_);
    }
    EnvironmentChange(const EnvironmentChange &) = delete;
    EnvironmentChange &operator=(const EnvironmentChange &) = delete;

private:
    const char *name_;
    QByteArray before_;
};

ServiceVoice voiceAt(const QByteArray &base)
{
    return {QStringLiteral("The service"),
            QStringLiteral("the service"),
            QString::fromLatin1(base),
            QString::fromLatin1(base),
            {}};
}

HttpOptions quickOptions(const QByteArray &base)
{
    return {QUrl(QString::fromLatin1(base)), kTimeoutMs, 0};
}

HttpRequest orderRequest(const QByteArray &base)
{
    return {base + "/orders", {"Authorization: key"}, "application/json", kOrder};
}

// The classification as the rows write it.
QString fateWord(OrderFate fate)
{
    switch (fate) {
    case OrderFate::Placed:
        return QStringLiteral("placed");
    case OrderFate::NotExecuted:
        return QStringLiteral("not executed");
    case OrderFate::MayHaveExecuted:
        break;
    }
    return QStringLiteral("may have executed");
}

} // namespace

Q_DECLARE_METATYPE(Reply)

class TestTransport : public QObject
{
    Q_OBJECT

private slots:
    void oneShotOrder_data();
    void oneShotOrder();
    void retryAfter_data();
    void retryAfter();
    void statusWords_data();
    void statusWords();
    void requestPolicy();
};

void TestTransport::oneShotOrder_data()
{
    QTest::addColumn<QList<Reply>>("replies");
    QTest::addColumn<QString>("fate"); // "may have executed", "not sent", "not executed" or "placed"
    QTest::addColumn<int>("sends");
    QTest::addColumn<QString>("text"); // how the failure starts; a placed or answered order has none

    const QString notRepeated = kOrderNotRepeated + QStringLiteral("The service");
    const QString notSent = QStringLiteral("The order could not be sent to http://127.0.0.1:");
    QTest::addRow("closed after the request went out")
        << QList<Reply>{{Reaction::Close}} << "may have executed" << 1
        << notRepeated + " closed the connection without an answer";
    QTest::addRow("reset after the request went out")
        << QList<Reply>{{Reaction::Reset}} << "may have executed" << 1
        << notRepeated + "'s answer could not be read";
    QTest::addRow("time-out after the request went out")
        << QList<Reply>{{Reaction::Silent}} << "may have executed" << 1
        << notRepeated + " did not answer within the time allowed";
    QTest::addRow("answer cut short")
        << QList<Reply>{{Reaction::Answer,
                         "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n{\"orderInstructId\":"}}
        << "may have executed" << 1 << notRepeated + "'s answer could not be read: it ended early";
    QTest::addRow("not HTTP") << QList<Reply>{{Reaction::Answer, "SSH-2.0-OpenSSH_9.2\r\n\r\n"}}
                              << "may have executed" << 1 << notRepeated + "'s answer could not be read";
    QTest::addRow("server error after the request went out")
        << QList<Reply>{{Reaction::Answer, answerBytes(503, "{}")}} << "may have executed" << 1 << QString();
    QTest::addRow("status nobody expects")
        << QList<Reply>{{Reaction::Answer, answerBytes(404, "")}} << "may have executed" << 1 << QString();
    QTest::addRow("refused: nobody listens")
        << QList<Reply>{{Reaction::NobodyListens}} << "not sent" << 0 << notSent;
    QTest::addRow("time-out before the connection was made")
        << QList<Reply>{{Reaction::ListenFull}} << "not sent" << 0 << notSent;
    QTest::addRow("refusal the client names")
        << QList<Reply>{{Reaction::Answer, answerBytes(400, "{}")}} << "not executed" << 1 << QString();
    QTest::addRow("placed") << QList<Reply>{{Reaction::Answer, answerBytes(200, "{}")}} << "placed" << 1
                            << QString();
    QTest::addRow("held off, then placed: the only resend")
        << QList<Reply>{{Reaction::Answer, answerBytes(429, "{}", "Retry-After: 0\r\n")},
                        {Reaction::Answer, answerBytes(200, "{}")}}
        << "placed" << 2 << QString();
    QTest::addRow("held off every time: not executed")
        << QList<Reply>{{Reaction::Answer, answerBytes(429, "{}")}} << "not executed" << 2 << QString();
}

// Only a request that libcurl surely sent nothing of is "not sent"; an order whose answer is lost in any
// way may have executed, and nothing sends it again.
void TestTransport::oneShotOrder()
{
    QFETCH(QList<Reply>, replies);
    QFETCH(QString, fate);
    QFETCH(int, sends);
    QFETCH(QString, text);

    LoopbackServer server(replies);
    HttpTransport transport(quickOptions(server.base()), voiceAt(server.base()));
    const HoldOff once = [](const HttpAnswer &answer, int retries) -> std::optional<qint64> {
        if (answer.status != 429 || retries >= 1)
            return std::nullopt;
        return 20;
    };
    const auto refused = [](const HttpAnswer &answer) {
        return answer.status == 400 || answer.status == 429;
    };
    int built = 0;
    QString got;
    QString failure;
    QElapsedTimer took;
    took.start();
    try {
        const OrderReply reply = transport.sendOrder(
            [&] {
                ++built;
                return orderRequest(server.base());
            },
            once, refused);
        got = fateWord(reply.fate);
    } catch (const OrderFailure &error) {
        got = error.mayHaveExecuted() ? QStringLiteral("may have executed") : QStringLiteral("not sent");
        failure = error.text();
    }
    QVERIFY2(took.elapsed() < kTimeoutMs + 700, "the order waited beyond its time-out");
    QCOMPARE(got, fate);
    QCOMPARE(server.requestCount(), sends);
    QCOMPARE(built, std::max(sends, 1));
    for (const QByteArray &request : server.requests())
        QVERIFY2(request.startsWith("POST /orders HTTP/1.1\r\n") && request.endsWith("\r\n\r\n" + kOrder),
                 request.constData());
    QVERIFY2(failure.startsWith(text), qPrintable(failure));
    QVERIFY(!failure.contains(QLatin1Char('\n')));
}

void TestTransport::retryAfter_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("capMs");
    QTest::addColumn<qint64>("waitMs"); // -1: none, the caller's own wait applies

    QTest::addRow("seconds") << QByteArray("2") << qint64(5000) << qint64(2000);
    QTest::addRow("blanks around") << QByteArray(" 3 ") << qint64(5000) << qint64(3000);
    QTest::addRow("zero") << QByteArray("0") << qint64(5000) << qint64(0);
    QTest::addRow("at the cap") << QByteArray("5") << qint64(5000) << qint64(5000);
    QTest::addRow("beyond the cap") << QByteArray("6") << qint64(5000) << qint64(5000);
    QTest::addRow("an hour") << QByteArray("3600") << qint64(1000) << qint64(1000);
    QTest::addRow("a cap between whole seconds") << QByteArray("2") << qint64(1500) << qint64(1500);
    QTest::addRow("largest integer") << QByteArray("9223372036854775807") << qint64(5000) << qint64(5000);
    QTest::addRow("overflowing") << QByteArray("99999999999999999999") << qint64(5000) << qint64(5000);
    QTest::addRow("negative") << QByteArray("-1") << qint64(5000) << qint64(-1);
    QTest::addRow("negative zero") << QByteArray("-0") << qint64(5000) << qint64(-1);
    QTest::addRow("plus sign") << QByteArray("+5") << qint64(5000) << qint64(-1);
    QTest::addRow("fraction") << QByteArray("1.5") << qint64(5000) << qint64(-1);
    QTest::addRow("date form") << QByteArray("Wed, 16 Dec 2026 07:28:00 GMT") << qint64(5000) << qint64(-1);
    QTest::addRow("garbage") << QByteArray("soon") << qint64(5000) << qint64(-1);
    QTest::addRow("digits then garbage") << QByteArray("12abc") << qint64(5000) << qint64(-1);
    QTest::addRow("empty") << QByteArray() << qint64(5000) << qint64(-1);
}

void TestTransport::retryAfter()
{
    QFETCH(QByteArray, header);
    QFETCH(qint64, capMs);
    QFETCH(qint64, waitMs);
    QCOMPARE(retryAfterMs(header, capMs).value_or(-1), waitMs);
}

void TestTransport::statusWords_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("words");
    QTest::addRow("success") << 200 << "OK";
    QTest::addRow("another success") << 204 << "OK";
    QTest::addRow("redirect") << 302 << "Found";
    QTest::addRow("unnamed redirect") << 399 << "a redirection";
    QTest::addRow("refusal") << 404 << "Not Found";
    QTest::addRow("rate limit") << 429 << "Too Many Requests";
    QTest::addRow("unnamed refusal") << 418 << "a refusal of the request";
    QTest::addRow("server error") << 503 << "Service Unavailable";
    QTest::addRow("unnamed server error") << 599 << "a failure of the service";
    QTest::addRow("no status") << 0 << "no valid HTTP status";
    QTest::addRow("beyond any status") << 1000 << "no valid HTTP status";
}

// A failure text never carries the status's digits.
void TestTransport::statusWords()
{
    QFETCH(int, status);
    QFETCH(QString, words);
    QCOMPARE(httpStatusWords(status), words);
}

// A redirect is not followed, a loopback service is reached past any proxy, and the request goes out
// as HTTP/1.1 without waiting for a "continue".
void TestTransport::requestPolicy()
{
    LoopbackServer server(
        {{Reaction::Answer, "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"}});
    // Nothing listens at the proxy, and no exception lets the service past it.
    const EnvironmentChange proxy("http_proxy", "http://127.0.0.1:9");
    const EnvironmentChange exceptions("no_proxy", {});
    const EnvironmentChange exceptionsToo("NO_PROXY", {});
    HttpTransport transport(quickOptions(server.base()), voiceAt(server.base()));
    HttpAnswer answer;
    try {
        answer =
            transport.exchange({server.base() + "/summary", {"Accept: application/json"}, "text/plain", "x"});
    } catch (const AppError &error) {
        QFAIL(qPrintable(error.text()));
    }
    QCOMPARE(answer.status, 302);
    QCOMPARE(server.requestCount(), 1);
    const QByteArray request = server.requests().value(0);
    QVERIFY2(request.startsWith("POST /summary HTTP/1.1\r\n"), request.constData());
    QVERIFY2(!request.contains("Expect:"), request.constData());
    QVERIFY2(request.contains("\r\nContent-Type: text/plain\r\n"), request.constData());
}

QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
