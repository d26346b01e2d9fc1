// Prosper's client against a local stand-in: signing in and renewing tokens, pacing, throttling, the
// order sent once, and failure texts that never carry a secret.
#include "FakeService.h"
#include "SharedData.h"
#include "prosper/ProsperClient.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <functional>

namespace {

// Credentials every client here signs in with; the password holds '@', a blank, '&' and '=' so
// that the form encoding of each is checked against kPasswordForm, and holdsSecret searches
// failure texts for all four fields.
const ProsperSecrets kSecrets{QStringLiteral("0123456789abcdef0123456789abcdef"),
                              QStringLiteral("fedcba9876543210fedcba9876543210"),
                              QStringLiteral("investor@example.com"), QStringLiteral("p@ss w0rd&=Zq")};
// The exact body of a password grant, field order included: '@' goes out as %40, the blank as %20,
// '&' as %26 and '=' as %3D, so a field cannot break the form apart.
const QByteArray kPasswordForm = "grant_type=password&client_id=0123456789abcdef0123456789abcdef"
                                 "&client_secret=fedcba9876543210fedcba9876543210"
                                 "&username=investor%40example.com&password=p%40ss%20w0rd%26%3DZq";
// requestsTo matches these by prefix, so a request carrying a query string still counts as one to
// its path.
const QByteArray kTokenPath = "/v1/security/oauth/token";
const QByteArray kAccountPath = "/v1/accounts/prosper/";
const QByteArray kListingsPath = "/listingsvc/v2/listings/";
const QByteArray kOrdersPath = "/v1/orders/";
// Body served to account reads; signIn checks that 125.5 comes back through the client.
const QByteArray kAccount = "{\"available_cash_balance\":125.5}";
// The order every order test posts; each request recorded on kOrdersPath must carry this body byte
// for byte.
const QByteArray kOrder = "{\"bid_requests\":[{\"listing_id\":10846973,\"bid_amount\":25}]}";
// A placed order's answer; order() takes order_status IN_PROGRESS as the sign that the client
// returned it.
const QByteArray kOrderAnswer =
    "{\"order_id\":\"6d5c6c4e\",\"order_status\":\"IN_PROGRESS\",\"bid_requests\":[{\"listing_id\":10846973,"
    "\"bid_amount\":25,\"bid_status\":\"PENDING\"}]}";
// A throttle refusal in the errors-list shape; it is also served with status 200, so the client
// must recognise throttling by the body as well as by 429.
const QByteArray kThrottleBody =
    "{\"timestamp\":\"2026-12-16T17:01:02.5Z\",\"errors\":[{\"code\":"
    "\"too_many_requests\",\"message\":\"The request limit has been exceeded\"}]}";
// Refusal whose message names the listing in brackets, from which the client takes the number that
// order() expects in Outcome::listing.
const QByteArray kUnbiddable = "{\"code\":\"ORD0019\",\"message\":\"Listing [10846973] is in status "
                               "[PENDING_COMPLETION] and cannot currently accept bids.\"}";
// FakeClock starts here, in UTC; stored() and every expected expiry count their seconds from this
// moment.
const QDateTime kStart(QDate(2026, 12, 16), QTime(17, 0), QTimeZone::utc());

// Builds a token answer by plain concatenation, so values go into the JSON unescaped; the
// line-break row passes a JSON escape that the parser turns into CR LF. The default 3599 matches
// the kStart.addSecs(3599) expiries checked below.
QByteArray tokenAnswer(const QByteArray &access, const QByteArray &refresh, int expiresIn = 3599)
{
    return "{\"access_token\":\"" + access + "\",\"token_type\":\"bearer\",\"refresh_token\":\"" + refresh +
           "\",\"expires_in\":" + QByteArray::number(expiresIn) + "}";
}

// An answer with headers of its own (Retry-After), the status and body as given.
CannedAnswer withRetryAfter(int status, const QByteArray &body, const QByteArray &retryAfter)
{
    // The last field is sent as the whole answer, so the status line, headers and Content-Length
    // are all written here; Content-Length counts the body's bytes and the reason phrase is
    // arbitrary.
    return {status, body, 0, false,
            "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nContent-Type: application/json\r\n" +
                "Retry-After: " + retryAfter + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body};
}

// Time the client judges token expiry by; tests move it by assigning at, without waiting, while
// pacing and back-off are real waits that the service records in atMs.
class FakeClock : public WallClock
{
public:
    QDateTime now() const override { return at; }
    QDateTime at = kStart;
};

// Keeps tokens in memory between clients built on the same store, which is how tokenLifeAcrossRuns
// models separate runs.
class MemoryStore : public ProsperTokenStore
{
public:
    std::optional<ProsperTokens> loadTokens() override { return tokens; }
    // With failure set the save throws before storing, so tokens keeps whatever it held and the
    // client sees an AppError carrying that text.
    void saveTokens(const ProsperTokens &saved) override
    {
        if (!failure.isEmpty())
            throw AppError(failure);
        tokens = saved;
    }
    // tokenRefusedMidRun checks that tokens is empty after a second refusal, which shows this was
    // called.
    void forgetTokens() override { tokens.reset(); }
    std::optional<ProsperTokens> tokens;
    QString failure;
};

// Both expiries are offsets in seconds from kStart; stored("OLD-ACCESS", 30, "OLD-REFRESH", 3600)
// leaves 30 s of access and an hour of refresh at the clock's start.
ProsperTokens stored(const QByteArray &access, qint64 accessLeftSecs, const QByteArray &refresh,
                     qint64 refreshLeftSecs)
{
    return {access, refresh, kStart.addSecs(accessLeftSecs), kStart.addSecs(refreshLeftSecs)};
}

// What a call ended with.
struct Outcome
{
    // Set only when the call returned normally; answer is meaningful only then.
    bool returned = false;
    QJsonObject answer;
    QString error; // the failure's text
    // True for both OrderFailure and ProsperOrderRefusal, so order() can tell order failures from
    // plain AppErrors.
    bool orderFailure = false;
    bool mayHaveExecuted = false;
    bool refusal = false; // a ProsperOrderRefusal
    QString code;
    // Listing number from a refusal's message; empty otherwise, and tests compare value_or(0).
    std::optional<qint64> listing;
};

// The client blocks; the stand-in answers from this thread's event loop meanwhile.
Outcome attempt(const std::function<QJsonObject()> &call)
{
    // Written by the worker thread and read here only after wait(), so no lock is needed.
    Outcome outcome;
    // The call runs on a worker thread because the client blocks while FakeService, living on this
    // thread, answers only while this thread's event loop runs.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            outcome.answer = call();
            outcome.returned = true;
        } catch (const ProsperOrderRefusal &refusal) {
            // Aggregate order follows Outcome's fields: returned, answer, error, orderFailure,
            // mayHaveExecuted, refusal, code, listing. The first matching handler wins, so a
            // refusal is caught here with all its details even if it would also match a later
            // handler.
            outcome = {false,
                       {},
                       refusal.text(),
                       true,
                       refusal.mayHaveExecuted(),
                       true,
                       refusal.code(),
                       refusal.unbiddableListing()};
        } catch (const OrderFailure &failure) {
            // An order failure without Prosper's code: only the text and whether the order may
            // stand are kept.
            outcome.error = failure.text();
            outcome.orderFailure = true;
            outcome.mayHaveExecuted = failure.mayHaveExecuted();
        } catch (const AppError &error) {
            // Any other failure keeps just its text; orderFailure stays false, which order()
            // asserts against.
            outcome.error = error.text();
        }
    }));
    QEventLoop loop;
    // Quits the loop as soon as the call returns or throws, so a test waits only as long as the
    // client takes.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    // Watchdog: after 30 s the loop quits even if the worker is still blocked.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // Overwrites any text, since the worker has not finished and has set nothing final yet.
    if (!worker->isFinished())
        outcome.error = QStringLiteral("the client hung");
    // Blocks until the worker really ends, as a QThread must not be destroyed while still running.
    worker->wait();
    return outcome;
}

// Whether the text carries any secret or token, whole or as a form carries it.
bool holdsSecret(const QString &text, const QList<QByteArray> &tokens = {})
{
    // The four credential fields plus the start of the password's encoded form, so a text echoing
    // the form body is caught too.
    QList<QByteArray> secrets{kSecrets.clientId.toUtf8(), kSecrets.clientSecret.toUtf8(),
                              kSecrets.username.toUtf8(), kSecrets.password.toUtf8(), "p%40ss"};
    // Tokens passed per test are searched as well; the match is a plain substring test, so a short
    // token such as A1 counts wherever those two characters appear.
    secrets << tokens;
    for (const QByteArray &secret : secrets)
        if (text.contains(QString::fromUtf8(secret)))
            return true;
    return false;
}

// Keeps the recorded order and compares by prefix, so
// "/v1/accounts/prosper/?filters=AVAILABLE_CASH" counts as an account read.
QList<RecordedRequest> requestsTo(const FakeService &service, const QByteArray &path)
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : service.requests)
        if (request.path.startsWith(path))
            found << request;
    return found;
}

QByteArray grantOf(const RecordedRequest &request)
{
    for (const QByteArray &field : request.body.split('&'))
        if (field.startsWith("grant_type="))
            return field.mid(11);
    return "<none>";
}

// n requests give n-1 gaps in milliseconds; times 0, 250 and 500 give 250 250, and fewer than two
// requests give an empty list.
QList<qint64> gaps(const QList<RecordedRequest> &requests)
{
    QList<qint64> found;
    for (qsizetype i = 1; i < requests.size(); ++i)
        found << requests.at(i).atMs - requests.at(i - 1).atMs;
    return found;
}

// Joins the gaps with blanks for a failure message, so a failed timing check shows every gap seen.
QString gapText(const QList<qint64> &values)
{
    QStringList parts;
    for (qint64 value : values)
        parts << QString::number(value);
    return parts.join(QLatin1Char(' '));
}

// Short waits, so that the throttle and time-out cases take a moment each.
ProsperLimits quickLimits()
{
    // Back-off starts at 100 ms, doubles and stops at 300, giving waits of 100, 200, 300; three
    // retries mean four sends at most; a Retry-After of 3600 s is held to 1000 ms; an answer not
    // begun within 1000 ms is a time-out.
    ProsperLimits limits;
    limits.answerTimeoutMs = 1000;
    limits.throttleRetries = 3;
    limits.firstBackoffMs = 100;
    limits.backoffCapMs = 300;
    limits.retryAfterCapMs = 1000;
    return limits;
}

} // namespace

// Each slot with a _data partner runs once per row that the partner adds, reading the row with
// QFETCH.
class TestProsperClient : public QObject
{
    Q_OBJECT

private slots:
    void signIn_data();
    void signIn();
    void tokenLifeAcrossRuns();
    void tokenRenewedAheadOfTheRun_data();
    void tokenRenewedAheadOfTheRun();
    void storeFailureKeepsTheRunGoing();
    void pathsStayAtProsper_data();
    void pathsStayAtProsper();
    void tokenRefusedMidRun_data();
    void tokenRefusedMidRun();
    void throttling_data();
    void throttling();
    void pacing_data();
    void pacing();
    void order_data();
    void order();
    void orderToNowhere();
    void errorShapes_data();
    void errorShapes();
    void unbiddableListing_data();
    void unbiddableListing();
    void capturedAnswers_data();
    void capturedAnswers();
};

void TestProsperClient::signIn_data()
{
    // Tokens in the store before the client's first call; empty means nothing is kept.
    QTest::addColumn<std::optional<ProsperTokens>>("before");
    QTest::addColumn<QList<CannedAnswer>>("tokenAnswers");
    QTest::addColumn<QByteArrayList>("grants"); // grant types sent, in turn
    QTest::addColumn<QByteArray>("bearer");     // the token the account read carries
    QTest::addColumn<QString>("error");         // start of the failure; empty: the read succeeds

    const std::optional<ProsperTokens> none;
    // 30 s of access left, which the client renews, with an hour of refresh left, so renewal goes
    // by the refresh token.
    const auto nearExpiry = std::optional(stored("OLD-ACCESS", 30, "OLD-REFRESH", 3600));
    const CannedAnswer fresh{200, tokenAnswer("NEW-ACCESS", "NEW-REFRESH")};
    const CannedAnswer badGrant{400,
                                "{\"error\":\"invalid_grant\",\"error_description\":\"Bad credentials\"}"};
    QTest::addRow("nothing stored: password grant")
        << none << QList<CannedAnswer>{fresh} << QByteArrayList{"password"} << QByteArray("NEW-ACCESS")
        << QString();
    // 661 s so that at the second read, 600 s later, 61 s remain: one more than the 60 s at which
    // the next row renews, so the kept token serves both reads.
    QTest::addRow("stored token with time left: used")
        << std::optional(stored("OLD-ACCESS", 661, "OLD-REFRESH", 3600)) << QList<CannedAnswer>{fresh}
        << QByteArrayList{} << QByteArray("OLD-ACCESS") << QString();
    QTest::addRow("a minute left: refreshed")
        << std::optional(stored("OLD-ACCESS", 60, "OLD-REFRESH", 3600)) << QList<CannedAnswer>{fresh}
        << QByteArrayList{"refresh_token"} << QByteArray("NEW-ACCESS") << QString();
    QTest::addRow("near expiry: refreshed")
        << nearExpiry << QList<CannedAnswer>{fresh} << QByteArrayList{"refresh_token"}
        << QByteArray("NEW-ACCESS") << QString();
    // The refresh token has only 20 s left, so the client skips the refresh grant and signs in
    // with the password.
    QTest::addRow("near expiry, refresh token spent: password grant")
        << std::optional(stored("OLD-ACCESS", 30, "OLD-REFRESH", 20)) << QList<CannedAnswer>{fresh}
        << QByteArrayList{"password"} << QByteArray("NEW-ACCESS") << QString();
    // Answers are served in turn: the refresh grant meets badGrant, then the one password grant
    // gets fresh.
    QTest::addRow("refused refresh: one password grant")
        << nearExpiry << QList<CannedAnswer>{badGrant, fresh} << QByteArrayList{"refresh_token", "password"}
        << QByteArray("NEW-ACCESS") << QString();
    // The one answer meets both grants, so both are refused and no account read goes out.
    QTest::addRow("refresh and password grant refused: clear error")
        << nearExpiry << QList<CannedAnswer>{badGrant} << QByteArrayList{"refresh_token", "password"}
        << QByteArray()
        << QStringLiteral("Prosper refused the sign-in (Bad Request): invalid_grant Bad credentials");
    // Login and password are echoed raw and form-encoded; each form comes out as [hidden].
    QTest::addRow("refusal that echoes the login and password")
        << none
        << QList<
               CannedAnswer>{{401,
                              "{\"error\":\"unauthorized\",\"error_description\":\"No user "
                              "investor@example.com with password p@ss w0rd&=Zq (p%40ss%20w0rd%26%3DZq)\"}"}}
        << QByteArrayList{"password"} << QByteArray()
        << QStringLiteral("Prosper refused the sign-in (Unauthorized): unauthorized No user [hidden] with "
                          "password [hidden] ([hidden])");
    // Cutting a long message must not leave the start of a secret behind.
    const QByteArray padding(280, 'x');
    // The text is cut after masking: "unauthorized " is 13 characters, the padding 280, " [hidde"
    // 7, making 300 before "...", so only part of the marker is lost and none of the password.
    QTest::addRow("password at the cut of a long message")
        << none
        << QList<CannedAnswer>{{401, "{\"error\":\"unauthorized\",\"error_description\":\"" + padding +
                                         " p@ss w0rd&=Zq\"}"}}
        << QByteArrayList{"password"} << QByteArray()
        << QStringLiteral("Prosper refused the sign-in (Unauthorized): unauthorized ") +
               QString::fromLatin1(padding) + QStringLiteral(" [hidde...");
    QTest::addRow("sign-in answer without a token")
        << none << QList<CannedAnswer>{{200, "{\"token_type\":\"bearer\",\"expires_in\":3599}"}}
        << QByteArrayList{"password"} << QByteArray()
        << QStringLiteral("Prosper's sign-in answer could not be read: it holds no usable access token");
    // The JSON escapes become CR LF inside the token, which would split the Authorization header
    // line; the client treats such a token as no usable access token.
    QTest::addRow("token with a line break")
        << none << QList<CannedAnswer>{{200, tokenAnswer("AB\\r\\nX-Evil: 1", "R")}}
        << QByteArrayList{"password"} << QByteArray()
        << QStringLiteral("Prosper's sign-in answer could not be read: it holds no usable access token");
    // Only the start is compared, since the parser's own wording follows the colon.
    QTest::addRow("sign-in answer that is not JSON")
        << none << QList<CannedAnswer>{{200, "<html>ok</html>"}} << QByteArrayList{"password"} << QByteArray()
        << QStringLiteral("Prosper's sign-in answer could not be read: ");
    // The HTML body yields no Prosper errors, so the text ends with the status reason alone.
    QTest::addRow("sign-in behind a failing gateway")
        << none << QList<CannedAnswer>{{502, "<html>Bad gateway</html>"}} << QByteArrayList{"password"}
        << QByteArray() << QStringLiteral("Prosper refused the sign-in (Bad Gateway)");
}

void TestProsperClient::signIn()
{
    QFETCH(std::optional<ProsperTokens>, before);
    QFETCH(QList<CannedAnswer>, tokenAnswers);
    QFETCH(QByteArrayList, grants);
    QFETCH(QByteArray, bearer);
    QFETCH(QString, error);

    // FakeService, store and clock are fresh per row, so requests and saved tokens come from this
    // row only.
    FakeService service;
    service.on(kTokenPath, tokenAnswers);
    service.on(kAccountPath, kAccount);
    MemoryStore store;
    store.tokens = before;
    FakeClock clock;
    // 50 requests a second means 20 ms between requests, so pacing barely slows these tests.
    ProsperClient client(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());

    const Outcome first = attempt([&] { return client.get(QString::fromLatin1(kAccountPath)); });
    // Checked on success as well, where the error is empty; all four token values count as secrets
    // besides the credentials.
    QVERIFY2(!holdsSecret(first.error, {"OLD-ACCESS", "OLD-REFRESH", "NEW-ACCESS", "NEW-REFRESH"}),
             qPrintable(first.error));
    if (!error.isEmpty()) {
        // startsWith because some expected texts give only the start, as the not-JSON row does.
        QVERIFY2(!first.returned && first.error.startsWith(error), qPrintable(first.error));
        QVERIFY(!first.error.contains(QLatin1Char('\n')));
        // A failed sign-in must stop the call before the account is read.
        QVERIFY(requestsTo(service, kAccountPath).isEmpty());
    } else {
        QVERIFY2(first.returned, qPrintable(first.error));
        QCOMPARE(first.answer.value(QLatin1String("available_cash_balance")).toDouble(), 125.5);
        // A later call within the hour uses the same token.
        clock.at = kStart.addSecs(600);
        const Outcome second = attempt([&] { return client.get(QString::fromLatin1(kAccountPath)); });
        QVERIFY2(second.returned, qPrintable(second.error));
        const QList<RecordedRequest> reads = requestsTo(service, kAccountPath);
        QCOMPARE(reads.size(), 2);
        for (const RecordedRequest &read : reads) {
            QCOMPARE(read.method, QByteArray("GET"));
            QVERIFY(read.body.isEmpty());
            // Lower-case "bearer " followed by the token expected in this row.
            QCOMPARE(read.authorization, "bearer " + bearer);
            QVERIFY2(read.head.contains("\r\nAccept: application/json"), read.head);
        }
        QVERIFY(store.tokens.has_value());
        QCOMPARE(store.tokens->accessToken, bearer);
    }

    // Every token request is a form POST without an Authorization header, whichever grant it
    // carries.
    const QList<RecordedRequest> signIns = requestsTo(service, kTokenPath);
    QByteArrayList sent;
    for (const RecordedRequest &request : signIns) {
        sent << grantOf(request);
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.authorization.isEmpty());
        QVERIFY2(request.head.contains("\r\nContent-Type: application/x-www-form-urlencoded"), request.head);
        QVERIFY2(request.head.contains("\r\nAccept: application/json"), request.head);
        // A password grant carries the full credential form; any other grant must be a refresh
        // form carrying OLD-REFRESH and no login or password.
        if (grantOf(request) == "password")
            QCOMPARE(request.body, kPasswordForm);
        else
            QCOMPARE(request.body,
                     QByteArray("grant_type=refresh_token&client_id=0123456789abcdef0123456789abcdef"
                                "&client_secret=fedcba9876543210fedcba9876543210"
                                "&refresh_token=OLD-REFRESH"));
    }
    // Grants in the order sent; an empty list means the kept token served and no token request
    // went out.
    QCOMPARE(sent, grants);
    // Checked only when a grant was made and succeeded.
    if (error.isEmpty() && !grants.isEmpty()) {
        // The new token's life counts from the moment it was asked for.
        QCOMPARE(store.tokens->accessExpires, kStart.addSecs(3599));
        QCOMPARE(store.tokens->refreshToken, QByteArray("NEW-REFRESH"));
        // The answer gives no life for the refresh token, yet ten hours are expected from kStart,
        // for refresh grants as well as password grants.
        QCOMPARE(store.tokens->refreshExpires, kStart.addSecs(10 * 3600));
    }
}

// One run signs in and renews before the hour is out; the next run takes the renewed token from the store,
// and a run after the refresh token's ten hours signs in afresh.
void TestProsperClient::tokenLifeAcrossRuns()
{
    // Token answers are served in turn to the password grant, the refresh grant and the final
    // password grant.
    FakeService service;
    // The second answer carries no refresh_token, which tests that the old refresh token is kept.
    service.on(kTokenPath, {{200, tokenAnswer("A1", "R1")},
                            {200, "{\"access_token\":\"A2\",\"token_type\":\"bearer\",\"expires_in\":3599}"},
                            {200, tokenAnswer("A3", "R3")}});
    service.on(kAccountPath, kAccount);
    MemoryStore store;
    FakeClock clock;
    QList<QByteArray> bearers;
    // Moves the clock, reads the account, and records the token the read carried; false if the
    // read failed.
    const auto read = [&](ProsperClient &client, qint64 atSecs) {
        clock.at = kStart.addSecs(atSecs);
        const Outcome outcome = attempt([&] { return client.get(QString::fromLatin1(kAccountPath)); });
        if (!outcome.returned)
            return false;
        bearers << requestsTo(service, kAccountPath).last().authorization;
        return true;
    };
    {
        // Each block is a separate client on the same store, like one run of the program.
        ProsperClient run(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());
        QVERIFY(read(run, 0));
        // 599 s of A1 left, well above 60: reused without a token request.
        QVERIFY(read(run, 3000));
        QVERIFY(read(run, 3540)); // 59 seconds left: renewed
    }
    // R1 survives the refresh, and its ten hours still count from the password grant at kStart,
    // not from the refresh at 3540 s.
    QCOMPARE(store.tokens->refreshToken, QByteArray("R1")); // a refresh answer without one keeps the old
    QCOMPARE(store.tokens->refreshExpires, kStart.addSecs(10 * 3600));
    {
        ProsperClient run(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());
        // A2 was granted at 3540 s and lasts 3599 s, to 7139 s; at 4000 s the new run takes it
        // from the store without a request.
        QVERIFY(read(run, 4000));
    }
    {
        ProsperClient run(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());
        // At 36000 s the refresh token's ten hours are over and A2 has long expired, so only a
        // password grant remains.
        QVERIFY(read(run, 10 * 3600));
    }
    QByteArrayList grants;
    for (const RecordedRequest &request : requestsTo(service, kTokenPath))
        grants << grantOf(request);
    QCOMPARE(grants, (QByteArrayList{"password", "refresh_token", "password"}));
    // Five reads: A1 at 0 and 3000, A2 at 3540 and 4000, A3 at 36000.
    QCOMPARE(bearers, (QList<QByteArray>{"bearer A1", "bearer A1", "bearer A2", "bearer A2", "bearer A3"}));
}

// A buyer that may run for six minutes renews a kept token with less left before its first request, so
// that no renewal falls between a release's search and its order; a token it was granted itself is not
// renewed again for that.
void TestProsperClient::tokenRenewedAheadOfTheRun_data()
{
    // Seconds of access left on the kept token at kStart; 0 leaves the store empty.
    QTest::addColumn<qint64>("leftSecs"); // of the kept access token
    QTest::addColumn<QByteArrayList>("grants");
    QTest::addColumn<QList<QByteArray>>("bearers"); // at the start, then five minutes on

    // 400 s covers the 360 s run; at 300 s the kept token has 100 s left, above the 60 s that
    // would renew it.
    QTest::addRow("enough left for the run: used")
        << qint64(400) << QByteArrayList{} << QList<QByteArray>{"bearer KEPT", "bearer KEPT"};
    // 300 s is less than 360, so it is refreshed first; A1 then has 90 s at 300 s, above 60, and
    // is not renewed for the run since it was granted to this run.
    QTest::addRow("less than the run: renewed before the first request")
        << qint64(300) << QByteArrayList{"refresh_token"} << QList<QByteArray>{"bearer A1", "bearer A1"};
    QTest::addRow("nothing kept: signed in, then used through the run")
        << qint64(0) << QByteArrayList{"password"} << QList<QByteArray>{"bearer A1", "bearer A1"};
}

void TestProsperClient::tokenRenewedAheadOfTheRun()
{
    QFETCH(qint64, leftSecs);
    QFETCH(QByteArrayList, grants);
    QFETCH(QList<QByteArray>, bearers);

    FakeService service;
    // A token that lives six minutes and a half: renewed ahead, it would be renewed at every request.
    service.on(kTokenPath,
               QList<CannedAnswer>{{200, "{\"access_token\":\"A1\",\"refresh_token\":\"R1\",\"token_type\":"
                                         "\"bearer\",\"expires_in\":390}"}});
    service.on(kAccountPath, kAccount);
    MemoryStore store;
    // Nothing is stored for the nothing-kept row.
    if (leftSecs > 0)
        store.tokens = stored("KEPT", leftSecs, "OLD-REFRESH", 3600);
    FakeClock clock;
    ProsperClient client(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());
    // Set before the first call, which is when the kept token is judged against the run.
    client.renewTokenAhead(360);
    QList<QByteArray> sent;
    // Two reads, at the run's start and five minutes on.
    for (qint64 at : {0, 300}) {
        clock.at = kStart.addSecs(at);
        const Outcome outcome = attempt([&] { return client.get(QString::fromLatin1(kAccountPath)); });
        QVERIFY2(outcome.returned, qPrintable(outcome.error));
        sent << requestsTo(service, kAccountPath).last().authorization;
    }
    QByteArrayList sentGrants;
    for (const RecordedRequest &request : requestsTo(service, kTokenPath))
        sentGrants << grantOf(request);
    QCOMPARE(sentGrants, grants);
    QCOMPARE(sent, bearers);
}

// Tokens that cannot be kept cost the next run a sign-in, not this run its work.
void TestProsperClient::storeFailureKeepsTheRunGoing()
{
    FakeService service;
    service.on(kTokenPath, tokenAnswer("A1", "R1"));
    service.on(kAccountPath, kAccount);
    MemoryStore store;
    // The failure text names the login, so tokenStoreFailure must mask it.
    store.failure =
        QStringLiteral("Cannot write the tokens of investor@example.com: No space left on device");
    FakeClock clock;
    ProsperClient client(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());
    const Outcome read = attempt([&] { return client.get(QString::fromLatin1(kAccountPath)); });
    // A failed save must not fail the read that signed in.
    QVERIFY2(read.returned, qPrintable(read.error));
    // The store's text is reported with the login replaced by [hidden].
    QCOMPARE(client.tokenStoreFailure(),
             QStringLiteral("Cannot write the tokens of [hidden]: No space left on device"));
}

void TestProsperClient::pathsStayAtProsper_data()
{
    QTest::addColumn<QString>("path");
    // Empty: refused before anything is sent; otherwise the exact path and query the service must
    // see.
    QTest::addColumn<QByteArray>("reached"); // empty: refused before anything is sent
    QTest::addRow("account") << "/v1/accounts/prosper/?filters=AVAILABLE_CASH"
                             << QByteArray("/v1/accounts/prosper/?filters=AVAILABLE_CASH");
    // A leading "//" would make the rest a host, so the path is refused.
    QTest::addRow("another host") << "//elsewhere.example/v1/accounts/prosper/" << QByteArray();
    QTest::addRow("full address") << "https://elsewhere.example/v1/accounts/prosper/" << QByteArray();
    QTest::addRow("outside the API") << "/admin/" << QByteArray();
    // '@' inside the path stays part of the path and the request goes to the configured host.
    QTest::addRow("user part smuggled in the path")
        << "/v1/@elsewhere.example/" << QByteArray("/v1/@elsewhere.example/");
}

// The token goes to the configured host only, whatever path a caller builds.
void TestProsperClient::pathsStayAtProsper()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, reached);
    FakeService service;
    service.on(kTokenPath, tokenAnswer("A1", "R1"));
    // Registered for /v1/, so the account read and the '@' path both get the account body.
    service.on("/v1/", kAccount);
    MemoryStore store;
    FakeClock clock;
    ProsperClient client(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());
    const Outcome read = attempt([&] { return client.get(path); });
    if (reached.isEmpty()) {
        QVERIFY2(read.error.startsWith(QStringLiteral("Not an address at Prosper: ")),
                 qPrintable(read.error));
        QVERIFY(service.takeAllSent());
        // Not even a sign-in went out, so the path is checked before any token is fetched.
        QVERIFY(service.requests.isEmpty());
    } else {
        QVERIFY2(read.returned, qPrintable(read.error));
        // The path and query reach the service unchanged.
        QCOMPARE(service.requests.last().path, reached);
    }
}

void TestProsperClient::tokenRefusedMidRun_data()
{
    // Served in turn to the account reads.
    QTest::addColumn<QList<CannedAnswer>>("answers"); // to the account read
    QTest::addColumn<QByteArrayList>("bearers");      // the reads' tokens, in turn
    QTest::addColumn<QString>("error");               // empty: the read succeeds

    // OAuth shape with 401: error and error_description name an invalid token.
    const CannedAnswer oauth{
        401, "{\"error\":\"invalid_token\",\"error_description\":\"Invalid access token: A1\"}"};
    // Errors-list shape with 400: an expired_token code inside errors.
    const CannedAnswer listed{
        400, "{\"timestamp\":\"2026-12-16T17:00:00Z\",\"errors\":[{\"code\":\"expired_token\","
             "\"message\":\"Access token expired: A1\"}]}"};
    // Plain code and message with 400; invalid_token by code leads to renewal whatever the status.
    const CannedAnswer plain{400, "{\"code\":\"invalid_token\",\"message\":\"The token A2 is not valid\"}"};
    const CannedAnswer ok{200, kAccount};
    QTest::addRow("OAuth shape, then served")
        << QList<CannedAnswer>{oauth, ok} << QByteArrayList{"bearer A1", "bearer A2"} << QString();
    QTest::addRow("errors list, then served")
        << QList<CannedAnswer>{listed, ok} << QByteArrayList{"bearer A1", "bearer A2"} << QString();
    // The read after renewal is refused again, and the error reports that the new token was
    // refused too.
    QTest::addRow("refused again after renewal: error")
        << QList<CannedAnswer>{listed, plain} << QByteArrayList{"bearer A1", "bearer A2"}
        << QStringLiteral("Prosper refused a new access token too (Bad Request): invalid_token The token "
                          "[hidden] is not valid");
    // The single answer is served to both reads: one renewal, one retry, then the error.
    QTest::addRow("refused every time: one renewal only")
        << QList<CannedAnswer>{oauth} << QByteArrayList{"bearer A1", "bearer A2"}
        << QStringLiteral(
               "Prosper refused a new access token too (Unauthorized): invalid_token Invalid access "
               "token: [hidden]");
    // A refusal whose code is not about the token: no renewal, one read only.
    QTest::addRow("another refusal: no renewal")
        << QList<CannedAnswer>{{400, "{\"code\":\"BAD0001\",\"message\":\"limit must be at most 500\"}"}}
        << QByteArrayList{"bearer A1"}
        << QStringLiteral("Prosper refused the request (Bad Request): BAD0001 limit must be at most 500");
    // 403 without a body is reported as refused access and not renewed.
    QTest::addRow("forbidden without a body") << QList<CannedAnswer>{{403, ""}} << QByteArrayList{"bearer A1"}
                                              << QStringLiteral("Prosper refused the access (Forbidden)");
}

void TestProsperClient::tokenRefusedMidRun()
{
    QFETCH(QList<CannedAnswer>, answers);
    QFETCH(QByteArrayList, bearers);
    QFETCH(QString, error);

    FakeService service;
    // A1 comes from the first sign-in, A2 from the renewal.
    service.on(kTokenPath, {{200, tokenAnswer("A1", "R1")}, {200, tokenAnswer("A2", "R2")}});
    service.on(kAccountPath, answers);
    MemoryStore store;
    FakeClock clock;
    ProsperClient client(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());

    const Outcome outcome = attempt([&] { return client.get(QString::fromLatin1(kAccountPath)); });
    QByteArrayList sent;
    for (const RecordedRequest &request : requestsTo(service, kAccountPath))
        sent << request.authorization;
    QCOMPARE(sent, bearers);
    QVERIFY2(!holdsSecret(outcome.error, {"A1", "A2", "R1", "R2"}), qPrintable(outcome.error));
    if (error.isEmpty()) {
        QVERIFY2(outcome.returned, qPrintable(outcome.error));
        // The renewal went by the refresh token, and the new token is kept.
        QCOMPARE(grantOf(requestsTo(service, kTokenPath).last()), QByteArray("refresh_token"));
        QCOMPARE(store.tokens->accessToken, QByteArray("A2"));
    } else {
        QCOMPARE(outcome.error, error);
        // Tokens Prosper refused twice are not offered again by the next run.
        if (bearers.size() > 1)
            QVERIFY(!store.tokens.has_value());
    }
}

void TestProsperClient::throttling_data()
{
    QTest::addColumn<QList<CannedAnswer>>("answers"); // to the listing search
    // Least time between successive searches; its length is one less than the searches expected.
    QTest::addColumn<QList<int>>("leastGapsMs");      // between the searches, in turn
    QTest::addColumn<QString>("error");

    const CannedAnswer listings{200, "{\"result\":[],\"result_count\":0,\"total_count\":0}"};
    const CannedAnswer bare429{429, ""};
    // Retry-After of one second means at least 1000 ms before the second search.
    QTest::addRow("Too Many Requests with Retry-After one second")
        << QList<CannedAnswer>{withRetryAfter(429, kThrottleBody, "1"), listings} << QList<int>{1000}
        << QString();
    // Throttling is read from the body even under 200; waits double from 100 to 200, then 400 is
    // held to 300.
    QTest::addRow("throttle body in an OK answer: backing off, doubling, capped")
        << QList<CannedAnswer>{{200, kThrottleBody}, {200, kThrottleBody}, {200, kThrottleBody}, listings}
        << QList<int>{100, 200, 300} << QString();
    // Retry-After of 3600 s is held to retryAfterCapMs, so the wait is 1000 ms.
    QTest::addRow("Retry-After an hour: capped")
        << QList<CannedAnswer>{withRetryAfter(200, kThrottleBody, "3600"), listings} << QList<int>{1000}
        << QString();
    // A date is not taken as seconds; the client falls back to the first back-off of 100 ms.
    QTest::addRow("Retry-After as a date: backing off")
        << QList<CannedAnswer>{withRetryAfter(429, "", "Wed, 16 Dec 2026 17:00:00 GMT"), listings}
        << QList<int>{100} << QString();
    // Three retries make four searches with gaps 100, 200, 300, then the error.
    QTest::addRow("throttled every time: error after three retries")
        << QList<CannedAnswer>{{429, kThrottleBody}} << QList<int>{100, 200, 300}
        << QStringLiteral("Prosper kept throttling the requests (Too Many Requests): too_many_requests The "
                          "request limit has been exceeded");
    QTest::addRow("bare Too Many Requests every time")
        << QList<CannedAnswer>{bare429} << QList<int>{100, 200, 300}
        << QStringLiteral("Prosper kept throttling the requests (Too Many Requests)");
}

// Each row times real waits between searches as recorded by the service.
void TestProsperClient::throttling()
{
    QFETCH(QList<CannedAnswer>, answers);
    QFETCH(QList<int>, leastGapsMs);
    QFETCH(QString, error);

    FakeService service;
    service.on(kTokenPath, tokenAnswer("A1", "R1"));
    service.on(kListingsPath, answers);
    MemoryStore store;
    FakeClock clock;
    ProsperClient client(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());

    const Outcome outcome = attempt(
        [&] { return client.get(QStringLiteral("/listingsvc/v2/listings/?biddable=true&invested=false")); });
    // A text is compared whole, unlike signIn's prefix check.
    if (error.isEmpty())
        QVERIFY2(outcome.returned, qPrintable(outcome.error));
    else
        QCOMPARE(outcome.error, error);
    const QList<qint64> seen = gaps(requestsTo(service, kListingsPath));
    // The number of gaps pins the number of searches, so no retry is missing and none is extra.
    QCOMPARE(seen.size(), leastGapsMs.size());
    for (qsizetype i = 0; i < seen.size(); ++i)
        QVERIFY2(seen.at(i) >= leastGapsMs.at(i) && seen.at(i) < leastGapsMs.at(i) + 700,
                 qPrintable(gapText(seen)));
}

void TestProsperClient::pacing_data()
{
    QTest::addColumn<double>("perSecond");
    QTest::addColumn<int>("spacingMs");
    // Spacing is 1000 ms divided by the rate: 250 ms by default, 100 ms at ten a second.
    QTest::addRow("default pace") << kProsperRequestsPerSecond << 250;
    QTest::addRow("ten a second") << 10.0 << 100;
    // 1000 / 1.5 is 666.7, rounded to 667; the check allows one millisecond less.
    QTest::addRow("one every two thirds of a second") << 1.5 << 667;
}

// Every request keeps the pace from the answer before it: the sign-in, the reads and the order alike.
void TestProsperClient::pacing()
{
    QFETCH(double, perSecond);
    QFETCH(int, spacingMs);

    FakeService service;
    service.on(kTokenPath, tokenAnswer("A1", "R1"));
    service.on(kListingsPath, "{\"result\":[]}");
    service.on(kOrdersPath, kOrderAnswer);
    MemoryStore store;
    FakeClock clock;
    ProsperClient client(QUrl(service.base()), kSecrets, store, clock, perSecond, quickLimits());

    // Four requests in one call: sign-in, two searches and the order, so pacing covers the token
    // path and the order too.
    const Outcome outcome = attempt([&] {
        client.get(QStringLiteral("/listingsvc/v2/listings/?sort_by=listing_start_date desc"));
        client.get(QStringLiteral("/listingsvc/v2/listings/?offset=25"));
        return client.postOrder(kOrder);
    });
    QVERIFY2(outcome.returned, qPrintable(outcome.error));
    QCOMPARE(service.requests.size(), 4);
    // Prosper documents its sort order with a blank; it goes out encoded.
    QCOMPARE(service.requests.at(1).path,
             QByteArray("/listingsvc/v2/listings/?sort_by=listing_start_date%20desc"));
    const QList<qint64> seen = gaps(service.requests);
    // Every gap must lie between spacing-1 and spacing+699 ms, so the pace holds across the
    // request kinds.
    for (qint64 gap : seen)
        QVERIFY2(gap >= spacingMs - 1 && gap < spacingMs + 700, qPrintable(gapText(seen)));
}

void TestProsperClient::order_data()
{
    QTest::addColumn<QList<CannedAnswer>>("answers");
    // How many times the order reaches Prosper; never more than one unless a refusal proved
    // nothing was executed.
    QTest::addColumn<int>("sends");
    // placed, refused (ProsperOrderRefusal) or failed (another OrderFailure).
    QTest::addColumn<QString>("outcome"); // placed, refused (Prosper's own code) or failed
    QTest::addColumn<bool>("mayHaveExecuted");
    QTest::addColumn<QString>("text"); // start of the failure
    QTest::addColumn<qint64>("listing");

    // Prefix of every text where the order may stand, telling that it was not sent again.
    const QString notRepeated = kOrderNotRepeated;
    QTest::addRow("placed") << QList<CannedAnswer>{{200, kOrderAnswer}} << 1 << "placed" << false << QString()
                            << qint64(0);
    // Held back 3000 ms against an answer time-out of 1000 ms: not retried, since it may have been
    // executed.
    QTest::addRow("time-out: sent once, may stand")
        << QList<CannedAnswer>{{200, kOrderAnswer, 3000}} << 1 << "failed" << true
        << notRepeated + "Prosper did not answer within one second" << qint64(0);
    // The second answer is never used: one send only, even though the connection closed.
    QTest::addRow("closed without an answer: sent once, may stand")
        << QList<CannedAnswer>{{.closeWithoutAnswer = true}, {200, kOrderAnswer}} << 1 << "failed" << true
        << notRepeated + "Prosper closed the connection without an answer" << qint64(0);
    // Content-Length promises 400 bytes but the body is shorter, so the answer ends early.
    QTest::addRow("answer cut short: may stand")
        << QList<CannedAnswer>{{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n{\"order_id\":"}} << 1
        << "failed" << true << notRepeated + "Prosper's answer could not be read: it ended early"
        << qint64(0);
    // A 500 does not prove the order failed, so it may stand.
    QTest::addRow("application error: may stand")
        << QList<CannedAnswer>{{500, "{\"code\":\"SYS0001\",\"message\":\"Application Error\"}"}} << 1
        << "failed" << true
        << notRepeated +
               "Prosper did not confirm the order (Internal Server Error): SYS0001 Application Error"
        << qint64(0);
    QTest::addRow("placed answer unreadable: may stand")
        << QList<CannedAnswer>{{200, "<html>done</html>"}} << 1 << "failed" << true
        << notRepeated + "Prosper's answer to the order could not be read" << qint64(0);
    // Even a bare 404 is unconfirmed rather than refused, so the order may stand.
    QTest::addRow("bare Not Found: may stand")
        << QList<CannedAnswer>{{404, "<html>no</html>"}} << 1 << "failed" << true
        << notRepeated + "Prosper did not confirm the order (Not Found)" << qint64(0);
    // A coded refusal proves nothing was executed, and the listing number is taken from the
    // message.
    QTest::addRow("listing not biddable: refused with its number")
        << QList<CannedAnswer>{{400, kUnbiddable}} << 1 << "refused" << false
        << "Prosper refused the order (Bad Request): ORD0019 Listing [10846973] is in status "
           "[PENDING_COMPLETION] and cannot currently accept bids."
        << qint64(10846973);
    QTest::addRow("other refusal with a code")
        << QList<CannedAnswer>{{409, "{\"code\":\"ORD0004\",\"message\":\"Duplicate listing in the order\"}"}}
        << 1 << "refused" << false
        << "Prosper refused the order (Conflict): ORD0004 Duplicate listing in the order" << qint64(0);
    // A 400 without a code is not executed yet is not a ProsperOrderRefusal, so refusal stays
    // false.
    QTest::addRow("bare Bad Request: not executed")
        << QList<CannedAnswer>{{400, ""}} << 1 << "failed" << false
        << "Prosper refused the order (Bad Request)" << qint64(0);
    // Refused before anything was executed: renewed and sent once more, never a third time.
    QTest::addRow("token refused: renewed, sent once more")
        << QList<CannedAnswer>{{401, "{\"error\":\"invalid_token\",\"error_description\":\"Invalid access "
                                     "token: A1\"}"},
                               {200, kOrderAnswer}}
        << 2 << "placed" << false << QString() << qint64(0);
    // The token answer is A1 for every grant, so the resent order carries bearer A1 again and is
    // refused again.
    QTest::addRow("token refused twice: not placed")
        << QList<CannedAnswer>{{401, "{\"error\":\"invalid_token\",\"error_description\":\"Invalid access "
                                     "token: A1\"}"}}
        << 2 << "failed" << false
        << "Prosper refused the access token; the order was not placed (Unauthorized): invalid_token Invalid "
           "access token: [hidden]"
        << qint64(0);
    // Retry-After 0, then a throttle body under 200, then placed: three sends.
    QTest::addRow("throttled, then placed") << QList<CannedAnswer>{withRetryAfter(429, kThrottleBody, "0"),
                                                                   {200, kThrottleBody},
                                                                   {200, kOrderAnswer}}
                                            << 3 << "placed" << false << QString() << qint64(0);
    // One send and three retries make four, all refused by throttling, so nothing executed.
    QTest::addRow("throttled every time: not placed")
        << QList<CannedAnswer>{{429, kThrottleBody}} << 4 << "failed" << false
        << "Prosper kept throttling the order; it was not placed (Too Many Requests): too_many_requests"
        << qint64(0);
}

void TestProsperClient::order()
{
    QFETCH(QList<CannedAnswer>, answers);
    QFETCH(int, sends);
    QFETCH(QString, outcome);
    QFETCH(bool, mayHaveExecuted);
    QFETCH(QString, text);
    QFETCH(qint64, listing);

    FakeService service;
    // The single token answer is served to every grant, so every order carries bearer A1, as the
    // loop below asserts.
    service.on(kTokenPath, tokenAnswer("A1", "R1"));
    service.on(kOrdersPath, answers);
    MemoryStore store;
    FakeClock clock;
    ProsperClient client(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());

    const Outcome result = attempt([&] { return client.postOrder(kOrder); });
    // Whatever the client makes of it, nothing more reaches Prosper afterwards.
    QVERIFY(service.takeAllSent());
    const QList<RecordedRequest> orders = requestsTo(service, kOrdersPath);
    // Counts sends, which shows whether the client repeated the order.
    QCOMPARE(orders.size(), sends);
    for (const RecordedRequest &sent : orders) {
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.body, kOrder);
        QCOMPARE(sent.authorization, QByteArray("bearer A1"));
        QVERIFY2(sent.head.contains("\r\nContent-Type: application/json"), sent.head);
    }
    // Checked for every outcome, the placed one included, where the text is empty.
    QVERIFY2(!holdsSecret(result.error, {"A1", "R1"}), qPrintable(result.error));
    if (outcome == QLatin1String("placed")) {
        QVERIFY2(result.returned, qPrintable(result.error));
        QCOMPARE(result.answer.value(QLatin1String("order_status")).toString(),
                 QStringLiteral("IN_PROGRESS"));
        // A placed order has no failure fields to check.
        return;
    }
    QVERIFY2(result.orderFailure, qPrintable(result.error));
    QVERIFY2(result.error.startsWith(text), qPrintable(result.error));
    // Failure texts stay on one line.
    QVERIFY(!result.error.contains(QLatin1Char('\n')));
    QCOMPARE(result.mayHaveExecuted, mayHaveExecuted);
    QCOMPARE(result.refusal, outcome == QLatin1String("refused"));
    // 0 stands for no listing, matching value_or(0).
    QCOMPARE(result.listing.value_or(0), listing);
}

// An order that cannot leave at all was not executed.
void TestProsperClient::orderToNowhere()
{
    // The service listens only while it lives, so its port is free once the block ends and the
    // connection should be refused.
    quint16 port = 0;
    {
        FakeService gone;
        port = gone.port();
    }
    MemoryStore store;
    // Tokens with time left mean no sign-in is tried, so the failure is the order's own.
    store.tokens = stored("A1", 3000, "R1", 30000);
    FakeClock clock;
    ProsperClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), kSecrets, store, clock, 50,
                         quickLimits());
    const Outcome result = attempt([&] { return client.postOrder(kOrder); });
    QVERIFY(result.orderFailure);
    QVERIFY2(result.error.startsWith(
                 QStringLiteral("The order could not be sent to Prosper at http://127.0.0.1:")),
             qPrintable(result.error));
    // The order never left, so it cannot have been executed.
    QVERIFY(!result.mayHaveExecuted);
}

void TestProsperClient::errorShapes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<ProsperError>>("errors");
    QTest::addColumn<QString>("text");

    // The plain code-and-message shape gives one error.
    QTest::addRow("code and message")
        << QByteArray("{\"code\":\"SYS0001\",\"message\":\"Application Error\"}")
        << QList<ProsperError>{{"SYS0001", "Application Error"}}
        << QStringLiteral("SYS0001 Application Error");
    QTest::addRow("errors list") << kThrottleBody
                                 << QList<ProsperError>{{"too_many_requests",
                                                         "The request limit has been exceeded"}}
                                 << QStringLiteral("too_many_requests The request limit has been exceeded");
    // A missing message reads as empty, and the text then gives the code alone; errors join with
    // "; ".
    QTest::addRow("two errors") << QByteArray(
                                       "{\"errors\":[{\"code\":\"A\",\"message\":\"one\"},{\"code\":\"B\"}]}")
                                << QList<ProsperError>{{"A", "one"}, {"B", ""}} << QStringLiteral("A one; B");
    QTest::addRow("OAuth") << QByteArray(
                                  "{\"error\":\"invalid_grant\",\"error_description\":\"Bad credentials\"}")
                           << QList<ProsperError>{{"invalid_grant", "Bad credentials"}}
                           << QStringLiteral("invalid_grant Bad credentials");
    QTest::addRow("OAuth without a description")
        << QByteArray("{\"error\":\"expired_token\"}") << QList<ProsperError>{{"expired_token", ""}}
        << QStringLiteral("expired_token");
    // error may also be an object holding code and message.
    QTest::addRow("error as an object")
        << QByteArray("{\"error\":{\"code\":\"ORD0019\",\"message\":\"Listing [1] closed\"}}")
        << QList<ProsperError>{{"ORD0019", "Listing [1] closed"}}
        << QStringLiteral("ORD0019 Listing [1] closed");
    // The read error keeps the raw message; the text turns each run of control characters into one
    // blank, CR LF included.
    QTest::addRow("line breaks and controls made blanks")
        << QByteArray("{\"code\":\"X1\",\"message\":\"first\\r\\nsecond\\u0007third\"}")
        << QList<ProsperError>{{"X1", "first\r\nsecond\athird"}} << QStringLiteral("X1 first second third");
    // "X2 " plus 297 characters make 300, then "..." marks the cut.
    QTest::addRow("long message cut")
        << QByteArray("{\"code\":\"X2\",\"message\":\"" + QByteArray(400, 'm') + "\"}")
        << QList<ProsperError>{{"X2", QString(400, QLatin1Char('m'))}}
        << QStringLiteral("X2 ") + QString(297, QLatin1Char('m')) + QStringLiteral("...");
    QTest::addRow("an answer, not an error")
        << QByteArray("{\"result\":[],\"result_count\":0}") << QList<ProsperError>{} << QString();
    QTest::addRow("not JSON") << QByteArray("<html>Bad gateway</html>") << QList<ProsperError>{} << QString();
    QTest::addRow("array") << QByteArray("[{\"code\":\"A\"}]") << QList<ProsperError>{} << QString();
    // An empty code with a null message counts as no error at all.
    QTest::addRow("empty code and message")
        << QByteArray("{\"code\":\"\",\"message\":null}") << QList<ProsperError>{} << QString();
}

void TestProsperClient::errorShapes()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<ProsperError>, errors);
    QFETCH(QString, text);
    // prosperErrors reads the body; prosperErrorsText builds the failure text from the list.
    const QList<ProsperError> read = prosperErrors(body);
    QCOMPARE(read, errors);
    QCOMPARE(prosperErrorsText(read), text);
}

void TestProsperClient::unbiddableListing_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("listing"); // 0: none
    // The number comes from the brackets right after the word "Listing".
    QTest::addRow("pending completion")
        << "Listing [10846973] is in status [PENDING_COMPLETION] and cannot currently accept bids."
        << qint64(10846973);
    QTest::addRow("another status") << "Listing [42] is in status [EXPIRED] and cannot currently accept bids."
                                    << qint64(42);
    // Empty brackets give no number.
    QTest::addRow("no number") << "Listing [] is in status [EXPIRED]" << qint64(0);
    QTest::addRow("not a number") << "Listing [abc] is in status [EXPIRED]" << qint64(0);
    // Twenty digits exceed what qint64 can hold, so no number is returned instead of an overflowed
    // one.
    QTest::addRow("beyond any listing number") << "Listing [99999999999999999999] is closed" << qint64(0);
    // Zero is not a listing number.
    QTest::addRow("zero") << "Listing [0] is in status [EXPIRED]" << qint64(0);
    // The word before the bracket must be exactly "Listing".
    QTest::addRow("another word before the bracket") << "Listings [12] are closed" << qint64(0);
    QTest::addRow("nothing") << QString() << qint64(0);
}

// value_or(0) lets the rows use 0 for none.
void TestProsperClient::unbiddableListing()
{
    QFETCH(QString, message);
    QFETCH(qint64, listing);
    QCOMPARE(unbiddableListingNumber(message).value_or(0), listing);
}

void TestProsperClient::capturedAnswers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("use"); // how the stand-in serves it

    QTest::addRow("token answer") << "mtlynch__gofn-prosper__authenticator_test.go__token_answer.json"
                                  << "token";
    QTest::addRow("throttle body")
        << "derived/cwalsh525__liveLongAndProsperBot__app_run.log__throttled_answer.json"
        << "throttle";
    QTest::addRow("listing not biddable")
        << "derived/cwalsh525__liveLongAndProsperBot__search_and_destroy.py__ORD0019_answer.json"
        << "unbiddable";
    QTest::addRow("application error") << "mtlynch__gofn-prosper__orders_test.go__error_SYS0001_answer.json"
                                       << "server-error";
}

// The shapes Prosper really sends, where the captured answers are at hand.
void TestProsperClient::capturedAnswers()
{
    QFETCH(QString, file);
    QFETCH(QString, use);
    QByteArray captured;
    // Reads the captured file from the shared data into captured.
    READ_SHARED(QStringLiteral("real-answers/prosper/") + file, captured);

    FakeService service;
    // Only the token row serves the captured body to sign-in; the others sign in with A1.
    service.on(kTokenPath, use == QLatin1String("token") ? captured : tokenAnswer("A1", "R1"));
    // The account answers in turn: first the captured body, then kAccount, which the throttle row
    // reaches after one retry.
    service.on(kAccountPath, QList<CannedAnswer>{{200, captured}, {200, kAccount}});
    // Under 400 the unbiddable body is a refusal; under 500 the SYS0001 body leaves the order
    // possibly executed.
    service.on(kOrdersPath, QList<CannedAnswer>{{use == QLatin1String("unbiddable") ? 400 : 500, captured},
                                                {200, kOrderAnswer}});
    MemoryStore store;
    FakeClock clock;
    ProsperClient client(QUrl(service.base()), kSecrets, store, clock, 50, quickLimits());

    if (use == QLatin1String("token")) {
        // Registered again so that the read gets kAccount, not the captured token answer.
        service.on(kAccountPath, kAccount);
        const Outcome read = attempt([&] { return client.get(QString::fromLatin1(kAccountPath)); });
        QVERIFY2(read.returned, qPrintable(read.error));
        // The bearer is the captured answer's access_token.
        QCOMPARE(requestsTo(service, kAccountPath).last().authorization,
                 QByteArray("bearer mock access token"));
        QCOMPARE(store.tokens->accessExpires, kStart.addSecs(3599));
    } else if (use == QLatin1String("throttle")) {
        const Outcome read = attempt([&] { return client.get(QString::fromLatin1(kAccountPath)); });
        QVERIFY2(read.returned, qPrintable(read.error));
        // Two reads: the throttled one and the retry.
        QCOMPARE(requestsTo(service, kAccountPath).size(), 2);
    } else {
        const Outcome result = attempt([&] { return client.postOrder(kOrder); });
        QVERIFY(result.orderFailure);
        // Either way the order was sent once and not repeated.
        QCOMPARE(requestsTo(service, kOrdersPath).size(), 1);
        const bool unbiddable = use == QLatin1String("unbiddable");
        // Only the coded refusal proves nothing was executed.
        QCOMPARE(result.mayHaveExecuted, !unbiddable);
        QCOMPARE(result.listing.value_or(0), unbiddable ? qint64(10846973) : qint64(0));
        QVERIFY2(result.error.contains(unbiddable ? QLatin1String("ORD0019 Listing [10846973]")
                                                  : QLatin1String("SYS0001 Application Error")),
                 qPrintable(result.error));
    }
}

// A core application without widgets supplies the event loop that attempt needs.
QTEST_GUILESS_MAIN(TestProsperClient)
#include "tst_prosperclient.moc"
