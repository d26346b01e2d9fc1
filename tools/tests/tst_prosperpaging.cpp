// Prosper's lists read as the service pages them: the pages asked for and where the reading stops, the
// loans of the account's live bids over every page, and the listings the buyers never order.
#include "FakeService.h"
#include "FilterText.h"
#include "MarketTestSupport.h"
#include "TestFiles.h"
#include "common/Buying.h"
#include "filter/BuyingFilter.h"
#include "platform/AppError.h"
#include "prosper/ProsperPages.h"
#include "prosper/ProsperService.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(18, 0), Qt::UTC);
const ProsperSecrets kSecrets{"0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210",
                              "me@example.invalid", "secret word"};

class FakeClock : public WallClock
{
public:
    QDateTime now() const override { return at; }
    QDateTime at = kNow;
};

class MemoryStore : public ProsperTokenStore
{
public:
    std::optional<ProsperTokens> loadTokens() override { return tokens; }
    void saveTokens(const ProsperTokens &saved) override { tokens = saved; }
    void forgetTokens() override { tokens.reset(); }
    std::optional<ProsperTokens> tokens;
};

// A token the stand-in never checks, valid for the whole test.
std::optional<ProsperTokens> standInTokens()
{
    return ProsperTokens{"ACCESS", "REFRESH", QDateTime::currentDateTimeUtc().addSecs(3000),
                         QDateTime::currentDateTimeUtc().addSecs(30000)};
}

CompanionService prosperAt(const QByteArray &base)
{
    CompanionService settings;
    settings.kind = ServiceKind::Prosper;
    settings.base = QUrl(QString::fromLatin1(base));
    settings.requestsPerSecond = 20;
    settings.listingWaitSeconds = 0;
    settings.orderWaitSeconds = 0;
    return settings;
}

QByteArray page(const QByteArrayList &items, qint64 total)
{
    return "{\"result\":[" + items.join(',') + "],\"result_count\":" + QByteArray::number(items.size()) +
           ",\"total_count\":" + QByteArray::number(total) + "}";
}

// An order of one bid: its listing, the bid's status, the order's time.
QByteArray order(qint64 listing, const QByteArray &status,
                 const QByteArray &date = "2026-12-16 17:55:00 +0000")
{
    return "{\"order_id\":\"o" + QByteArray::number(listing) +
           "\",\"order_status\":\"COMPLETED\","
           "\"order_date\":\"" +
           date + "\",\"bid_requests\":[{\"listing_id\":" + QByteArray::number(listing) +
           ",\"bid_amount\":25,\"bid_status\":\"" + status + "\"}]}";
}

// Runs `work` off this thread, so that the stand-in answers on this thread's event loop meanwhile.
void offThread(const std::function<void()> &work)
{
    std::unique_ptr<QThread> worker(QThread::create(work));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
}

} // namespace

class TestProsperPaging : public QObject
{
    Q_OBJECT

private slots:
    void pages_data();
    void pages();
    void liveBids_data();
    void liveBids();
    void liveBidsAtTheMarket();
    void listingsNeverOrdered_data();
    void listingsNeverOrdered();
};

using Pages = QList<ProsperPageRead>;

void TestProsperPaging::pages_data()
{
    QTest::addColumn<Pages>("served"); // in turn; the last one repeats
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::addColumn<int>("end"); // 0 whole, 1 cut short, 2 too many pages

    QTest::addRow("one page holds all") << Pages{{3, 3}} << QList<qint64>{0} << 0;
    QTest::addRow("an empty list") << Pages{{0, 0}} << QList<qint64>{0} << 0;
    QTest::addRow("pages of 25, though more were asked")
        << Pages{{25, 60}, {25, 60}, {10, 60}} << QList<qint64>{0, 25, 50} << 0;
    QTest::addRow("pages of any size")
        << Pages{{25, 70}, {10, 70}, {35, 70}} << QList<qint64>{0, 25, 35} << 0;
    QTest::addRow("the list grows between pages")
        << Pages{{25, 30}, {25, 55}, {5, 55}} << QList<qint64>{0, 25, 50} << 0;
    QTest::addRow("the list shrinks between pages") << Pages{{25, 60}, {5, 30}} << QList<qint64>{0, 25} << 0;
    QTest::addRow("the reader has enough") << Pages{{25, 60, true}} << QList<qint64>{0} << 0;
    QTest::addRow("an empty page before the count") << Pages{{25, 60}, {0, 60}} << QList<qint64>{0, 25} << 1;
    QTest::addRow("a service that always says there is more")
        << Pages{{1, 1000000000}} << QList<qint64>{} << 2;
}

void TestProsperPaging::pages()
{
    QFETCH(Pages, served);
    QFETCH(QList<qint64>, offsets);
    QFETCH(int, end);
    QList<qint64> asked;
    const auto read = [&](qint64 offset) {
        asked << offset;
        return served.value(asked.size() - 1, served.last());
    };
    if (end == 2) {
        QVERIFY_THROWS_EXCEPTION(AppError, readEveryProsperPage(read, QStringLiteral("orders")));
        QCOMPARE(asked.size(), kProsperPagesMax);
        QCOMPARE(asked.last(), qint64(kProsperPagesMax - 1));
        return;
    }
    QCOMPARE(int(readEveryProsperPage(read, QStringLiteral("orders"))), end);
    QCOMPARE(asked, offsets);
}

// The loans of the account's live bids: every page of its orders read, whatever their size; bids of
// orders before the time asked, less the service's clock slack, and bids that expired do not count.
void TestProsperPaging::liveBids_data()
{
    QTest::addColumn<QList<CannedAnswer>>("served");
    QTest::addColumn<QList<qint64>>("loans"); // sorted
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArrayList>("asked"); // the offsets and limits of the order list

    QByteArrayList first;
    for (qint64 listing = 1; listing <= 25; ++listing)
        first << order(listing, listing % 5 == 0 ? "EXPIRED" : "INVESTED");
    QList<qint64> firstLive;
    for (qint64 listing = 1; listing <= 25; ++listing) {
        if (listing % 5 != 0)
            firstLive << listing;
    }
    const QByteArrayList second{order(101, "PENDING"), order(102, "SOLD_OUT"),
                                order(103, "INVESTED", "2026-12-16 16:00:00 +0000"),
                                order(104, "PENDING", "2026-12-16 17:51:00 +0000")};
    QTest::addRow("another run's bid on page 2")
        << QList<CannedAnswer>{{200, page(first, 29)}, {200, page(second, 29)}}
        << (firstLive + QList<qint64>{101, 102, 104}) << QString()
        << QByteArrayList{"offset=0&limit=100", "offset=25&limit=100"};
    QTest::addRow("the list ends before its count")
        << QList<CannedAnswer>{{200, page(first, 29)}, {200, page({}, 29)}} << QList<qint64>{}
        << QStringLiteral("ended before its count")
        << QByteArrayList{"offset=0&limit=100", "offset=25&limit=100"};
    QTest::addRow("a page that cannot be read")
        << QList<CannedAnswer>{{200, page(first, 29)}, {200, "{\"result\":[]}"}} << QList<qint64>{}
        << QStringLiteral("\"result_count\" is missing")
        << QByteArrayList{"offset=0&limit=100", "offset=25&limit=100"};
}

void TestProsperPaging::liveBids()
{
    QFETCH(QList<CannedAnswer>, served);
    QFETCH(QList<qint64>, loans);
    QFETCH(QString, error);
    QFETCH(QByteArrayList, asked);
    FakeService fake;
    fake.on("/v1/orders/?", served);
    FakeClock clock;
    MemoryStore tokens;
    tokens.tokens = standInTokens();
    ProsperService service(prosperAt(fake.base()), kSecrets, tokens, clock);
    QSet<qint64> found;
    QString failure;
    offThread([&] {
        try {
            found = service.loansWithBids(kNow.addSecs(-5 * 60));
        } catch (const AppError &e) {
            failure = e.text();
        }
    });
    QList<qint64> sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sorted, loans);
    QVERIFY2(error.isEmpty() ? failure.isEmpty() : failure.contains(error), qPrintable(failure));
    QByteArrayList paths;
    for (const RecordedRequest &request : std::as_const(fake.requests))
        paths << request.path.mid(request.path.indexOf('?') + 1);
    QCOMPARE(paths, asked);
}

// Against the market at its pages of 25: twenty-five orders of the account, then another run's on page 2.
void TestProsperPaging::liveBidsAtTheMarket()
{
    const QString signIn = "1234678:" + kSecrets.clientId + ':' + kSecrets.clientSecret + ':' +
                           kSecrets.username + ':' + kSecrets.password;
    QTemporaryDir dir;
    MarketProcess market;
    const quint16 port = market.start(
        {"--db", dir.filePath("m.db"), "--min-interval-ms", "0", "--loans-per-release", "40",
         "--create-account", "PagingKey0000000000000000000:1234678:5000:1:Main", "--prosper-login", signIn,
         "--prosper-requests-per-second", "0", "--prosper-settle-ms", "600000"});
    QVERIFY(port != 0);
    ApiClient lendingClub(port, "PagingKey0000000000000000000");
    QList<qint64> listed;
    for (const QJsonValue &loan : lendingClub.get("loans/listing?showAll=true").json["loans"].toArray())
        listed << loan["id"].toInteger();
    QCOMPARE(listed.size(), 40);

    FakeClock clock;
    clock.at = QDateTime::currentDateTimeUtc();
    MemoryStore tokens;
    ProsperService service(prosperAt("http://127.0.0.1:" + QByteArray::number(port)), kSecrets, tokens,
                           clock);
    ProsperClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), kSecrets, tokens, clock, 20);
    QSet<qint64> found;
    QString failure;
    offThread([&] {
        try {
            for (int i = 0; i < 26; ++i)
                client.postOrder("{\"bid_requests\":[{\"listing_id\":" + QByteArray::number(listed.at(i)) +
                                 ",\"bid_amount\":25}]}");
            found = service.loansWithBids(clock.at.addSecs(-60));
        } catch (const AppError &e) {
            failure = e.text();
        }
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(found, QSet<qint64>(listed.begin(), listed.begin() + 26));
    QVERIFY(market.stop());
}

// Listings Prosper sends though the search asked for biddable ones not invested in: the test buy and the
// real buy leave them out and name them with the reason; the search asks for fractional listings.
void TestProsperPaging::listingsNeverOrdered_data()
{
    QTest::addColumn<bool>("real");
    QTest::addRow("test buy") << false;
    QTest::addRow("real buy") << true;
}

void TestProsperPaging::listingsNeverOrdered()
{
    QFETCH(bool, real);
    const auto listing = [](qint64 id, const QByteArray &more) {
        return "{\"listing_number\":" + QByteArray::number(id) + ",\"borrower_rate\":0.2" +
               QByteArray::number(id) + ",\"listing_amount\":5000,\"amount_remaining\":2500" +
               (more.isEmpty() ? QByteArray() : "," + more) + "}";
    };
    const QByteArray flags = "\"biddable\":true,\"invested\":false";
    const QByteArrayList listings{
        listing(1,
                flags + ",\"listing_status\":2,\"listing_status_reason\":\"Active\",\"investment_typeid\":1"),
        listing(2, flags + ",\"amount_remaining\":0"),
        listing(3, flags + ",\"listing_status\":6,\"listing_status_reason\":\"Completed\""),
        listing(4, ""),
        listing(5, "\"biddable\":true,\"invested\":true"),
        listing(6, flags + ",\"investment_typeid\":2"),
        listing(7, "\"biddable\":false,\"invested\":false"),
    };
    FakeService fake;
    fake.on("/v1/accounts/prosper/", "{\"available_cash_balance\":500}");
    fake.on("/v1/notes/", page({}, 0));
    fake.on("/v1/orders/?", page({}, 0));
    // Two pages of the search, as a service of smaller pages serves them.
    fake.on("/listingsvc/v2/listings/",
            {{200, page(listings.mid(0, 4), 7)}, {200, page(listings.mid(4), 7)}});
    fake.on("/v1/orders/", "{\"order_id\":\"o1\",\"order_status\":\"COMPLETED\",\"bid_requests\":"
                           "[{\"listing_id\":1,\"bid_amount\":25,\"bid_status\":\"INVESTED\","
                           "\"bid_result\":\"BID_SUCCEEDED\",\"bid_amount_placed\":25}]}");

    QTemporaryDir dir;
    const Directories dirs{dir.path() + QLatin1Char('/'), dir.path() + QLatin1Char('/')};
    QVERIFY(writeFile(dirs.programFile(kFilterFileName), openFilter()));
    FakeClock clock;
    MemoryStore tokens;
    tokens.tokens = standInTokens();
    ProsperService service(prosperAt(fake.base()), kSecrets, tokens, clock);
    const QString account = service.accountIdentity().value_or(QStringLiteral("77"));
    ToolContext context{
        dirs, ToolSettings{"key", "77", "v1", "5", "25", "100"}, service, clock, "prosper", account, account,
        {}};
    offThread([&] {
        try {
            real ? realBuy(context) : testBuy(context);
        } catch (const AppError &error) {
            context.lines << "Error: " + error.text().toUtf8();
        }
    });
    const QByteArray text = context.lines.join('\n');
    for (const QByteArray &why :
         {QByteArray("Left out listing 2: it is full: \"amount_remaining\" 0"),
          QByteArray("Left out listing 3: it is not open for bids: \"listing_status\" 6"),
          QByteArray("Left out listing 4: it carries no \"biddable\" flag"),
          QByteArray("Left out listing 5: the account has invested in it already"),
          QByteArray("Left out listing 6: it is not a fractional listing"),
          QByteArray("Left out listing 7: Prosper says it takes no bids")})
        QVERIFY2(text.contains(why), text);
    // Listings that were read whole are not said to be unreadable.
    QVERIFY2(text.contains("6 listed loans cannot be ordered now and were left out:"), text);
    QVERIFY2(!text.contains("could not be read"), text);
    QVERIFY2(!text.contains("Error"), text);
    QList<qint64> bid;
    for (const RecordedRequest &request : std::as_const(fake.requests)) {
        if (request.path.startsWith("/listingsvc/"))
            QVERIFY2(request.path.contains("investment_typeid=1"), request.path);
        if (request.method == "POST")
            for (const QJsonValue &b : QJsonDocument::fromJson(request.body)["bid_requests"].toArray())
                bid << b["listing_id"].toInteger();
    }
    QCOMPARE(bid, real ? QList<qint64>{1} : QList<qint64>{});
    if (!real)
        QVERIFY2(text.contains("These 1 would be bought") && text.contains("Loan 1 "), text);
}

QTEST_GUILESS_MAIN(TestProsperPaging)
#include "tst_prosperpaging.moc"
