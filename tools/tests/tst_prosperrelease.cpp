// A release used to its end with Prosper: failed searches tried again within the listing wait, an order
// whose token was refused sent once more, listings Prosper refuses dropped one by one.
#include "BuyRig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace buyrig;

namespace {

const QByteArray kCash = "{\"available_cash_balance\":1000}";
const QByteArray kThrottle = "{\"errors\":[{\"code\":\"too_many_requests\",\"message\":\"slow down\"}]}";

CannedAnswer withRetryAfter(int status, const QByteArray &body, const QByteArray &retryAfter)
{
    return {status, body, 0, false,
            "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nContent-Type: application/json\r\n" +
                "Retry-After: " + retryAfter + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body};
}

CannedAnswer unbiddable(qint64 listing)
{
    return {400, "{\"code\":\"ORD0019\",\"message\":\"Listing [" + QByteArray::number(listing) +
                     "] is in status [PENDING_COMPLETION] and cannot currently accept bids.\"}"};
}

CannedAnswer placed(const QList<qint64> &listings)
{
    QList<std::tuple<qint64, QByteArray, double>> bids;
    for (qint64 listing : listings)
        bids << std::tuple<qint64, QByteArray, double>{listing, "INVESTED", 25};
    return {200, orderAnswer("ord-1", "COMPLETED", bids)};
}

// The listings each order sent named, in turn.
QList<QList<qint64>> orderedListings(const BuyRig &rig)
{
    QList<QList<qint64>> orders;
    for (const RecordedRequest &request : rig.requestsTo("/v1/orders/")) {
        if (request.method != "POST")
            continue;
        QList<qint64> listings;
        const QJsonArray bids = QJsonDocument::fromJson(request.body)["bid_requests"].toArray();
        for (const QJsonValue &bid : bids)
            listings << bid["listing_id"].toInteger();
        orders << listings;
    }
    return orders;
}

} // namespace

Q_DECLARE_METATYPE(QList<CannedAnswer>)
Q_DECLARE_METATYPE(QList<QList<qint64>>)

class TestProsperRelease : public QObject
{
    Q_OBJECT

private slots:
    void release_data();
    void release();
};

void TestProsperRelease::release_data()
{
    QTest::addColumn<QList<CannedAnswer>>("searches"); // the listing search's answers, in turn
    QTest::addColumn<QList<CannedAnswer>>("orders");   // the order's answers, in turn
    QTest::addColumn<int>("listingWaitSeconds");
    QTest::addColumn<QList<QList<qint64>>>("ordered"); // the listings of each order sent
    QTest::addColumn<QByteArray>("said");              // a line of the result, or its start
    QTest::addColumn<QList<qint64>>("liveBids");       // listings the account's order list shows bid on

    const CannedAnswer listed{200, listings({1, 2, 3, 4})};
    const CannedAnswer unavailable{503, "{\"errors\":[{\"code\":\"SYS0001\",\"message\":\"down\"}]}"};
    const CannedAnswer slow{200, listings({1, 2, 3, 4}), 1500};
    const QList<CannedAnswer> ok{placed({1, 2, 3, 4})};
    const QList<QList<qint64>> once{{4, 3, 2, 1}}; // the best rate first

    QTest::addRow("one 503, then the listing")
        << QList<CannedAnswer>{unavailable, listed} << ok << 20 << once
        << QByteArray("1 search failed and was tried again: ") << QList<qint64>{};
    QTest::addRow("a storm of throttles, Retry-After large and small")
        << QList<CannedAnswer>{withRetryAfter(429, kThrottle, "0"),
                               withRetryAfter(429, kThrottle, "1"),
                               withRetryAfter(429, kThrottle, "999999999999"),
                               CannedAnswer{429, kThrottle},
                               withRetryAfter(429, kThrottle, "Wed, 21 Oct 2015 07:28:00 GMT"),
                               listed}
        << ok << 30 << once << QByteArray("searches failed and were tried again; the last: ")
        << QList<qint64>{};
    QTest::addRow("a search that times out")
        << QList<CannedAnswer>{slow, listed} << ok << 20 << once
        << QByteArray("1 search failed and was tried again: ") << QList<qint64>{};
    QTest::addRow("the service down for the whole wait")
        << QList<CannedAnswer>{unavailable} << ok << 3 << QList<QList<qint64>>{}
        << QByteArray("Error: No search of the listing succeeded within 3 seconds") << QList<qint64>{};
    QTest::addRow("a token refused on the order: renewed, sent once more")
        << QList<CannedAnswer>{listed}
        << QList<CannedAnswer>{{401, "{\"error\":\"invalid_token\",\"error_description\":\"expired\"}"},
                               placed({1, 2, 3, 4})}
        << 20 << QList<QList<qint64>>{{4, 3, 2, 1}, {4, 3, 2, 1}}
        << QByteArray("The service's answer, order ord-1:") << QList<qint64>{};
    QTest::addRow("two listings that cannot take bids in an order of four")
        << QList<CannedAnswer>{listed} << QList<CannedAnswer>{unbiddable(2), unbiddable(4), placed({1, 3})}
        << 20 << QList<QList<qint64>>{{4, 3, 2, 1}, {4, 3, 1}, {3, 1}}
        << QByteArray("The service's answer, order ord-1:") << QList<qint64>{};
    QTest::addRow("every listing refused in turn")
        << QList<CannedAnswer>{listed}
        << QList<CannedAnswer>{unbiddable(4), unbiddable(3), unbiddable(2), unbiddable(1), placed({})} << 20
        << QList<QList<qint64>>{{4, 3, 2, 1}, {3, 2, 1}, {2, 1}, {1}}
        << QByteArray("The service refused the order because loan 1 cannot take bids now") << QList<qint64>{};
    // Another folder, session or restored journal sent it: only Prosper's order list tells.
    QTest::addRow("a listing the account already bid on")
        << QList<CannedAnswer>{listed} << ok << 20 << QList<QList<qint64>>{{3, 2, 1}}
        << QByteArray(
               "Left out, the account already has a bid on them (an order of another folder, session or "
               "run): 4")
        << QList<qint64>{4};
}

void TestProsperRelease::release()
{
    QFETCH(QList<CannedAnswer>, searches);
    QFETCH(QList<CannedAnswer>, orders);
    QFETCH(int, listingWaitSeconds);
    QFETCH(QList<QList<qint64>>, ordered);
    QFETCH(QByteArray, said);
    QFETCH(QList<qint64>, liveBids);
    QList<std::tuple<qint64, QByteArray, double>> bids;
    for (qint64 listing : liveBids)
        bids << std::tuple<qint64, QByteArray, double>{listing, "PENDING", 0};
    const QByteArray orderList =
        liveBids.isEmpty() ? page({}) : page({orderAnswer("ord-0", "PENDING", bids)});

    QTemporaryDir dir;
    ProsperLimits limits;
    limits.answerTimeoutMs = 1000;
    limits.throttleRetries = 1; // each search gives up after a second throttle: the buyer tries again
    limits.firstBackoffMs = 10;
    limits.retryAfterCapMs = 500;
    BuyRig rig(dir, ServiceKind::Prosper,
               {{"/v1/accounts/prosper/", {{200, kCash}}},
                {"/v1/notes/", {{200, notesPage({})}}},
                {"/listingsvc/v2/listings/", searches},
                {"/v1/security/oauth/token",
                 {{200, "{\"access_token\":\"NEW\",\"token_type\":\"bearer\","
                        "\"refresh_token\":\"R2\",\"expires_in\":3599}"}}},
                {"/v1/orders/", orders},
                {"/v1/orders/?", {{200, orderList}}}},
               listingWaitSeconds, limits);
    const QList<QByteArray> lines = rig.realBuy();
    const QByteArray text = lines.join('\n');
    QCOMPARE(orderedListings(rig), ordered);
    // The release is searched before anything else is asked for, and no note is read: the account may
    // hold a hundred thousand.
    const auto first =
        std::find_if(rig.fake.requests.begin(), rig.fake.requests.end(),
                     [](const RecordedRequest &r) { return !r.path.startsWith("/v1/security/"); });
    QVERIFY(first != rig.fake.requests.end());
    QVERIFY2(first->path.startsWith("/listingsvc/"), first->path.constData());
    QVERIFY(rig.requestsTo("/v1/notes/").isEmpty());
    QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QByteArray &l) { return l.contains(said); }),
             text.constData());
    // One intent per order sent, and never an order sent twice under one key.
    const QString journalPath = rig.dirs.programFile(kOrderJournalFileName);
    const QByteArray journal = fileExists(journalPath) ? readWholeFile(journalPath, FileErrors::Stream) : "";
    QCOMPARE(journal.count("\"type\":\"intent\""),
             qsizetype(ordered.size() - (ordered.size() > 1 && ordered.at(0) == ordered.at(1))));
}

QTEST_GUILESS_MAIN(TestProsperRelease)
#include "tst_prosperrelease.moc"
