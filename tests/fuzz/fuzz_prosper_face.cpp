// The marketplace's Prosper face: its --prosper-logins file, then requests to it as the HTTP server hands
// them over, against a fresh in-memory store per input so that every run repeats.
//
// Input layout: the sign-in file's bytes up to a line "===" (without that line the face knows one
// sign-in of its own), then requests as for market_requests: the method on line 1, the request target
// on line 2, the Authorization value on line 3, the body after it, a line "---" before the next one.
// Before the requests the face is signed in to with the first sign-in it knows; "$ACCESS" and "$REFRESH"
// in the Authorization value and the body stand for the tokens it gave.
#include "FuzzSupport.h"
#include "LoanGenerator.h"
#include "MarketServer.h"
#include "prosper/ProsperFace.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>

using market::prosper::ProsperLogin;

namespace {

const QByteArray kLoginsEnd = "\n===\n";
const QByteArray kSeparator = "\n---\n";
constexpr int kMaxRequests = 8;
constexpr int kMaxAccounts = 4;
const QDateTime kStart(QDate(2026, 3, 2), QTime(17, 0), Qt::UTC);
const ProsperLogin kOwnLogin{1111, QStringLiteral("fuzz-client"), QStringLiteral("fuzz-secret"),
                             QStringLiteral("fuzz@example.com"), QStringLiteral("pa:ss word+1")};
QTemporaryDir *scratch = nullptr; // one folder for the whole run

QByteArray takeLine(QByteArray &rest)
{
    const qsizetype end = rest.indexOf('\n');
    const QByteArray line = end < 0 ? rest : rest.left(end);
    rest = end < 0 ? QByteArray() : rest.mid(end + 1);
    return line;
}

QHttpServerRequest::Method methodOf(const QByteArray &line)
{
    const QMetaEnum methods = QMetaEnum::fromType<QHttpServerRequest::Method>();
    for (int i = 0; i < methods.keyCount(); ++i) {
        if (line.compare(methods.key(i), Qt::CaseInsensitive) == 0)
            return QHttpServerRequest::Method(methods.value(i));
    }
    return QHttpServerRequest::Method(line.toInt());
}

QByteArray grantForm(const ProsperLogin &login)
{
    const auto field = [](const char *name, const QString &value) {
        return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    };
    return "grant_type=password&" + field("client_id", login.clientId) + '&' +
           field("client_secret", login.clientSecret) + '&' + field("username", login.username) + '&' +
           field("password", login.password);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    silenceQt();
    new QCoreApplication(*argc, *argv); // the SQL driver is a plugin; kept until exit
    scratch = new QTemporaryDir;        // kept until exit
    if (!scratch->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = inputBytes(data, size);
    const qsizetype loginsEnd = input.indexOf(kLoginsEnd);
    QList<ProsperLogin> logins{kOwnLogin};
    if (loginsEnd >= 0) {
        const QString path = scratch->filePath(QStringLiteral("logins"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(input.left(loginsEnd)) != loginsEnd)
            std::abort();
        file.close();
        QString error;
        const std::optional<QList<ProsperLogin>> read = market::prosper::readProsperLogins(path, &error);
        if (!read)
            return 0; // refused, as the marketplace refuses to start
        logins = *read;
    }

    market::MarketStore store;
    QString error;
    if (!store.open(QStringLiteral(":memory:"), &error))
        std::abort();
    for (qsizetype i = 0; i < logins.size() && i < kMaxAccounts; ++i)
        store.ensureAccount(
            {QStringLiteral("key-%1").arg(i), logins.at(i).investorId, 100000000, 21, QStringLiteral("Main")},
            &error);
    market::LoanGenerator generator(1);
    if (!store.addRelease(generator.generate(4, store.nextLoanId(), kStart.addSecs(-3600)),
                          kStart.addSecs(-3600), &error) ||
        !store.addRelease(generator.generate(4, store.nextLoanId(), kStart), kStart, &error))
        std::abort();

    // Every request is a second after the last: the pace lets each through, and bids settle two later.
    QDateTime now = kStart;
    qint64 clockMs = 0;
    market::prosper::ProsperSettings settings;
    settings.logins = logins;
    market::prosper::ProsperFace face(store, settings,
                                      {[&now] { return now; }, [&clockMs] { return clockMs; }});
    if (!face.open(&error))
        std::abort();
    const auto handle = [&](market::ServiceRequest request) {
        now = now.addSecs(1);
        clockMs += 1000;
        const market::prosper::ProsperReply reply = face.handle(request);
        (void)reply.body.toJson(QJsonDocument::Compact);
        return reply;
    };

    QByteArray access;
    QByteArray refresh;
    if (!logins.isEmpty()) {
        const market::prosper::ProsperReply granted = handle(market::serviceRequestOf(
            QHttpServerRequest::Method::Post, QUrl(QStringLiteral("/v1/security/oauth/token")), {},
            grantForm(logins.first())));
        access = granted.body.object().value(QLatin1String("access_token")).toString().toUtf8();
        refresh = granted.body.object().value(QLatin1String("refresh_token")).toString().toUtf8();
    }

    qsizetype from = loginsEnd < 0 ? 0 : loginsEnd + kLoginsEnd.size();
    for (int n = 0; n < kMaxRequests && from <= input.size(); ++n) {
        qsizetype end = input.indexOf(kSeparator, from);
        if (end < 0)
            end = input.size();
        QByteArray rest = input.mid(from, end - from);
        from = end + kSeparator.size();

        const QHttpServerRequest::Method method = methodOf(takeLine(rest));
        const QUrl target = QUrl::fromEncoded(takeLine(rest));
        QByteArray authorization = takeLine(rest);
        authorization.replace("$ACCESS", access).replace("$REFRESH", refresh);
        rest.replace("$ACCESS", access).replace("$REFRESH", refresh);
        handle(market::serviceRequestOf(method, target, {{"Authorization", authorization}}, rest));
    }
    face.settleDue();
    return 0;
}
