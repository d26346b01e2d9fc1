// Prosper's face of the marketplace, in process on a virtual clock: tokens, listings, orders, notes, the
// throttle, and the Lending Club face beside it on the same server.
#include "LoanReleaser.h"
#include "MarketOptions.h"
#include "MarketServer.h"
#include "MarketService.h"
#include "MarketStore.h"
#include "ReleaseSchedule.h"
#include "prosper/ProsperFace.h"

#include "MarketTestSupport.h"
#include "SharedData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace market;
using namespace market::prosper;

namespace {

// Exercises the Prosper face of the market entirely in process, driving it through hand-built
// service requests on two injected clocks: a wall clock (`now_`) for token lifetimes and
// settlement, and a monotonic millisecond counter for the request throttle. Every test starts from
// `init`, which seeds a fresh store in a temporary directory, builds the face, marks one listing
// pending completion and signs Alice in. A few tests go further: one serves the face over real
// HTTP beside the Lending Club service, and one starts the market executable itself. The option
// parser, the sign-in file reader and the Eastern release schedule are also checked.
const QDateTime kStart(QDate(2026, 12, 16), QTime(17, 30), Qt::UTC);
// The third field is read back by the tests as 1000 of available cash for Alice and 60 for Bob,
// which is what every cash figure below is computed from.
const AccountSpec kAlice{"KEY-A", 1111, 100000, 11, "Main"};
const AccountSpec kBob{"KEY-B", 2222, 6000, 22, "Bob's"};
// The password holds a colon, a space and a plus, so the form encoder and the sign-in file parser
// both have characters to get wrong.
const ProsperLogin kAliceLogin{1111, "alice-client", "alice-secret", "alice@example.com", "pa:ss word+1"};
const ProsperLogin kBobLogin{2222, "bob-client", "bob-secret", "bob@example.com", "bobpw"};
// Marked PENDING_COMPLETION in `init`, so it is in funding by its amounts yet refuses bids.
constexpr qint64 kPendingListing = 6;

// One listing's inputs, expanded into a full `Loan` by `loanOf`; the listing filters are checked
// against these figures.
struct LoanRow
{
    qint64 id;
    QString grade;
    double rate;
    int term;
    int amount;
    // Already-funded amount; the face reports listing amount minus this as what remains, so row 3
    // has only 50 left.
    int funded;
    double annualInc;
    // No value means employment length is unknown; a months-employed minimum filter then rejects
    // the listing.
    std::optional<int> empMonths;
    QString home;
    QString purpose;
    QString state;
    int delinq;
    int inq;
};

// Seven listings in funding: 5 is fully funded, 6 will be marked pending completion, 13 reports the
// inquiries sentinel; and one that expired.
const QList<LoanRow> kLoans{
    {1, "A", 6.0, 36, 1000, 0, 60000, 24, "MORTGAGE", "debt_consolidation", "NY", 0, 1},
    {2, "B", 9.5, 60, 5000, 0, 120000, std::nullopt, "RENT", "car", "CA", 2, 0},
    {3, "C", 14.0, 36, 2000, 1950, 36000, 120, "OWN", "medical", "NY", 1, 3},
    {4, "G", 25.0, 36, 3000, 0, 24000, 6, "MORTGAGE", "other", "TX", 0, 0},
    {5, "D", 17.0, 36, 1000, 1000, 48000, 36, "RENT", "car", "CA", 0, 0},
    {6, "B", 10.0, 60, 4000, 0, 90000, 60, "RENT", "vacation", "WA", 0, 0},
    {13, "D", 18.0, 36, 1500, 0, 30000, 12, "OTHER", "wedding", "FL", 0, 2},
};

// Fills in the fields `LoanRow` does not carry with fixed values, so every listing is verified and
// approved and differs only in the row's figures.
Loan loanOf(const LoanRow &r, const QDateTime &listD)
{
    Loan l;
    l.id = r.id;
    // Member ids are derived from the listing id, keeping them distinct without another column.
    l.memberId = 500 + r.id;
    l.grade = r.grade;
    l.subGrade = r.grade + "1";
    l.intRate = r.rate;
    l.term = r.term;
    l.loanAmount = r.amount;
    l.fundedAmount = r.funded;
    l.annualInc = r.annualInc;
    l.empLength = r.empMonths;
    l.homeOwnership = r.home;
    l.purpose = r.purpose;
    l.addrState = r.state;
    l.delinq2Yrs = r.delinq;
    l.inqLast6Mths = r.inq;
    l.isIncV = "VERIFIED";
    l.reviewStatus = "APPROVED";
    l.listD = listD;
    // Listings stay open two weeks from listing; `init` relies on this to make listing 7 expired
    // by listing it 20 days back.
    l.expD = listD.addDays(14);
    return l;
}

// Builds an `application/x-www-form-urlencoded` body in field order. Values are percent-encoded
// but names are not, which is enough for the fixed names used here.
QByteArray form(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Percent-encoding turns "pa:ss word+1" into a form where neither the space nor the plus
        // can be mistaken for each other on decoding.
        body += name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QByteArray grantForm(const ProsperLogin &l)
{
    return form({{"grant_type", "password"},
                 {"client_id", l.clientId},
                 {"client_secret", l.clientSecret},
                 {"username", l.username},
                 {"password", l.password}});
}

// Builds a `bid_requests` order body. The amount is a `QJsonValue` so malformed orders can pass
// fractions or text where a whole number belongs.
QByteArray bids(const QList<std::pair<qint64, QJsonValue>> &list)
{
    QJsonArray requests;
    for (const auto &[listing, amount] : list)
        requests.append(QJsonObject{{"listing_id", listing}, {"bid_amount", amount}});
    return QJsonDocument(QJsonObject{{"bid_requests", requests}}).toJson();
}

// Pulls `listing_number` from each entry of an envelope's `result` array, in the order served, so
// comparisons also check ordering.
QList<qint64> listingNumbers(const QJsonObject &envelope)
{
    QList<qint64> ids;
    for (const QJsonValue &v : envelope["result"].toArray())
        ids.append(v["listing_number"].toInteger());
    return ids;
}

} // namespace

// Each slot runs against the state `init` builds and `cleanup` tears down, so no test sees
// another's orders, tokens or clock.
class TestProsperFace : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void passwordGrant_data();
    void passwordGrant();
    void tokenExpiryAndRefresh();
    void listingFilters_data();
    void listingFilters();
    void listingShape();
    void malformedOrder_data();
    void malformedOrder();
    void oneNonBiddableListingRefusesTheOrder();
    void bidsSettleOnce();
    void pendingBidsHoldCashAndCountAsInvested();
    void olderFileGainsTheHeldColumn();
    void orderListAndNotesPaging_data();
    void orderListAndNotesPaging();
    void pageSizes_data();
    void pageSizes();
    void pageOptions_data();
    void pageOptions();
    void accountFigures();
    void throttleOverHttpBesideLendingClub();
    void capturedShapes();
    void easternReleases_data();
    void easternReleases();
    void releaserListsAtEasternTimes();
    void signInOptions_data();
    void signInOptions();
    void signInFileRefused_data();
    void signInFileRefused();
    void marketProcess();

private:
    // Hands a `ServiceRequest` straight to the face with no network in between. An empty token
    // falls back to Alice's, so a request with no Authorization header must be built by hand, as
    // `tokenExpiryAndRefresh` does.
    ProsperReply call(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
                      const QString &token = {});
    QString signIn(const ProsperLogin &login);
    void newFace(int requestsPerSecond = 0);

    // Owns the database file; it is released last so the store is closed before its directory
    // goes.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MarketStore> store_;
    std::unique_ptr<ProsperFace> face_;
    // Wall-clock time seen by the face; tests move it to expire tokens and reach settlement times.
    QDateTime now_;
    // Monotonic milliseconds seen by the face; only the throttle tests advance it, to open a new
    // one-second window.
    qint64 monotonicMs_ = 0;
    QString alice_;
};

// Replaces any current face with one that knows both logins and reads the fixture clocks. A rate
// of 0 is the default, and the tests that use it make many requests without being throttled.
void TestProsperFace::newFace(int requestsPerSecond)
{
    ProsperSettings settings;
    settings.logins = {kAliceLogin, kBobLogin};
    settings.requestsPerSecond = requestsPerSecond;
    face_ = std::make_unique<ProsperFace>(
        *store_, settings, ServiceClocks{[this] { return now_; }, [this] { return monotonicMs_; }});
    QString error;
    QVERIFY2(face_->open(&error), qPrintable(error));
}

// Per-test fixture: a fresh database with both accounts, one release of eight listings, a face,
// the pending mark on listing 6, and a token for Alice.
void TestProsperFace::init()
{
    now_ = kStart;
    dir_ = std::make_unique<QTemporaryDir>();
    store_ = std::make_unique<MarketStore>();
    QString error;
    QVERIFY(store_->open(dir_->filePath("market.db"), &error));
    QVERIFY(store_->ensureAccount(kAlice, &error));
    QVERIFY(store_->ensureAccount(kBob, &error));
    // Listed an hour before the start, so every listing is open for bids and the listing start
    // date reads one hour before `kStart`.
    const QDateTime listD = kStart.addSecs(-3600);
    QList<Loan> loans;
    for (const LoanRow &r : kLoans)
        loans.append(loanOf(r, listD));
    // A copy of row 1 listed 20 days back has passed its 14-day expiry, so listing 7 must be left
    // out of every listing search.
    Loan expired = loanOf(kLoans.front(), listD.addDays(-20));
    expired.id = 7;
    loans.append(expired);
    // All eight loans go into one release stamped with the same listing time.
    QVERIFY2(store_->addRelease(loans, listD, &error), qPrintable(error));
    newFace();
    // Goes through the face's own store accessor after the face is open, so the mark lands in the
    // store the face answers from.
    QVERIFY(face_->store().markListing(kPendingListing, kPendingCompletion, &error));
    alice_ = signIn(kAliceLogin);
    QVERIFY(!alice_.isEmpty());
}

// Torn down in dependency order: the face was built on `*store_`, and the store's database lives
// inside the temporary directory.
void TestProsperFace::cleanup()
{
    face_.reset();
    store_.reset();
    dir_.reset();
}

// Parses the path and query through `QUrl` so percent-escapes such as `%2C` reach the face the way
// a server would pass them on.
ProsperReply TestProsperFace::call(const QByteArray &method, const QString &pathAndQuery,
                                   const QByteArray &body, const QString &token)
{
    const QUrl url("http://127.0.0.1" + pathAndQuery);
    ServiceRequest r;
    r.method = method;
    r.path = url.path();
    r.query = QUrlQuery(url);
    r.body = body;
    // The scheme word is sent in lower case, so the face must accept "bearer" in that form.
    r.authorization = "bearer " + (token.isEmpty() ? alice_ : token).toUtf8();
    return face_->handle(r);
}

// Returns an empty string on any non-200 answer, which `init` treats as a failed setup.
QString TestProsperFace::signIn(const ProsperLogin &login)
{
    const ProsperReply r = call("POST", "/v1/security/oauth/token", grantForm(login));
    return r.status == 200 ? r.body["access_token"].toString() : QString();
}

// One row per grant outcome: the expected status and the OAuth `error` code, with an empty code
// meaning a token is issued.
void TestProsperFace::passwordGrant_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // empty: a token

    ProsperLogin wrongPassword = kAliceLogin;
    wrongPassword.password = "pa:ss word+2";
    ProsperLogin otherClient = kAliceLogin;
    otherClient.clientSecret = kBobLogin.clientSecret;
    // The username differs from the configured one only in letter case and must still be accepted.
    QTest::addRow("good, login in another case")
        << grantForm({1111, "alice-client", "alice-secret", "ALICE@example.com", "pa:ss word+1"}) << 200
        << "";
    QTest::addRow("wrong password") << grantForm(wrongPassword) << 401 << "invalid_grant";
    // Alice's client id with Bob's secret: a secret belongs to its own client id, not to any
    // configured app.
    QTest::addRow("another app's secret") << grantForm(otherClient) << 401 << "invalid_grant";
    QTest::addRow("unknown grant type")
        << form({{"grant_type", "client_credentials"}, {"client_id", "a"}, {"client_secret", "b"}}) << 400
        << "unsupported_grant_type";
    QTest::addRow("no password") << form({{"grant_type", "password"},
                                          {"client_id", "alice-client"},
                                          {"client_secret", "alice-secret"},
                                          {"username", "alice@example.com"}})
                                 << 400 << "invalid_request";
    // An unknown refresh token is an invalid grant (401), not a malformed request (400).
    QTest::addRow("a refresh token never issued") << form({{"grant_type", "refresh_token"},
                                                           {"client_id", "alice-client"},
                                                           {"client_secret", "alice-secret"},
                                                           {"refresh_token", "abc"}})
                                                  << 401 << "invalid_grant";
}

// On success the token must be usable at once; on failure the reply must carry both OAuth error
// fields and echo no configured secret.
void TestProsperFace::passwordGrant()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    // The token path is sent with a trailing slash, so both forms of the path must reach the token
    // endpoint.
    const ProsperReply r = call("POST", "/v1/security/oauth/token/", body);
    QTEST(r.status, "status");
    if (error.isEmpty()) {
        QCOMPARE(r.body["token_type"].toString(), "bearer");
        QCOMPARE(r.body["expires_in"].toInt(), kDefaultTokenSeconds);
        QVERIFY(!r.body["refresh_token"].toString().isEmpty());
        // The issued token authenticates a real request, not merely a well-formed reply.
        QCOMPARE(call("GET", "/v1/accounts/prosper/", {}, r.body["access_token"].toString()).status, 200);
        return;
    }
    QCOMPARE(r.body["error"].toString(), error);
    QVERIFY(!r.body["error_description"].toString().isEmpty());
    // No secret comes back in an error.
    const QByteArray text = r.body.toJson();
    for (const QString &secret : {kAliceLogin.password, kAliceLogin.clientSecret, kBobLogin.clientSecret})
        QVERIFY(!text.contains(secret.toUtf8()));
}

// Walks one token's life: valid, expired exactly at its lifetime, replaced through refresh, and
// finally the refresh token itself expiring.
void TestProsperFace::tokenExpiryAndRefresh()
{
    const ProsperReply granted = call("POST", "/v1/security/oauth/token", grantForm(kAliceLogin));
    const QString access = granted.body["access_token"].toString();
    const QString refresh = granted.body["refresh_token"].toString();
    QCOMPARE(call("GET", "/v1/notes/", {}, access).status, 200);

    // Expiry is inclusive: at exactly `kDefaultTokenSeconds` after issue the token is already
    // refused.
    now_ = now_.addSecs(kDefaultTokenSeconds);
    ProsperReply r = call("GET", "/v1/notes/", {}, access);
    QCOMPARE(r.status, 400);
    QCOMPARE(r.body["error"].toString(), "expired_token");
    r = call("GET", "/v1/notes/", {}, "no-such-token");
    QCOMPARE(r.status, 400);
    QCOMPARE(r.body["error"].toString(), "invalid_token");

    const QByteArray refreshGrant = form({{"grant_type", "refresh_token"},
                                          {"client_id", kAliceLogin.clientId},
                                          {"client_secret", kAliceLogin.clientSecret},
                                          {"refresh_token", refresh}});
    r = call("POST", "/v1/security/oauth/token", refreshGrant);
    QCOMPARE(r.status, 200);
    QCOMPARE(call("GET", "/v1/notes/", {}, r.body["access_token"].toString()).status, 200);
    // Refreshing issues a new access token but leaves the old one expired rather than reviving it.
    QCOMPARE(call("GET", "/v1/notes/", {}, access).body["error"].toString(), "expired_token");

    // A refresh token issued to one app is not another's.
    QByteArray stolen = refreshGrant;
    // Swaps both `client_id` and `client_secret` to Bob's app while keeping Alice's refresh token,
    // so only the binding of token to app can refuse it.
    stolen.replace("alice-", "bob-");
    QCOMPARE(call("POST", "/v1/security/oauth/token", stolen).status, 401);

    // Measured from `kStart`, when the refresh token was issued, not from the later refresh.
    now_ = kStart.addSecs(kDefaultRefreshSeconds);
    r = call("POST", "/v1/security/oauth/token", refreshGrant);
    QCOMPARE(r.status, 401);
    QCOMPARE(r.body["error"].toString(), "invalid_grant");

    // No Authorization header at all yields 401, unlike a present but unknown token, which yields
    // 400.
    ServiceRequest anonymous;
    anonymous.method = "GET";
    anonymous.path = "/v1/notes";
    QCOMPARE(face_->handle(anonymous).status, 401);
}

// One row per query: who asks, the expected status, the listing numbers served, and `total_count`
// across all pages.
void TestProsperFace::listingFilters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("asBob");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<int>("total");

    const QList<qint64> all{1, 2, 3, 4, 5, 6, 13};
    // Listing 7 is expired, so the seven open listings are the whole list.
    QTest::addRow("no filter, expired left out") << "" << false << 200 << all << 7;
    QTest::addRow("biddable") << "biddable=true" << false << 200 << QList<qint64>{1, 2, 3, 4, 13} << 5;
    QTest::addRow("not biddable") << "biddable=false" << false << 200 << QList<qint64>{5, 6} << 2;
    // Listing 1 (grade A) reports as AA and listing 4 (grade G) as HR, so this picks exactly those
    // two.
    QTest::addRow("ratings as a comma list")
        << "prosper_rating=AA,HR" << false << 200 << QList<qint64>{1, 4} << 2;
    QTest::addRow("ratings repeated")
        << "prosper_rating=AA&prosper_rating=HR" << false << 200 << QList<qint64>{1, 4} << 2;
    QTest::addRow("term") << "listing_term=60" << false << 200 << QList<qint64>{2, 6} << 2;
    // Listings 2 and 5 have purpose car and listing 3 medical; `listingShape` shows car as
    // category 6.
    QTest::addRow("categories") << "listing_category_id=6,15" << false << 200 << QList<qint64>{2, 3, 5} << 3;
    QTest::addRow("states, encoded comma")
        << "borrower_state=NY%2CTX" << false << 200 << QList<qint64>{1, 3, 4} << 3;
    // Rates are asked as fractions: 0.14 matches stored percentages of 14 and above, that is
    // listings 3, 4, 5 and 13.
    QTest::addRow("rate at least 0.14")
        << "borrower_rate_min=0.14" << false << 200 << QList<qint64>{3, 4, 5, 13} << 4;
    QTest::addRow("amount at most 1500")
        << "listing_amount_max=1500" << false << 200 << QList<qint64>{1, 5, 13} << 3;
    // Monthly income is annual income over 12: 60000 gives 5000 (listing 1, included at the
    // bound), 120000 gives 10000 and 90000 gives 7500.
    QTest::addRow("monthly income at least 5000")
        << "stated_monthly_income_min=5000" << false << 200 << QList<qint64>{1, 2, 6} << 3;
    // Listing 13's 12 months passes at the bound, listing 4's 6 fails, and listing 2 has no length
    // at all, so it fails as well.
    QTest::addRow("employed 12 months, unknown fails")
        << "months_employed_min=12" << false << 200 << QList<qint64>{1, 3, 5, 6, 13} << 5;
    QTest::addRow("mortgage") << "has_mortgage=true" << false << 200 << QList<qint64>{1, 4} << 2;
    // Invested is judged per caller: Alice's note on listing 2 is bought in `listingFilters`
    // itself, and Bob holds none.
    QTest::addRow("invested, per caller") << "invested=true" << false << 200 << QList<qint64>{2} << 1;
    QTest::addRow("invested, another caller") << "invested=true" << true << 200 << QList<qint64>{} << 0;
    QTest::addRow("not invested, with biddable")
        << "invested=false&biddable=true" << false << 200 << QList<qint64>{1, 3, 4, 13} << 4;
    QTest::addRow("unknown parameters ignored")
        << "sort_by=fico_score%20desc&include_credit_bureau_values=transunion" << false << 200 << all << 7;
    // Listings are served in id order, so skipping two of 1, 2, 3, 4, 5, 6, 13 leaves 3 and 4 on a
    // two-item page.
    QTest::addRow("a page: count and total differ")
        << "offset=2&limit=2" << false << 200 << QList<qint64>{3, 4} << 7;
    QTest::addRow("past the end") << "offset=9" << false << 200 << QList<qint64>{} << 7;
    // An oversized limit is served at the largest page, not refused; the default largest page
    // exceeds seven.
    QTest::addRow("limit above the largest page served as the largest")
        << "limit=5000" << false << 200 << all << 7;
    // Each bad row must fail with 400 and name the offending parameter in its message.
    QTest::addRow("rate not a number") << "borrower_rate_min=abc" << false << 400 << QList<qint64>{} << 0;
    QTest::addRow("boolean not a boolean") << "has_mortgage=maybe" << false << 400 << QList<qint64>{} << 0;
    QTest::addRow("limit zero") << "limit=0" << false << 400 << QList<qint64>{} << 0;
    QTest::addRow("term not a number") << "listing_term=36,x" << false << 400 << QList<qint64>{} << 0;
}

// Alice's note is bought through the store directly, the path the Lending Club face uses, to show
// both faces share holdings.
void TestProsperFace::listingFilters()
{
    QFETCH(QString, query);
    QFETCH(bool, asBob);
    QFETCH(QList<qint64>, ids);
    // Alice holds a note of listing 2, bought through the Lending Club face.
    const OrderResult bought = store_->placeOrder(1111, {OrderLine{2, 25, std::nullopt}}, now_);
    QVERIFY(bought.ok);

    const ProsperReply r =
        call("GET", "/listingsvc/v2/listings/?" + query, {}, asBob ? signIn(kBobLogin) : alice_);
    QTEST(r.status, "status");
    if (r.status != 200) {
        QCOMPARE(r.body["errors"].toArray().first()["code"].toString(), "invalid_request");
        // The parameter name is the text before the first '=', so the error must mention the
        // parameter rather than its value.
        QVERIFY(r.body["errors"].toArray().first()["message"].toString().contains(query.section('=', 0, 0)));
        return;
    }
    QCOMPARE(listingNumbers(r.body.object()), ids);
    QCOMPARE(r.body["result_count"].toInt(), ids.size());
    QTEST(r.body["total_count"].toInt(), "total");
}

// Categories 6 and 20 select listings 2, 5 and 13, served in that order, and the fields of each
// are checked against its row.
void TestProsperFace::listingShape()
{
    const ProsperReply r = call("GET", "/listingsvc/v2/listings?listing_category_id=6,20");
    QCOMPARE(r.status, 200);
    const QJsonArray result = r.body["result"].toArray();
    QCOMPARE(result.size(), 3);
    const QJsonObject two = result.at(0).toObject();
    QCOMPARE(two["listing_number"].toInteger(), 2);
    QCOMPARE(two["prosper_rating"].toString(), "A");
    // Stored percentages are served as fractions: 9.5 becomes 0.095.
    QCOMPARE(two["borrower_rate"].toDouble(), 0.095);
    QCOMPARE(two["listing_term"].toInt(), 60);
    QCOMPARE(two["listing_amount"].toDouble(), 5000.0);
    QCOMPARE(two["amount_remaining"].toDouble(), 5000.0);
    // 120000 a year over 12 months.
    QCOMPARE(two["stated_monthly_income"].toDouble(), 10000.0);
    QVERIFY(!two.contains("months_employed"));
    QCOMPARE(two["has_mortgage"].toBool(), false);
    QCOMPARE(two["listing_title"].toString(), "Auto");
    QCOMPARE(two["borrower_state"].toString(), "CA");
    // The listing start date is the release time one hour before `kStart`, in this space-separated
    // UTC format.
    QCOMPARE(two["listing_start_date"].toString(), "2026-12-16 16:30:00 +0000");
    const QJsonObject bureau = two["credit_bureau_values_transunion_indexed"].toObject();
    // Row 2 has two delinquencies, and the bureau field for accounts ever 30 days past due carries
    // that figure.
    QCOMPARE(bureau["g041s_accounts_30_or_more_days_past_due_ever"].toDouble(), 2.0);
    QVERIFY(bureau["g218b_number_of_delinquent_accounts"].toDouble() <= 2.0);
    QCOMPARE(bureau["g980s_inquiries_in_the_last_6_months"].toDouble(), 0.0);

    const QJsonObject five = result.at(1).toObject();
    QCOMPARE(five["biddable"].toBool(), false);
    QCOMPARE(five["listing_status_reason"].toString(), "Completed");

    const QJsonObject thirteen = result.at(2).toObject();
    QCOMPARE(thirteen["prosper_rating"].toString(), "C");
    QCOMPARE(thirteen["months_employed"].toDouble(), 12.0);
    QCOMPARE(thirteen["listing_category_id"].toInt(), 20);
    // Row 13 stores two inquiries, yet its bureau inquiries value must come out negative.
    QVERIFY(thirteen["credit_bureau_values_transunion_indexed"]["g980s_inquiries_in_the_last_6_months"]
                .toDouble() < 0);
}

// Each body is wrong in one way only, so each rule of order validation is reached on its own.
void TestProsperFace::malformedOrder_data()
{
    QTest::addColumn<QByteArray>("body");

    QJsonArray many;
    // 101 distinct listings, one more than an order may carry; ids from 1000 need not exist, so
    // the count alone is refused.
    for (int i = 0; i < 101; ++i)
        many.append(QJsonObject{{"listing_id", 1000 + i}, {"bid_amount", 25}});
    QTest::addRow("not JSON") << QByteArray("{\"bid_requests\":[");
    QTest::addRow("no bids") << bids({});
    // Built directly rather than with `bids` to hold the 101 generated requests.
    QTest::addRow("101 bids") << QJsonDocument(QJsonObject{{"bid_requests", many}}).toJson();
    QTest::addRow("a listing twice") << bids({{1, 25}, {2, 25}, {1, 50}});
    QTest::addRow("below 25") << bids({{1, 20}});
    QTest::addRow("not a step of 25") << bids({{1, 30}});
    // 25.5 is above the minimum but is not a whole step of 25.
    QTest::addRow("cents") << bids({{1, 25.5}});
    QTest::addRow("money as text") << bids({{1, QStringLiteral("$25")}});
    // The listing id is quoted text, which `bids` cannot produce because it always writes a
    // number.
    QTest::addRow("listing id as text")
        << QByteArray("{\"bid_requests\":[{\"listing_id\":\"1\",\"bid_amount\":25}]}");
}

// Every malformed body gets the same 400 `INVALID_ORDER` code with a message, and no order is
// recorded.
void TestProsperFace::malformedOrder()
{
    QFETCH(QByteArray, body);
    const ProsperReply r = call("POST", "/v1/orders/", body);
    QCOMPARE(r.status, 400);
    QCOMPARE(r.body["code"].toString(), "INVALID_ORDER");
    QVERIFY(!r.body["message"].toString().isEmpty());
    // The order list stays empty, so a refused body leaves no partial order behind.
    QCOMPARE(call("GET", "/v1/orders/").body["total_count"].toInt(), 0);
}

// Three biddable listings and one pending one in a single order: the whole order is refused, and
// none of the good bids is kept.
void TestProsperFace::oneNonBiddableListingRefusesTheOrder()
{
    const ProsperReply r =
        call("POST", "/v1/orders", bids({{1, 25}, {2, 50}, {kPendingListing, 25}, {3, 25}}));
    QCOMPARE(r.status, 400);
    QCOMPARE(
        r.body.object(),
        (QJsonObject{{"code", "ORD0019"},
                     {"message", "Listing [6] is in status [PENDING_COMPLETION] and cannot currently accept"
                                 " bids."}}));
    // The clock moves a minute on before the checks, so nothing from the refused order turns up
    // later.
    now_ = now_.addSecs(60);
    QCOMPARE(call("GET", "/v1/orders/").body["total_count"].toInt(), 0);
    QCOMPARE(call("GET", "/v1/notes/").body["total_count"].toInt(), 0);
    QCOMPARE(store_->summary(1111)["availableCash"].toDouble(), 1000.0);
    QCOMPARE(store_->loan(1)->fundedAmount, 0);

    // A fully funded listing refuses in the same way, with its own status.
    QCOMPARE(call("POST", "/v1/orders", bids({{5, 25}})).body["message"].toString(),
             "Listing [5] is in status [COMPLETED] and cannot currently accept bids.");
}

// Settlement runs once even when asked twice: two reads after the due time and an explicit
// `settleDue` all see the same notes and cash.
void TestProsperFace::bidsSettleOnce()
{
    // Alice: one bid in full, one larger than what the listing has left.
    ProsperReply r = call("POST", "/v1/orders/", bids({{1, 100}, {3, 100}}));
    // Placement answers at once with IN_PROGRESS and PENDING bids; nothing is bought until the
    // settle delay passes.
    QCOMPARE(r.status, 200);
    const QString aliceOrder = r.body["order_id"].toString();
    QCOMPARE(QUuid::fromString(aliceOrder).isNull(), false);
    QCOMPARE(r.body["order_status"].toString(), "IN_PROGRESS");
    QCOMPARE(r.body["source"].toString(), "API");
    QCOMPARE(r.body["order_date"].toString(), "2026-12-16 17:30:00 +0000");
    // The second bid is the one on listing 3, which has only 50 left.
    QCOMPARE(r.body["bid_requests"][1]["bid_status"].toString(), "PENDING");
    // Bob, before Alice's bids settle: listing 3 is filled meanwhile, and he has $60 for a $100 bid.
    const QString bob = signIn(kBobLogin);
    // Both orders wait for the same delay, and Alice's is placed first, so hers fills listing 3
    // before Bob's is tried.
    r = call("POST", "/v1/orders/", bids({{3, 25}, {2, 100}}), bob);
    QCOMPARE(r.status, 200);
    const QString bobOrder = r.body["order_id"].toString();

    // One millisecond before the due time the order is still in progress, so the boundary is
    // exact.
    now_ = now_.addMSecs(kDefaultSettleMs - 1);
    QCOMPARE(call("GET", "/v1/orders/" + aliceOrder).body["order_status"].toString(), "IN_PROGRESS");
    // The pending bids hold their amounts; nothing is bought yet.
    QCOMPARE(store_->summary(1111)["availableCash"].toDouble(), 800.0);
    QCOMPARE(store_->notes(1111)["myNotes"].toArray().size(), 0);

    now_ = now_.addMSecs(1);
    // The first read settles the due orders; the second read, together with the `settleDue` call
    // at the end of the first pass, must change nothing.
    for (int round = 0; round < 2; ++round) {
        r = call("GET", "/v1/orders/" + aliceOrder);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body["order_status"].toString(), "COMPLETED");
        const QJsonArray placed = r.body["bid_requests"].toArray();
        QCOMPARE(placed[0]["bid_status"].toString(), "INVESTED");
        QCOMPARE(placed[0]["bid_result"].toString(), "BID_SUCCEEDED");
        QCOMPARE(placed[0]["bid_amount_placed"].toDouble(), 100.0);
        QCOMPARE(placed[1]["bid_status"].toString(), "INVESTED");
        QCOMPARE(placed[1]["bid_result"].toString(), "PARTIAL_BID_SUCCEEDED");
        QCOMPARE(placed[1]["bid_amount_placed"].toDouble(), 50.0);
        QCOMPARE(r.body["order_amount_placed"].toDouble(), 150.0);
        // The money moved once, and the Lending Club face sees the same notes.
        QCOMPARE(store_->summary(1111)["availableCash"].toDouble(), 850.0);
        const QJsonArray notes = store_->notes(1111)["myNotes"].toArray();
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[1]["loanId"].toInteger(), 3);
        QCOMPARE(notes[1]["noteAmount"].toDouble(), 50.0);
        // Listing 3 had 1950 of 2000 funded; Alice's partial 50 fills it exactly.
        QCOMPARE(store_->loan(3)->fundedAmount, 2000);
        // An explicit settlement pass after the orders have settled must be a no-op, which the
        // second round checks.
        face_->settleDue();
    }

    r = call("GET", "/v1/orders/" + bobOrder, {}, bob);
    QCOMPARE(r.body["order_status"].toString(), "COMPLETED");
    // Alice's bid filled listing 3, so Bob's bid there finds it no longer biddable.
    QCOMPARE(r.body["bid_requests"][0]["bid_status"].toString(), "EXPIRED");
    QCOMPARE(r.body["bid_requests"][0]["bid_result"].toString(), "LISTING_NOT_BIDDABLE");
    QCOMPARE(r.body["bid_requests"][1]["bid_status"].toString(), "EXPIRED");
    // Bob's 60 cannot cover 100, so that bid fails and places nothing; the 25 he held on listing 3
    // comes back, leaving 60.
    QCOMPARE(r.body["bid_requests"][1]["bid_result"].toString(), "INSUFFICIENT_FUNDS");
    QCOMPARE(r.body["bid_requests"][1]["bid_amount_placed"].toDouble(), 0.0);
    QCOMPARE(store_->summary(2222)["availableCash"].toDouble(), 60.0);
    QCOMPARE(store_->notes(2222)["myNotes"].toArray().size(), 0);
    // One investor's order is unknown to another.
    QCOMPARE(call("GET", "/v1/orders/" + bobOrder).status, 404);
}

// Runs the paging test once for each order-list ordering.
void TestProsperFace::orderListAndNotesPaging_data()
{
    QTest::addColumn<bool>("newestFirst");
    QTest::addRow("oldest first") << false;
    QTest::addRow("newest first, as the option asks") << true;
}

// The face is rebuilt with no settle delay and only Alice's login, so orders settle on the next
// request and page positions are easy to predict.
void TestProsperFace::orderListAndNotesPaging()
{
    QFETCH(bool, newestFirst);
    ProsperSettings settings;
    settings.logins = {kAliceLogin};
    // A zero delay makes each order due as soon as it is placed.
    settings.settleMs = 0;
    settings.requestsPerSecond = 0;
    settings.ordersNewestFirst = newestFirst;
    face_ = std::make_unique<ProsperFace>(
        *store_, settings, ServiceClocks{[this] { return now_; }, [this] { return monotonicMs_; }});
    alice_ = signIn(kAliceLogin);
    QStringList placed; // in the order the list gives them
    // One 25 bid per listing, one second apart, so order times differ and both orderings are well
    // defined.
    for (qint64 listing : {1, 2, 4, 13}) {
        now_ = now_.addSecs(1);
        const ProsperReply r = call("POST", "/v1/orders/", bids({{listing, 25}}));
        QCOMPARE(r.status, 200);
        if (newestFirst)
            placed.prepend(r.body["order_id"].toString());
        else
            placed.append(r.body["order_id"].toString());
    }
    // Offset 1 with limit 2 gives the second and third orders in list order; `placed` was built in
    // that order for each setting.
    ProsperReply r = call("GET", "/v1/orders?offset=1&limit=2");
    QCOMPARE(r.body["total_count"].toInt(), 4);
    QCOMPARE(r.body["result_count"].toInt(), 2);
    QCOMPARE(r.body["result"][0]["order_id"].toString(), placed.at(1));
    QCOMPARE(r.body["result"][1]["order_id"].toString(), placed.at(2));
    // Settling at once still answers the order as in progress, and it is complete by the next call.
    QCOMPARE(r.body["result"][0]["order_status"].toString(), "COMPLETED");

    // Notes come in listing order whichever way orders are listed: four notes, offset 3, leave
    // only listing 13's note.
    r = call("GET", "/v1/notes/?offset=3&limit=2");
    QCOMPARE(r.body["total_count"].toInt(), 4);
    QCOMPARE(r.body["result_count"].toInt(), 1);
    const QJsonObject note = r.body["result"][0].toObject();
    QCOMPARE(note["listing_number"].toInteger(), 13);
    QCOMPARE(note["note_ownership_amount"].toDouble(), 25.0);
    QCOMPARE(note["prosper_rating"].toString(), "C");
    QVERIFY(note["loan_note_id"].toString().startsWith("13-"));
    // A negative limit is refused, as a zero limit is for listings.
    QCOMPARE(call("GET", "/v1/notes?limit=-1").status, 400);
}

// Pages of 25 unless a limit asks for fewer, and never more than the largest page the market is given,
// whatever limit is asked; result_count counts the page, total_count the whole list.
void TestProsperFace::pageSizes_data()
{
    // The expected counts show the defaults: a page holds 25, and by default no request gets more
    // than 25 however large its limit.
    QTest::addColumn<int>("largestPage"); // 0: the default
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("total");

    const QString listings = "/listingsvc/v2/listings/?";
    const QString orders = "/v1/orders/?";
    const QString notes = "/v1/notes/?";
    // 47 listings: the seven open ones from `init` plus 40 added by the test itself; expired
    // listing 7 is not counted.
    QTest::addRow("listings, no limit") << 0 << listings << 25 << 47;
    QTest::addRow("listings, 500 asked") << 0 << listings + "limit=500" << 25 << 47;
    QTest::addRow("listings, 10 asked") << 0 << listings + "limit=10" << 10 << 47;
    // The second page starts at 25 and holds the remaining 22.
    QTest::addRow("listings, the second page") << 0 << listings + "offset=25&limit=500" << 22 << 47;
    QTest::addRow("orders, no limit") << 0 << orders << 25 << 30;
    QTest::addRow("orders, 100 asked") << 0 << orders + "limit=100" << 25 << 30;
    QTest::addRow("orders, the second page") << 0 << orders + "offset=25&limit=100" << 5 << 30;
    QTest::addRow("notes, no limit") << 0 << notes << 25 << 30;
    QTest::addRow("notes, 100 asked") << 0 << notes + "limit=100" << 25 << 30;
    // Raising the largest page lets a large limit be honoured in full.
    QTest::addRow("largest 500: listings, 500 asked") << 500 << listings + "limit=500" << 47 << 47;
    QTest::addRow("largest 500: orders, no limit") << 500 << orders << 25 << 30;
    // With the larger cap, a limit of 100 gets all 30 orders.
    QTest::addRow("largest 500: orders, 100 asked") << 500 << orders + "limit=100" << 30 << 30;
    // Lowering the largest page below 25 also shrinks the page served when no limit is given.
    QTest::addRow("largest 10: notes, no limit") << 10 << notes << 10 << 30;
    QTest::addRow("largest 10: listings, 25 asked") << 10 << listings + "limit=25" << 10 << 47;
}

// Orders are placed through the fixture face, then a new face with the row's largest page answers
// the single request being measured.
void TestProsperFace::pageSizes()
{
    QFETCH(int, largestPage);
    QFETCH(QString, path);
    // Forty listings more, and thirty orders of one bid each, settled into thirty notes.
    QList<Loan> more;
    // Copies of row 1 with ids 100 to 139, listed a minute before `kStart`, so all are open.
    for (int i = 0; i < 40; ++i) {
        LoanRow row = kLoans.front();
        row.id = 100 + i;
        more.append(loanOf(row, kStart.addSecs(-60)));
    }
    QString error;
    QVERIFY2(store_->addRelease(more, kStart.addSecs(-60), &error), qPrintable(error));
    for (int i = 0; i < 30; ++i)
        QCOMPARE(call("POST", "/v1/orders/", bids({{100 + i, 25}})).status, 200);
    // Moves past the settle delay, so the thirty orders are due by the time the rebuilt face
    // answers.
    now_ = now_.addMSecs(kDefaultSettleMs);

    // Throttling is off so the thirty placements and the measured request are never refused.
    ProsperSettings settings;
    settings.logins = {kAliceLogin};
    settings.requestsPerSecond = 0;
    if (largestPage > 0)
        settings.largestPage = largestPage;
    face_ = std::make_unique<ProsperFace>(
        *store_, settings, ServiceClocks{[this] { return now_; }, [this] { return monotonicMs_; }});
    alice_ = signIn(kAliceLogin);
    const ProsperReply r = call("GET", path);
    QCOMPARE(r.status, 200);
    QTEST(int(r.body["result"].toArray().size()), "count");
    QTEST(r.body["result_count"].toInt(), "count");
    QTEST(r.body["total_count"].toInt(), "total");
}

// Rows give command-line arguments and the expected parsed values; a largest page of 0 in a row
// means parsing must fail.
void TestProsperFace::pageOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("largestPage"); // 0: refused
    QTest::addColumn<bool>("newestFirst");

    // With neither option, parsing yields a largest page of 25 and the oldest-first order list.
    QTest::addRow("neither") << QStringList{} << 25 << false;
    QTest::addRow("largest page 500") << QStringList{"--prosper-largest-page", "500"} << 500 << false;
    QTest::addRow("largest page 1") << QStringList{"--prosper-largest-page", "1"} << 1 << false;
    QTest::addRow("newest first") << QStringList{"--prosper-orders-newest-first"} << 25 << true;
    QTest::addRow("both") << QStringList{"--prosper-orders-newest-first", "--prosper-largest-page", "100"}
                          << 100 << true;
    // Zero, text and a missing value are all refused, and the message must name the option.
    QTest::addRow("largest page 0") << QStringList{"--prosper-largest-page", "0"} << 0 << false;
    QTest::addRow("largest page not a number") << QStringList{"--prosper-largest-page", "many"} << 0 << false;
    QTest::addRow("largest page without a value") << QStringList{"--prosper-largest-page"} << 0 << false;
}

// `parseOptions` takes a full argument list, program name first; `--db` is passed in every row.
void TestProsperFace::pageOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, largestPage);
    QString why;
    // `why` receives the reason when parsing fails; the refused rows check it names the option.
    const auto options = parseOptions(QStringList{"quorvane-market", "--db", "m.db"} + arguments, &why);
    if (largestPage == 0) {
        QVERIFY(!options);
        QVERIFY2(why.contains("--prosper-largest-page"), qPrintable(why));
        return;
    }
    QVERIFY2(options, qPrintable(why));
    QCOMPARE(options->prosper.largestPage, largestPage);
    QTEST(options->prosper.ordersNewestFirst, "newestFirst");
}

// From the moment Prosper takes a bid, the bid holds its cash and the listing counts as invested in;
// once it settles, what it did not place comes back.
void TestProsperFace::pendingBidsHoldCashAndCountAsInvested()
{
    // Listing numbers that the given caller, Alice by default, counts as invested in.
    const auto investedIn = [this](const QString &token = {}) {
        return listingNumbers(call("GET", "/listingsvc/v2/listings/?invested=true", {}, token).body.object());
    };
    const auto cash = [this](const QString &token = {}) {
        return call("GET", "/v1/accounts/prosper/?filters=AVAILABLE_CASH", {}, token)
            .body["available_cash_balance"]
            .toDouble();
    };
    // Listing 3 has 50 left: its bid of 100 places 50.
    const ProsperReply r = call("POST", "/v1/orders/", bids({{1, 100}, {3, 100}}));
    // Placing the order holds 100 for each bid at once, though listing 3 can only take 50 of its
    // bid.
    QCOMPARE(r.status, 200);
    QCOMPARE(cash(), 800.0);
    QCOMPARE(store_->summary(1111)["availableCash"].toDouble(), 800.0);
    // Both listings count as invested from placement, before any note exists.
    QCOMPARE(investedIn(), (QList<qint64>{1, 3}));
    const QJsonObject one =
        call("GET", "/listingsvc/v2/listings/?invested=true").body["result"][0].toObject();
    // Nothing is owned yet, so the participation amount stays 0 while the bid is pending.
    QCOMPARE(one["amount_participation"].toDouble(), 0.0);
    QCOMPARE(
        listingNumbers(call("GET", "/listingsvc/v2/listings/?invested=false&biddable=true").body.object()),
        (QList<qint64>{2, 4, 13}));
    // Pending bids still count toward total account value: 800 of cash plus 200 held gives 1000.
    const QJsonObject account = call("GET", "/v1/accounts/prosper/").body.object();
    // Pending amounts are grouped by rating: listing 1, grade A, reports as AA.
    QCOMPARE(account["total_account_value"].toDouble(), 1000.0);
    QCOMPARE(account["pending_bids"]["AA"].toDouble(), 100.0);

    // Bob's $60 hold his first bid of 50, not his second of 25: it is left to fail when it settles.
    const QString bob = signIn(kBobLogin);
    // The order is accepted even though only the first bid can be covered.
    QCOMPARE(call("POST", "/v1/orders/", bids({{2, 50}, {4, 25}}), bob).status, 200);
    // 60 less the 50 held; the 25 bid on listing 4 holds nothing because only 10 is left.
    QCOMPARE(cash(bob), 10.0);
    QCOMPARE(investedIn(bob), (QList<qint64>{2, 4}));
    QCOMPARE(investedIn(), (QList<qint64>{1, 3}));

    // At the settle delay, Alice's unplaced 50 on listing 3 returns, giving 850.
    now_ = now_.addMSecs(kDefaultSettleMs);
    QCOMPARE(cash(), 850.0);
    QCOMPARE(investedIn(), (QList<qint64>{1, 3}));
    QCOMPARE(cash(bob), 10.0);
    // The bid on listing 4 failed, so that listing no longer counts as invested for Bob.
    QCOMPARE(investedIn(bob), (QList<qint64>{2}));
    // 850 of cash plus 150 in notes keeps the account at 1000.
    QCOMPARE(call("GET", "/v1/accounts/prosper/").body["total_account_value"].toDouble(), 1000.0);
}

// A file of an older marketplace, whose bids held no cash, is taken as it is: the column is added, and a
// bid pending in it settles against the cash as it did.
void TestProsperFace::olderFileGainsTheHeldColumn()
{
    // The face is dropped before the schema change, so it cannot use the table while it is
    // rebuilt.
    face_.reset();
    // Works on the store's own connection, so these statements change the same database the face
    // will open.
    QSqlDatabase db = QSqlDatabase::database(store_->connectionName());
    QSqlQuery q(db);
    QVERIFY(q.exec("DROP TABLE prosper_bids"));
    // Recreates the bids table without the column that records held cash.
    QVERIFY(q.exec("CREATE TABLE prosper_bids (order_id TEXT NOT NULL, position INTEGER NOT NULL,"
                   " listing_id INTEGER NOT NULL, amount INTEGER NOT NULL, status TEXT NOT NULL,"
                   " result TEXT NOT NULL, placed INTEGER NOT NULL, PRIMARY KEY (order_id, position))"));
    // A due time of 0 makes this order due at once against any clock.
    QVERIFY(q.exec("INSERT INTO prosper_orders (order_id, investor_id, order_ms, due_ms, status) VALUES"
                   " ('old', 1111, 0, 0, 'IN_PROGRESS')"));
    QVERIFY(q.exec("INSERT INTO prosper_bids VALUES ('old', 0, 1, 100, 'PENDING', 'NONE', 0)"));
    // Opening the face must add the missing column to the existing table.
    newFace();
    // A second opening finds the column already there, and opening must still succeed.
    newFace(); // a second opening finds the column there
    alice_ = signIn(kAliceLogin);
    // The old pending bid held nothing, so the cash is still whole before settlement.
    QCOMPARE(store_->summary(1111)["availableCash"].toDouble(), 1000.0);
    const ProsperReply r = call("GET", "/v1/orders/old");
    QCOMPARE(r.body["bid_requests"][0]["bid_amount_placed"].toDouble(), 100.0);
    // Settlement of the old bid takes its full 100 from cash, as if nothing had been held.
    QCOMPARE(store_->summary(1111)["availableCash"].toDouble(), 900.0);
}

// Mixes notes bought through the store with a pending bid through the face, and checks how each is
// counted in the account figures.
void TestProsperFace::accountFigures()
{
    // Listing 3 is filled by this buy, listing 2 stays in funding; the bid on listing 4 is still pending.
    QVERIFY(
        store_->placeOrder(1111, {OrderLine{3, 50, std::nullopt}, OrderLine{2, 50, std::nullopt}}, now_).ok);
    // A 75 bid on listing 4, grade G, left pending because the clock does not move.
    QCOMPARE(call("POST", "/v1/orders/", bids({{4, 75}})).status, 200);
    const QJsonObject a = call("GET", "/v1/accounts/prosper/").body.object();
    // The pending bid holds its 75.
    QCOMPARE(a["available_cash_balance"].toDouble(), 825.0);
    // Only the note on listing 3, whose loan is now fully funded, counts as outstanding principal.
    QCOMPARE(a["outstanding_principal_on_active_notes"].toDouble(), 50.0);
    QCOMPARE(a["pending_investments_primary_market"].toDouble(), 50.0);
    // Listing 3 (grade C) reports as B, listing 2 (grade B) as A; a rating with nothing in it is
    // reported as 0, not left out.
    QCOMPARE(a["invested_notes"]["B"].toDouble(), 50.0);
    QCOMPARE(a["invested_notes"]["A"].toDouble(), 50.0);
    QCOMPARE(a["invested_notes"]["AA"].toDouble(), 0.0);
    // Listing 4 (grade G) reports as HR.
    QCOMPARE(a["pending_bids"]["HR"].toDouble(), 75.0);
    // 825 of cash, 50 in each note, and 75 pending.
    QCOMPARE(a["total_account_value"].toDouble(), 1000.0);
    QCOMPARE(call("GET", "/v1/accounts/prosper?filters=AVAILABLE_CASH").body.object(),
             (QJsonObject{{"available_cash_balance", 825.0}}));
}

// Serves both faces through one real HTTP server, with the Prosper throttle at one request per
// second, and checks that the Lending Club paths are not throttled with it.
void TestProsperFace::throttleOverHttpBesideLendingClub()
{
    // Replaces the fixture face with a throttled one; the same face is then handed to the server.
    newFace(1);
    MarketService lendingClub(*store_, 0,
                              ServiceClocks{[this] { return now_; }, [this] { return monotonicMs_; }});
    MarketServer server(lendingClub);
    server.setProsperFace(face_.get());
    // Port 0 asks for any free port; `listen` returns the one bound, or 0 on failure.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    QNetworkAccessManager nam;
    // Every request is sent as a form post when it has a body and as a GET otherwise, and
    // `waitFor` blocks until the reply has finished.
    auto send = [&](const QString &path, const QByteArray &authorization, const QByteArray &body = {}) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        request.setRawHeader("Authorization", authorization);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = body.isEmpty() ? nam.get(request) : nam.post(request, body);
        waitFor(reply);
        return reply;
    };

    QNetworkReply *reply = send("/v1/security/oauth/token", {}, grantForm(kAliceLogin));
    const HttpResult token = readResult(reply);
    QCOMPARE(token.status, 200);
    const QByteArray bearer = "bearer " + token.json["access_token"].toString().toUtf8();
    QCOMPARE(readResult(send("/v1/accounts/prosper/", bearer)).status, 200);

    // The monotonic clock has not moved since the sign-in and the account call, so this request is
    // throttled.
    reply = send("/listingsvc/v2/listings/?biddable=true", bearer);
    // The header is read before `readResult` consumes the reply.
    QCOMPARE(reply->rawHeader("Retry-After"), QByteArray("1"));
    const HttpResult throttled = readResult(reply);
    QCOMPARE(throttled.status, 429);
    QCOMPARE(throttled.json["errors"][0]["code"].toString(), "too_many_requests");
    QCOMPARE(throttled.json["errors"][0]["message"].toString(),
             "The request limit has been exceeded - you are temporarily throttled");
    QVERIFY(QDateTime::fromString(throttled.json["timestamp"].toString(), Qt::ISODateWithMs).isValid());
    // The Lending Club face on the same server keeps its own answers.
    const HttpResult listing = readResult(send("/api/investor/v1/loans/listing", "KEY-A"));
    QCOMPARE(listing.status, 200);
    QVERIFY(listing.json.contains("asOfDate"));
    // A path neither face knows gets the 404 `NOT_FOUND` body.
    const HttpResult unknown = readResult(send("/v1/loans/", bearer));
    QCOMPARE(unknown.status, 404);
    QCOMPARE(unknown.json["errors"][0]["code"].toString(), "NOT_FOUND");

    // Only the monotonic clock governs the throttle; a full second later the same token is served
    // again.
    monotonicMs_ += 1000;
    QCOMPARE(readResult(send("/listingsvc/v2/listings", bearer)).status, 200);
}

// Our answers keep the shapes captured from the real service.
void TestProsperFace::capturedShapes()
{
    // Relative path of the captured answers; `READ_SHARED` loads each file into the given buffer.
    const QString dir = QStringLiteral("real-answers/prosper/derived/");
    QByteArray refusal;
    READ_SHARED(dir + "cwalsh525__liveLongAndProsperBot__search_and_destroy.py__ORD0019_answer.json",
                refusal);
    QByteArray throttle;
    READ_SHARED(dir + "cwalsh525__liveLongAndProsperBot__app_run.log__throttled_answer.json", throttle);
    const QJsonObject captured = QJsonDocument::fromJson(refusal).object();
    // Listing 6 is pending completion, so this order gets the refusal to compare with the captured
    // one.
    const QJsonObject ours = call("POST", "/v1/orders", bids({{kPendingListing, 25}})).body.object();
    QCOMPARE(ours.keys(), captured.keys());
    // Listing numbers in brackets are replaced by "[N]" on both sides, so only the fixed wording
    // is compared.
    QCOMPARE(ours["message"].toString().replace("[6]", "[N]"),
             captured["message"].toString().replace(QRegularExpression("\\[\\d+\\]"), "[N]"));

    // A face limited to one request per second; because the face is new, Alice must sign in again.
    newFace(1);
    alice_ = signIn(kAliceLogin);
    call("GET", "/v1/notes");
    // The second notes call in the same monotonic second is throttled.
    const QJsonObject throttled = call("GET", "/v1/notes").body.object();
    const QJsonObject capturedThrottle = QJsonDocument::fromJson(throttle).object();
    QCOMPARE(throttled.keys(), capturedThrottle.keys());
    // The `errors` arrays must match the captured answer exactly, while the other fields are
    // compared by key only.
    QCOMPARE(throttled["errors"], capturedThrottle["errors"]);
}

// Each row is a starting time and the first release that must follow it, with times written in New
// York time unless in UTC.
void TestProsperFace::easternReleases_data()
{
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("next");

    const QTimeZone ny("America/New_York");
    // Before noon on a weekday, the next release is that day's noon.
    QTest::addRow("weekday morning") << QDateTime(QDate(2026, 12, 16), QTime(9, 0), ny)
                                     << QDateTime(QDate(2026, 12, 16), QTime(12, 0), ny);
    // A release is strictly after the given time, so exactly at noon the answer is the 18:00 one.
    QTest::addRow("exactly at noon: the evening one") << QDateTime(QDate(2026, 12, 16), QTime(12, 0), ny)
                                                      << QDateTime(QDate(2026, 12, 16), QTime(18, 0), ny);
    // After the Friday evening release, the weekend is skipped to Monday noon.
    QTest::addRow("friday evening: monday noon") << QDateTime(QDate(2026, 12, 18), QTime(18, 30), ny)
                                                 << QDateTime(QDate(2026, 12, 21), QTime(12, 0), ny);
    QTest::addRow("saturday") << QDateTime(QDate(2026, 12, 19), QTime(12, 0), ny)
                              << QDateTime(QDate(2026, 12, 21), QTime(12, 0), ny);
    // 12:00 is 16:00 UTC in summer and 17:00 in winter.
    QTest::addRow("summer time, from UTC") << QDateTime(QDate(2026, 7, 1), QTime(15, 0), Qt::UTC)
                                           << QDateTime(QDate(2026, 7, 1), QTime(16, 0), Qt::UTC);
    QTest::addRow("winter time, from UTC") << QDateTime(QDate(2026, 12, 16), QTime(16, 30), Qt::UTC)
                                           << QDateTime(QDate(2026, 12, 16), QTime(17, 0), Qt::UTC);
}

// Compared in UTC, so the rows may be written in either zone.
void TestProsperFace::easternReleases()
{
    QFETCH(QDateTime, after);
    QFETCH(QDateTime, next);
    // Without zone data, New York time cannot be computed, so the test is skipped.
    if (!QTimeZone("America/New_York").isValid())
        QSKIP("no time zone data");
    // The expected time is converted to UTC; the comparison requires the function to return the
    // same instant.
    QCOMPARE(nextEasternRelease(after), next.toUTC());
}

// Drives a `LoanReleaser` with Eastern releases switched on across noon, and checks that the new
// loans carry noon as their listing time.
void TestProsperFace::releaserListsAtEasternTimes()
{
    if (!QTimeZone("America/New_York").isValid())
        QSKIP("no time zone data");
    const QDateTime noon(QDate(2026, 12, 16), QTime(12, 0), QTimeZone("America/New_York"));
    // Starts 50 ms before noon, so the first release is still ahead when the releaser starts.
    QDateTime clock = noon.addMSecs(-50);
    LoanReleaser releaser(*store_, 1, 3, 0, [&] { return clock; });
    releaser.setEasternReleases(true);
    QSignalSpy released(&releaser, &LoanReleaser::released);
    QString error;
    QVERIFY(releaser.start(&error));
    const int before = store_->releaseCount();
    // Moving the captured clock to noon is what lets the release fire; `QTRY_COMPARE` keeps the
    // event loop running until the signal arrives.
    clock = noon;
    QTRY_COMPARE(released.size(), 1);
    QCOMPARE(store_->releaseCount(), before + 1);
    // The new loans are listed at noon Eastern, which is 17:00 UTC in winter.
    QVERIFY(store_->loan(store_->nextLoanId() - 1)->listD == noon);
    QCOMPARE(store_->loan(store_->nextLoanId() - 1)->listD.toUTC().time(), QTime(17, 0));
}

// Rows are extra command-line arguments and a fragment the error must contain, with an empty
// fragment meaning accepted.
void TestProsperFace::signInOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // empty: accepted

    // An account spec for investor 1111, which a sign-in must refer to in order to be accepted.
    const QString account = "KEY-A:1111:10:1:Main";
    // A sign-in has six colon-separated fields, and the password is the last one; "se:cret" shows
    // a colon inside the password is kept.
    QTest::addRow("sign-in on the command line")
        << QStringList{"--create-account", account, "--prosper-login", "1111:cid:sec:me@x:se:cret"} << "";
    QTest::addRow("sign-ins in a file")
        << QStringList{"--create-account", account, "--prosper-logins", "@file"} << "";
    QTest::addRow("no such account") << QStringList{"--prosper-login", "1111:cid:sec:me@x:se:cret"}
                                     << "needs --create-account";
    // An empty password after the last colon is refused.
    QTest::addRow("no password") << QStringList{"--create-account", account, "--prosper-login",
                                                "1111:cid:sec:me@x:"}
                                 << "lacks";
    // The investor field must be numeric.
    QTest::addRow("investor not a number")
        << QStringList{"--create-account", account, "--prosper-login", "x:cid:sec:me@x:se:cret"}
        << "not a valid investor id";
    // A sign-in file that cannot be opened is refused; the "@file" rows instead read the file the
    // test writes.
    QTest::addRow("no file") << QStringList{"--prosper-logins", "/nonexistent/logins"} << "cannot read";
    QTest::addRow("negative settle delay")
        << QStringList{"--prosper-settle-ms", "-1"} << "--prosper-settle-ms";
}

// The file is written before parsing, so the "@file" row can point at it.
void TestProsperFace::signInOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFile file(dir_->filePath("logins"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A comment line, CRLF line ends and a blank line must all be skipped, leaving one sign-in.
    file.write("# the demo sign-in\r\n\r\n1111:cid:sec:me@x:se:cret\r\n");
    file.close();
    // Swaps the placeholder for the real path of the written file.
    arguments.replaceInStrings("@file", file.fileName());

    QString why;
    const auto options = parseOptions(QStringList{"quorvane-market", "--db", "m.db"} + arguments, &why);
    if (error.isEmpty()) {
        QVERIFY2(options, qPrintable(why));
        QCOMPARE(options->prosper.logins.size(), 1);
        // Splitting keeps the colon inside the password.
        QCOMPARE(options->prosper.logins.first().password, "se:cret");
        QCOMPARE(options->prosper.logins.first().investorId, 1111);
        return;
    }
    QVERIFY(!options);
    QVERIFY2(why.contains(error), qPrintable(why));
    // Error messages must never echo the password or the client secret.
    QVERIFY(!why.contains("se:cret") && !why.contains(":sec:"));
}

// A sign-in file that is no file, or far too large for one, is refused before it is read: a device or a
// huge file would fill the memory, a FIFO would wait for a writer.
void TestProsperFace::signInFileRefused_data()
{
    // Each row names what to put at the sign-in path and the tail the error must end with, with an
    // empty tail meaning the file is read.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // empty: read

    QTest::addRow("a device") << "device"
                              << "not a regular file";
    QTest::addRow("a link to a device") << "device link"
                                        << "not a regular file";
    QTest::addRow("a FIFO") << "fifo"
                            << "not a regular file";
    QTest::addRow("a folder") << "folder"
                              << "not a regular file";
    QTest::addRow("one byte over the limit") << "over"
                                             << "larger than 1048576 bytes";
    QTest::addRow("a huge sparse file") << "huge"
                                        << "larger than 1048576 bytes";
    QTest::addRow("just at the limit") << "at"
                                       << "";
}

// Builds the chosen kind of object at the sign-in path, or uses /dev/zero directly, then reads it
// with `readProsperLogins`.
void TestProsperFace::signInFileRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const QString path = dir_->filePath("logins");
    // `mkfifo` takes the path in the file system's own byte encoding.
    const QByteArray native = QFile::encodeName(path);
    const QByteArray login = "1111:cid:sec:me@x:se:cret\n";
    QFile file(path);
    if (kind == "device") {
        // The device row reads /dev/zero itself; the check only ensures it exists, and nothing is
        // created at the sign-in path.
        QVERIFY(QFileInfo("/dev/zero").exists());
    } else if (kind == "device link") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir(dir_->path()).mkdir("logins"));
    } else if (kind == "huge") {
        // 8 GiB by resizing alone, with no data written, so the file is sparse and the test stays
        // cheap.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(8) << 30));
    } else {
        // Comment lines up to the size, and one sign-in at the end.
        const qint64 size = kMaxLoginsFileBytes + (kind == "over" ? 1 : 0);
        // Fills with '#' so that, once the sign-in line is appended, the file is exactly `size`
        // bytes.
        QByteArray bytes(size - login.size(), '#');
        // A newline every 80 bytes turns the padding into comment lines of 79 characters.
        for (qsizetype i = 79; i < bytes.size(); i += 80)
            bytes[i] = '\n';
        // The padding ends on a newline, so the sign-in starts its own line.
        bytes.back() = '\n';
        // The only sign-in is the last line, so an accepted file must have been read to the end.
        bytes += login;
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == size);
    }
    file.close();

    QString why;
    // The error must start with "cannot read " and end with the row's reason.
    const auto logins = readProsperLogins(kind == "device" ? "/dev/zero" : path, &why);
    if (error.isEmpty()) {
        QVERIFY2(logins, qPrintable(why));
        QCOMPARE(logins->size(), 1);
        QCOMPARE(logins->first().password, "se:cret");
        return;
    }
    QVERIFY(!logins);
    QVERIFY2(why.startsWith("cannot read ") && why.endsWith(error), qPrintable(why));
}

// The real executable: the options reach the face, and bids settle on their own, seen on the other face.
void TestProsperFace::marketProcess()
{
    // A sign-in file for the executable, with the same password as `kAliceLogin`, colons and
    // spaces included.
    QFile logins(dir_->filePath("logins"));
    QVERIFY(logins.open(QIODevice::WriteOnly));
    // The password is the rest of the line after the fifth colon.
    logins.write("1111:alice-client:alice-secret:alice@example.com:pa:ss word+1\n");
    logins.close();
    MarketProcess market;
    // Short settle delay, throttling off, and listing 100001 marked pending completion; the test
    // expects 100000 to be biddable.
    const quint16 port = market.start({"--db", dir_->filePath("process.db"), "--create-account",
                                       "KEY-A:1111:1000:11:Main", "--prosper-logins", logins.fileName(),
                                       "--prosper-settle-ms", "100", "--prosper-pending-completion", "100001",
                                       "--prosper-requests-per-second", "0", "--min-interval-ms", "0"});
    QVERIFY(port != 0);
    QNetworkAccessManager nam;
    auto send = [&](const QString &path, const QByteArray &authorization, const QByteArray &body = {}) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        request.setRawHeader("Authorization", authorization);
        // Order bodies are JSON and token bodies are forms, so the content type is chosen by the
        // body's first byte.
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          body.startsWith('{') ? "application/json" : "application/x-www-form-urlencoded");
        QNetworkReply *reply = body.isEmpty() ? nam.get(request) : nam.post(request, body);
        waitFor(reply);
        return readResult(reply);
    };
    const HttpResult token = send("/v1/security/oauth/token", {}, grantForm(kAliceLogin));
    QCOMPARE(token.status, 200);
    const QByteArray bearer = "bearer " + token.json["access_token"].toString().toUtf8();

    // Mixing the biddable listing with the pending one refuses the whole order with ORD0019.
    const HttpResult refused = send("/v1/orders/", bearer, bids({{100000, 25}, {100001, 25}}));
    QCOMPARE(refused.status, 400);
    QCOMPARE(refused.json["code"].toString(), "ORD0019");
    // The same bid on its own is accepted and left in progress.
    const HttpResult placed = send("/v1/orders/", bearer, bids({{100000, 25}}));
    QCOMPARE(placed.status, 200);
    QCOMPARE(placed.json["order_status"].toString(), "IN_PROGRESS");

    // Only the Prosper face settles on a request: the Lending Club face waits for the market's own timer.
    auto lendingClubNotes = [&] {
        // Asks the Lending Club face for Alice's notes using her account key.
        return send("/api/investor/v1/accounts/1111/notes", "KEY-A").json["myNotes"];
    };
    // Polls for up to ten seconds until the market settles the order on its own, with no further
    // Prosper request.
    QTRY_COMPARE_WITH_TIMEOUT(lendingClubNotes().toArray().size(), 1, 10000);
    QCOMPARE(lendingClubNotes()[0]["loanId"].toInteger(), 100000);
    QVERIFY(market.stop());
}

// Creates the application object these tests need, including the event loop used by the HTTP,
// signal and polling tests.
QTEST_MAIN(TestProsperFace)
#include "tst_prosperface.moc"
