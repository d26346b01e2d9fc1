// The Prosper buyer against the market serving its lists 25 a page, with many orders of the account
// before or after the buyer's own: an order whose answer is lost is found on whatever page it is, in the
// run or by the next one, and an order never sent is called never placed only after every page was read.
#include "../../market/tests/FaultProxy.h"
#include "FilterText.h"
#include "MarketTestSupport.h"
#include "ProcessState.h"
#include "TestFiles.h"
#include "account/OrderJournal.h"
#include "account/ProsperCredentials.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <csignal>
#include <sys/types.h>

namespace {

const QString kAccount = "LostOrderKey000000000000000000:1234678:5000:6789123:Main";
const QByteArray kKey = "LostOrderKey000000000000000000";
const ProsperSecrets kSecrets{"0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210",
                              "me@example.invalid", "secret word"};
const QString kSignIn = "1234678:" + kSecrets.clientId + ':' + kSecrets.clientSecret + ':' +
                        kSecrets.username + ':' + kSecrets.password;
constexpr int kOtherOrders = 30; // more than a page of 25

// Orders of one bid of 25 each, straight to the market's Prosper face as another program would send them.
bool orderEach(quint16 port, const QList<qint64> &listings)
{
    QNetworkAccessManager nam;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QByteArray grant = "grant_type=password";
    for (const auto &[name, value] :
         {std::pair{"client_id", kSecrets.clientId}, std::pair{"client_secret", kSecrets.clientSecret},
          std::pair{"username", kSecrets.username}, std::pair{"password", kSecrets.password}})
        grant += QByteArray("&") + name + '=' + QUrl::toPercentEncoding(value);
    QNetworkRequest tokenRequest(QUrl(base + "/v1/security/oauth/token"));
    tokenRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = nam.post(tokenRequest, grant);
    if (!waitFor(reply))
        return false;
    const QByteArray bearer = "bearer " + readResult(reply).json["access_token"].toString().toUtf8();
    for (qint64 listing : listings) {
        QNetworkRequest request(QUrl(base + "/v1/orders/"));
        request.setRawHeader("Authorization", bearer);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QJsonObject body{
            {"bid_requests", QJsonArray{QJsonObject{{"listing_id", listing}, {"bid_amount", 25}}}}};
        reply = nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        if (!waitFor(reply) || readResult(reply).status != 200)
            return false;
    }
    return true;
}

QList<qint64> listedLoans(quint16 port)
{
    ApiClient client(port, kKey);
    QList<qint64> ids;
    for (const QJsonValue &loan : client.get("loans/listing?showAll=true").json["loans"].toArray())
        ids << loan["id"].toInteger();
    return ids;
}

QSet<qint64> notesOf(quint16 port)
{
    ApiClient client(port, kKey);
    QSet<qint64> loans;
    for (const QJsonValue &note : client.get("accounts/1234678/notes").json["myNotes"].toArray())
        loans.insert(note["loanId"].toInteger());
    return loans;
}

// "status:bought-count" per order, in journal order.
QString journalSummary(const QList<JournalEntry> &entries)
{
    QStringList parts;
    for (const JournalEntry &e : entries) {
        int bought = 0;
        for (const JournalConfirmation &c : e.confirmations)
            bought += c.investedAmount.isPositive();
        parts << (e.status.isEmpty() ? QStringLiteral("open") : e.status) + QLatin1Char(':') +
                     QString::number(bought);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestProsperLostOrder : public QObject
{
    Q_OBJECT

private slots:
    void foundOnAnyPage_data();
    void foundOnAnyPage();
};

void TestProsperLostOrder::foundOnAnyPage_data()
{
    QTest::addColumn<int>("before");       // orders of the account before the buyer's
    QTest::addColumn<int>("after");        // and after it, before the next run; -1: of the buyer's listings
    QTest::addColumn<bool>("newestFirst"); // the market's order list
    QTest::addColumn<QByteArray>("hold");  // the step the first run is killed at; empty: it runs on
    QTest::addColumn<bool>("dropAnswer");
    QTest::addColumn<QString>("journal"); // after the last run

    // Found by the run itself, among the account's orders.
    QTest::addRow("answer lost, the order on page 2, found in the run")
        << kOtherOrders << 0 << false << QByteArray() << true << "answered:4";
    // The run dies right after the lost answer; the next, eleven minutes on, looks among the orders.
    QTest::addRow("answer lost, the buyer killed, the order on page 2 by the next run")
        << kOtherOrders << 0 << false << QByteArray("after-send") << true << "settled:4 answered:4";
    QTest::addRow("answer lost, the buyer killed, the order on page 2 newest first by the next run")
        << 0 << kOtherOrders << true << QByteArray("after-send") << true << "settled:4 answered:4";
    // Never sent: not among any page of the orders, nor in the notes.
    QTest::addRow("never sent, every page read: never placed")
        << kOtherOrders << kOtherOrders << false << QByteArray("after-intent") << false
        << "settled:0 answered:4";
    // The orders and the notes disagree: nothing is concluded, and the order stays open.
    QTest::addRow("never sent, but its listings bought by another order: left open")
        << kOtherOrders << -1 << false << QByteArray("after-intent") << false << "open:0 answered:4";
}

void TestProsperLostOrder::foundOnAnyPage()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, newestFirst);
    QFETCH(QByteArray, hold);
    QFETCH(bool, dropAnswer);
    QFETCH(QString, journal);

    QTemporaryDir dir;
    MarketProcess market;
    QStringList arguments{"--db",
                          dir.filePath("m.db"),
                          "--min-interval-ms",
                          "0",
                          "--loans-per-release",
                          "90",
                          "--create-account",
                          kAccount,
                          "--prosper-login",
                          kSignIn,
                          "--prosper-settle-ms",
                          "0",
                          "--prosper-requests-per-second",
                          "0"};
    if (newestFirst)
        arguments << "--prosper-orders-newest-first";
    const quint16 port = market.start(arguments);
    QVERIFY(port != 0);
    // The other orders take the listings with the lowest numbers; the buyer takes the best rates of the
    // rest, since the others are invested in.
    const QList<qint64> listed = listedLoans(port);
    QCOMPARE(listed.size(), 90);
    QVERIFY(orderEach(port, listed.mid(0, before)));
    QSet<qint64> others(listed.begin(), listed.begin() + before);

    FaultProxy proxy(port);
    const quint16 proxied = proxy.listen();
    QVERIFY(proxied != 0);
    if (dropAnswer)
        proxy.setFaults(ProxyFaults().dropAnswers(Nth::only({1})));

    QTemporaryDir program;
    QTemporaryDir working;
    QTemporaryDir home;
    QVERIFY(QFile::copy(qEnvironmentVariable("QUORVANE_TEST_TOOLS_DIR") + "/Myrealbuy.exe",
                        program.filePath("Myrealbuy.exe")));
    ProsperCredentials::Options options;
    options.folder = home.filePath("sign-in");
    options.keyring = ProsperCredentials::Keyring::Skip;
    ProsperCredentials(options).saveSecrets(kSecrets);
    QVERIFY(writeFile(program.filePath("Companion.cfg"),
                      "service=prosper\nbase=http://127.0.0.1:" + QByteArray::number(proxied) +
                          "\ncredentials_folder=" + QFile::encodeName(home.filePath("sign-in")) +
                          "\nrequests_per_second=20\n"));
    QVERIFY(writeFile(working.filePath("config.txt"), "unused\r\n1234678\r\nv1\r\n6789123\r\n25\r\n100\r\n"));
    QVERIFY(writeFile(program.filePath("Filter.txt"), openFilter()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.path());
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    const auto run = [&](const QProcessEnvironment &environment, QProcess &buyer) {
        buyer.setProcessEnvironment(environment);
        buyer.setWorkingDirectory(working.path());
        buyer.start(program.filePath("Myrealbuy.exe"), {"param1", "param2"});
        return buyer.waitForStarted();
    };

    // The proxy turns on this thread's event loop: every wait below turns it.
    QProcess first;
    QProcessEnvironment holding = env;
    if (!hold.isEmpty())
        holding.insert("QUORVANE_BUYER_HOLD", QString::fromLatin1(hold));
    QVERIFY(run(holding, first));
    if (hold.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 60000);
        const QByteArray text = fileText(program.filePath("LoansBought.txt"));
        QVERIFY2(first.exitCode() == 0, text + first.readAllStandardError());
        QVERIFY2(text.contains("answer was lost") && text.contains("the account's orders show it as"), text);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(processState(first.processId()), 'T', 30000);
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        // Later orders of the account push the buyer's down the list.
        const QSet<qint64> held = notesOf(port);
        const QList<JournalEntry> journal = readOrderJournalFile(program.filePath(kOrderJournalFileName));
        QVERIFY2(!journal.isEmpty(), fileText(program.filePath("LoansBought.txt")));
        QSet<qint64> intended;
        for (const JournalOrder &order : journal.first().orders)
            intended.insert(order.loanId);
        QList<qint64> free;
        for (qint64 loan : listed.mid(before)) {
            if (after < 0 ? intended.contains(loan)
                          : !held.contains(loan) && !intended.contains(loan) && free.size() < after)
                free << loan;
        }
        QVERIFY(orderEach(port, free));
        others.unite(QSet<qint64>(free.begin(), free.end()));

        QProcess next;
        QProcessEnvironment later = env;
        later.insert("QUORVANE_TOOL_TIME_OFFSET", "660");
        QVERIFY(run(later, next));
        QTRY_VERIFY_WITH_TIMEOUT(next.state() == QProcess::NotRunning, 60000);
        const QByteArray text = fileText(program.filePath("LoansBought.txt"));
        QVERIFY2(next.exitStatus() == QProcess::NormalExit && next.exitCode() == 0, text);
        QVERIFY2(text.contains(hold == "after-send" ? "is settled by the service"
                               : after < 0          ? "is not among the account's orders, yet the account's "
                                                      "notes show loans"
                                                    : "it was never placed"),
                 text);
    }

    // The journal says what the account holds beside the other orders, and no loan was ordered twice.
    const QList<JournalEntry> entries = readOrderJournalFile(program.filePath(kOrderJournalFileName));
    QCOMPARE(journalSummary(entries), journal);
    QSet<qint64> bought;
    for (const JournalEntry &e : entries) {
        for (const JournalConfirmation &c : e.confirmations) {
            if (c.investedAmount.isPositive()) {
                QVERIFY2(!bought.contains(c.loanId) && !others.contains(c.loanId), "a loan ordered twice");
                QCOMPARE(c.investedAmount, Decimal::whole(25));
                bought.insert(c.loanId);
            }
        }
    }
    QCOMPARE(notesOf(port) - others, bought);
    QCOMPARE(proxy.orders().size(), hold == "after-intent" ? 1 : 2 - int(hold.isEmpty()));
    QVERIFY(market.stop());
}

QTEST_GUILESS_MAIN(TestProsperLostOrder)
#include "tst_prosperlostorder.moc"
