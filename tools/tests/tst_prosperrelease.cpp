// A release used to its end with Prosper: failed searches tried again within the listing wait, an order
// whose token was refused sent once more, listings Prosper refuses dropped one by one and not chosen again
// for an hour.
#include "BuyRig.h"
#include "common/RefusedListings.h"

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
    void refusedListingKeptOutForAnHour_data();
    void refusedListingKeptOutForAnHour();
    void refusalsReadFromTheJournal_data();
    void refusalsReadFromTheJournal();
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
    QCOMPARE(readOrderJournal(journal).size(), journal.count("\"type\":\"intent\"")); // a key each
}

void TestProsperRelease::refusedListingKeptOutForAnHour_data()
{
    QTest::addColumn<int>("laterSecs");    // the second run's clock against the first's
    QTest::addColumn<bool>("otherFolder"); // the second run in another program folder of the account
    QTest::addColumn<bool>("keptOut");

    QTest::addRow("ten minutes later") << 600 << false << true;
    QTest::addRow("59 minutes later") << 59 * 60 << false << true;
    QTest::addRow("61 minutes later") << 61 * 60 << false << false;
    QTest::addRow("another folder, ten minutes later") << 600 << true << true;
    QTest::addRow("another folder, 61 minutes later") << 61 * 60 << true << false;
    QTest::addRow("the clock stepped back half an hour") << -30 * 60 << false << true;
    QTest::addRow("the clock stepped back two hours") << -2 * 3600 << false << false;
    QTest::addRow("the clock stepped two days ahead") << 2 * 86400 << false << false;
}

// The first run's order of four is refused for listing 2 and sent again without it; the second run, with
// listing 5 new, leaves 1, 3 and 4 out (bid on) and 2 as long as the refusal is within the hour.
void TestProsperRelease::refusedListingKeptOutForAnHour()
{
    QFETCH(int, laterSecs);
    QFETCH(bool, otherFolder);
    QFETCH(bool, keptOut);

    const auto answers = [](const QList<qint64> &listed, const QList<CannedAnswer> &orders) {
        return Answers{{"/v1/accounts/prosper/", {{200, kCash}}},
                       {"/v1/notes/", {{200, notesPage({})}}},
                       {"/listingsvc/v2/listings/", {{200, listings(listed)}}},
                       {"/v1/security/oauth/token",
                        {{200, "{\"access_token\":\"NEW\",\"token_type\":\"bearer\","
                               "\"refresh_token\":\"R2\",\"expires_in\":3599}"}}},
                       {"/v1/orders/", orders},
                       {"/v1/orders/?", {{200, page({})}}}};
    };
    QTemporaryDir dir, otherDir;
    BuyRig first(dir, ServiceKind::Prosper, answers({1, 2, 3, 4}, {unbiddable(2), placed({4, 3, 1})}), 20);
    first.realBuy();
    QCOMPARE(orderedListings(first), (QList<QList<qint64>>{{4, 3, 2, 1}, {4, 3, 1}}));

    const Answers later = answers({1, 2, 3, 4, 5}, {placed({5, 2})});
    std::unique_ptr<BuyRig> other;
    if (otherFolder) {
        other = std::make_unique<BuyRig>(otherDir, ServiceKind::Prosper, later, 20);
        qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit()); // the same user's
    } else {
        for (const auto &[path, answer] : later)
            first.fake.on(path, answer);
    }
    BuyRig &second = other ? *other : first;
    second.clock.offsetSecs = laterSecs;
    const QList<QByteArray> lines = second.realBuy();
    const QByteArray text = lines.join('\n');
    const QList<qint64> expected = keptOut ? QList<qint64>{5} : QList<qint64>{5, 2};
    QCOMPARE(orderedListings(second).last(), expected);
    QCOMPARE(lines.contains("Left out, Prosper refused a bid on them within the hour: 2"), keptOut);
    QVERIFY2(!text.contains("Error"), text.constData());
}

void TestProsperRelease::refusalsReadFromTheJournal_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<std::optional<int>>("agoSecs"); // the line's time before now; none: it cannot be read
    QTest::addColumn<QString>("service");
    QTest::addColumn<QList<qint64>>("refused");

    const QString opening = QStringLiteral("Prosper refused the order (Bad Request): ");
    const QString refusal =
        opening + "ORD0019 Listing [2] is in status [PENDING_COMPLETION] and cannot currently accept bids.";
    const QList<qint64> two{2};
    const QList<qint64> none;

    QTest::addRow("a minute ago") << JournalStatus::failed << refusal << std::optional(60) << kService << two;
    QTest::addRow("59 minutes ago") << JournalStatus::failed << refusal << std::optional(3540) << kService
                                    << two;
    QTest::addRow("an hour ago") << JournalStatus::failed << refusal << std::optional(3600) << kService
                                 << none;
    QTest::addRow("59 minutes ahead of the clock")
        << JournalStatus::failed << refusal << std::optional(-3540) << kService << two;
    QTest::addRow("an hour ahead of the clock")
        << JournalStatus::failed << refusal << std::optional(-3600) << kService << none;
    QTest::addRow("a time that cannot be read")
        << JournalStatus::failed << refusal << std::optional<int>() << kService << none;
    QTest::addRow("after another error")
        << JournalStatus::failed << opening + "ORD0001 Listing [3] is odd; ORD0019 Listing [2] is closed"
        << std::optional(60) << kService << two;
    QTest::addRow("another code naming a listing")
        << JournalStatus::failed << opening + "ORD0020 Listing [2] is closed" << std::optional(60) << kService
        << none;
    QTest::addRow("the code inside another error's message")
        << JournalStatus::failed << opening + "BAD0001 not like ORD0019 Listing [2]" << std::optional(60)
        << kService << none;
    QTest::addRow("a listing the order did not hold")
        << JournalStatus::failed << opening + "ORD0019 Listing [9] is closed" << std::optional(60) << kService
        << none;
    QTest::addRow("the number hidden as a secret")
        << JournalStatus::failed << opening + "ORD0019 Listing [[hidden]] is closed" << std::optional(60)
        << kService << none;
    QTest::addRow("an order that may have executed")
        << JournalStatus::unknown << refusal << std::optional(60) << kService << none;
    QTest::addRow("another service") << JournalStatus::failed << refusal << std::optional(60)
                                     << QStringLiteral("https://other.example") << none;
    QTest::addRow("a line from before the service was kept")
        << JournalStatus::failed << refusal << std::optional(60) << QString() << two;
}

void TestProsperRelease::refusalsReadFromTheJournal()
{
    QFETCH(QString, status);
    QFETCH(QString, error);
    QFETCH(std::optional<int>, agoSecs);
    QFETCH(QString, service);
    QFETCH(QList<qint64>, refused);

    JournalEntry entry;
    entry.key = QStringLiteral("k1");
    entry.time = kNow.addSecs(-agoSecs.value_or(0));
    entry.service = service;
    for (qint64 listing : {4, 3, 2, 1})
        entry.orders << JournalOrder{listing, Decimal::whole(25), {}, {}, {}, {}, {}};
    entry.status = status;
    entry.error = error;
    entry.outcomeTime = agoSecs ? kNow.addSecs(-*agoSecs) : QDateTime();
    const QSet<qint64> found = refusedWithinTheHour({entry}, kNow, kService, &unbiddableListingInText);
    QCOMPARE(found, QSet<qint64>(refused.begin(), refused.end()));
}

QTEST_GUILESS_MAIN(TestProsperRelease)
#include "tst_prosperrelease.moc"
