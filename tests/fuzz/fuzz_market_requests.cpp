// The marketplace's request handling from what the HTTP server parsed: method, target, headers and body
// mapped into the service's request and handled, against a fresh in-memory store per input so that
// every run repeats.
//
// Input layout: the method on line 1 (a name in any case, else taken as the number the server's parser
// would hand over), the request target (path and query) on line 2, the Authorization value on line 3,
// sent under a name whose case the input's length picks, the body after it; missing lines are empty. A line
// of "---" starts the next request to the same store (an order, then the notes that show it), up to
// kMaxRequests.
#include "FuzzSupport.h"
#include "LoanGenerator.h"
#include "MarketServer.h"
#include "MarketService.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QUrl>

#include <cstdlib>

namespace {

const QByteArray kKey = "fuzz-key";
const QByteArray kSeparator = "\n---\n";
constexpr int kMaxRequests = 8;
const QDateTime kNow(QDate(2026, 3, 2), QTime(14, 0), Qt::UTC);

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    silenceQt();
    new QCoreApplication(*argc, *argv); // the SQL driver is a plugin; kept until exit
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    market::MarketStore store;
    QString error;
    if (!store.open(QStringLiteral(":memory:"), &error) ||
        !store.ensureAccount({QString::fromLatin1(kKey), 11, 100000000, 21, QStringLiteral("Main")}, &error))
        std::abort();
    market::LoanGenerator generator(1);
    if (!store.addRelease(generator.generate(4, store.nextLoanId(), kNow.addSecs(-3600)), kNow.addSecs(-3600),
                          &error) ||
        !store.addRelease(generator.generate(4, store.nextLoanId(), kNow), kNow, &error))
        std::abort();

    // Every request is a second after the last, so the rate limit lets each through the same way.
    qint64 clockMs = 0;
    market::MarketService service(store, market::kDefaultMinIntervalMs,
                                  {[] { return kNow; }, [&clockMs] { return clockMs += 1000; }});

    const QByteArray input = inputBytes(data, size);
    qsizetype from = 0;
    for (int n = 0; n < kMaxRequests && from <= input.size(); ++n) {
        qsizetype end = input.indexOf(kSeparator, from);
        if (end < 0)
            end = input.size();
        QByteArray rest = input.mid(from, end - from);
        from = end + kSeparator.size();

        const QHttpServerRequest::Method method = methodOf(takeLine(rest));
        const QUrl target = QUrl::fromEncoded(takeLine(rest));
        const QByteArray name = size % 2 ? "authorization" : "Authorization";
        const QByteArray authorization = takeLine(rest);
        const market::ServiceRequest request =
            market::serviceRequestOf(method, target, {{"Accept", "*/*"}, {name, authorization}}, rest);
        const market::ServiceReply reply = service.handle(request);
        (void)reply.body.toJson(QJsonDocument::Compact);
    }
    return 0;
}
