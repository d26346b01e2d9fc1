// The test proxy against the real marketplace: it passes requests on unchanged, and each of its faults
// does to the market and to the client what it claims, so that a buyer failing behind it fails for real.
#include "FaultProxy.h"
#include "MarketTestSupport.h"

#include <QJsonArray>
#include <QTemporaryDir>

namespace {

const QByteArray kKey = "ProxyTestKey";
const QString kAccount = "ProxyTestKey:1234678:5000:6789123:Main";

// A plain HTTP/1.1 client on one kept-alive connection that never sends anything twice (the network
// manager resends a request whose connection closed early, which would hide a lost order).
class RawClient
{
public:
    explicit RawClient(quint16 port) : port_(port) {}

    // The answer, or nothing when the connection closed without one.
    std::optional<HttpMessage> request(const QByteArray &method, const QString &path,
                                       const QByteArray &body = {})
    {
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            socket_.abort();
            buffer_.clear();
            socket_.connectToHost(QHostAddress::LocalHost, port_);
            if (!socket_.waitForConnected(5000))
                return std::nullopt;
        }
        HttpMessage m;
        m.startLine = method + " /api/investor/v1/" + path.toLatin1() + " HTTP/1.1";
        m.headers = {{"Host", "127.0.0.1"}, {"Authorization", kKey}, {"Content-Type", "application/json"}};
        m.body = body;
        socket_.write(httpBytes(m));
        // The proxy runs on this thread: wait with the event loop turning, never blocked.
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        std::optional<HttpMessage> answer;
        auto take = [&] {
            buffer_ += socket_.readAll();
            HttpMessage reply;
            const bool ended = socket_.state() != QAbstractSocket::ConnectedState;
            if (takeHttpMessage(buffer_, reply, true, ended) == HttpParse::Whole)
                answer = reply;
            if (answer || ended)
                loop.quit();
        };
        const auto a = QObject::connect(&socket_, &QTcpSocket::readyRead, &loop, take);
        const auto b = QObject::connect(&socket_, &QTcpSocket::disconnected, &loop, take);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(15000);
        loop.exec();
        QObject::disconnect(a);
        QObject::disconnect(b);
        return answer;
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

private:
    quint16 port_;
    QTcpSocket socket_;
    QByteArray buffer_;
};

QJsonObject json(const std::optional<HttpMessage> &m)
{
    return m ? QJsonDocument::fromJson(m->body).object() : QJsonObject();
}

QSet<qint64> noteLoans(const QJsonObject &notes)
{
    QSet<qint64> ids;
    for (const QJsonValue &note : notes["myNotes"].toArray())
        ids.insert(note["loanId"].toInteger());
    return ids;
}

} // namespace

class TestFaultProxy : public QObject
{
    Q_OBJECT
private slots:
    void faultsReachTheMarketAsClaimed();
};

void TestFaultProxy::faultsReachTheMarketAsClaimed()
{
    QTemporaryDir dir;
    MarketProcess market;
    const quint16 marketPort =
        market.start({"--db", dir.filePath("m.db"), "--min-interval-ms", "0", "--create-account", kAccount});
    QVERIFY(marketPort != 0);
    FaultProxy proxy(marketPort);
    const quint16 port = proxy.listen();
    QVERIFY(port != 0);
    ApiClient direct(marketPort, kKey);
    RawClient client(port);

    // Unchanged, several requests on one connection, errors included.
    const QJsonArray listed = direct.get("loans/listing?showAll=true").json["loans"].toArray();
    QVERIFY(listed.size() >= 3);
    const qint64 a = listed[0]["id"].toInteger();
    const qint64 b = listed[1]["id"].toInteger();
    const qint64 c = listed[2]["id"].toInteger();
    std::optional<HttpMessage> answer = client.request("GET", "loans/listing?showAll=true");
    QVERIFY(answer);
    QCOMPARE(answer->status(), 200);
    QCOMPARE(json(answer)["loans"].toArray(), listed);
    answer = client.request("GET", "accounts/1234678/summary");
    QVERIFY(answer && client.connected());
    QCOMPARE(json(answer)["availableCash"].toDouble(), 5000.0);
    answer = client.request("GET", "accounts/999/summary");
    QVERIFY(answer);
    QCOMPARE(answer->status(), 403);

    // The first order's answer is dropped although the market took it; the second is answered.
    proxy.setFaults(ProxyFaults().dropAnswers(Nth::only({1})));
    QVERIFY(!client.request("POST", "accounts/1234678/orders", orderBody(1234678, a, 25)));
    QVERIFY(noteLoans(direct.get("accounts/1234678/notes").json).contains(a));
    RawClient second(port);
    answer = second.request("POST", "accounts/1234678/orders", orderBody(1234678, b, 25));
    QVERIFY(answer);
    QCOMPARE(json(answer)["orderConfirmations"].toArray().first()["investedAmount"].toDouble(), 25.0);

    // A lost order never reaches the market.
    proxy.setFaults(ProxyFaults().loseOrders(Nth::only({1})));
    QVERIFY(!client.request("POST", "accounts/1234678/orders", orderBody(1234678, c, 25)));
    QVERIFY(!noteLoans(direct.get("accounts/1234678/notes").json).contains(c));
    QCOMPARE(proxy.orders().size(), 3);
    QCOMPARE(proxy.orders()[0].fate, OrderFate::AnswerDropped);
    QCOMPARE(proxy.orders()[0].loanIds, QList<qint64>{a});
    QCOMPARE(proxy.orders()[1].fate, OrderFate::Answered);
    QCOMPARE(proxy.orders()[2].fate, OrderFate::Lost);
    QCOMPARE(proxy.orders()[2].loanIds, QList<qint64>{c});

    // Notes of fresh orders are held back, and shown once the hold has passed.
    proxy.setFaults(ProxyFaults().holdNotes(2));
    QCOMPARE(noteLoans(json(client.request("GET", "accounts/1234678/notes"))), QSet<qint64>{});
    QCOMPARE(noteLoans(direct.get("accounts/1234678/notes").json), (QSet<qint64>{a, b}));
    QVERIFY(proxy.notesHeldBack() >= 2);
    QTRY_COMPARE_WITH_TIMEOUT(noteLoans(json(client.request("GET", "accounts/1234678/notes"))),
                              (QSet<qint64>{a, b}), 10000);

    // The notes without their list, for the first request only.
    proxy.setFaults(ProxyFaults().answerNotesWithoutList(Nth::only({1})));
    answer = client.request("GET", "accounts/1234678/notes");
    QVERIFY(answer);
    QCOMPARE(answer->status(), 200);
    QVERIFY2(!json(answer).contains("myNotes"), answer->body.constData());
    QCOMPARE(noteLoans(json(client.request("GET", "accounts/1234678/notes"))), (QSet<qint64>{a, b}));
    QCOMPARE(proxy.notesWithoutListAnswered(), 1);
    QVERIFY(market.stop());
}

QTEST_GUILESS_MAIN(TestFaultProxy)
#include "tst_faultproxy.moc"
