// Test helpers: a blocking Investor API client and the marketplace executable as a child process.
#pragma once

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

// Status 0 with an empty object is also what get and post return for a reply that never finished
// within the limit.
struct HttpResult
{
    int status = 0;
    QJsonObject json;
};

inline HttpResult readResult(QNetworkReply *reply)
{
    HttpResult r;
    // Without an HTTP answer, as when the connection is refused, the attribute is absent and toInt
    // gives 0.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body that is empty, malformed or not a JSON object leaves json empty, so callers tell
    // outcomes apart by status.
    r.json = QJsonDocument::fromJson(reply->readAll()).object();
    // The reply is freed on a later turn of the event loop, so the caller must not keep the
    // pointer after reading it.
    reply->deleteLater();
    return r;
}

// Waits for the reply, with a generous limit so that a hung server fails the test instead of hanging it.
inline bool waitFor(QNetworkReply *reply)
{
    // A reply that already finished has emitted finished, so waiting on the loop would sit out the
    // whole 30 second limit.
    if (reply->isFinished())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(30000);
    loop.exec();
    // False after the limit; such a reply is then neither read nor deleted here.
    return reply->isFinished();
}

class ApiClient
{
public:
    ApiClient(quint16 port, QByteArray key)
        : base_(QStringLiteral("http://127.0.0.1:%1/api/investor/v1/").arg(port)), key_(std::move(key))
    {
    }

    QNetworkReply *send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(base_ + path));
        // An empty key sends no Authorization header, which lets a test ask without credentials.
        if (!key_.isEmpty())
            request.setRawHeader("Authorization", key_);
        request.setRawHeader("Accept", "application/json");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Any method other than "POST" goes out as a GET, and the body is then dropped.
        return method == "POST" ? nam_.post(request, body) : nam_.get(request);
    }

    HttpResult get(const QString &path)
    {
        QNetworkReply *reply = send("GET", path);
        if (!waitFor(reply))
            return {};
        return readResult(reply);
    }

    HttpResult post(const QString &path, const QByteArray &body)
    {
        QNetworkReply *reply = send("POST", path, body);
        if (!waitFor(reply))
            return {};
        return readResult(reply);
    }

private:
    QNetworkAccessManager nam_;
    QString base_;
    QByteArray key_;
};

// Example: orderBody(7, 42, 25) gives {"aid":7,"orders":[{"loanId":42,"requestedAmount":25}]}; a
// portfolioId of 0 leaves the key out.
inline QByteArray orderBody(qint64 investorId, qint64 loanId, double amount, qint64 portfolioId = 0)
{
    QJsonObject line{{"loanId", loanId}, {"requestedAmount", amount}};
    if (portfolioId != 0)
        line["portfolioId"] = portfolioId;
    return QJsonDocument(QJsonObject{{"aid", investorId}, {"orders", QJsonArray{line}}}).toJson();
}

// The real executable, started on a free port.
class MarketProcess
{
public:
    ~MarketProcess()
    {
        // Killing and then waiting keeps a child process from outliving the test object.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // The port it listens on, or 0 when it did not come up.
    quint16 start(const QStringList &arguments)
    {
        const QString program = qEnvironmentVariable("QUORVANE_BIN_DIR") + "/quorvane-market";
        // The port comes from the listening line the executable prints; the caller's arguments
        // follow the port option.
        process_.start(program, QStringList{"--port", "0"} + arguments);
        if (!process_.waitForStarted())
            return 0;
        static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
        QByteArray out;
        // Output gathers across reads because the line may arrive in pieces; the loop gives up
        // after 10 seconds without new output or once the process closes its output.
        while (process_.waitForReadyRead(10000)) {
            out += process_.readAllStandardOutput();
            const auto m = listening.match(QString::fromUtf8(out));
            if (m.hasMatch())
                return quint16(m.captured(1).toUInt());
        }
        qWarning() << "market did not start:" << out << process_.readAllStandardError();
        return 0;
    }

    // Ends it with SIGTERM; true when it ended on its own with exit code 0.
    bool stop()
    {
        process_.terminate();
        // A timeout, a crash or a nonzero exit code all give false.
        return process_.waitForFinished(10000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

private:
    QProcess process_;
};
