// The four companion tools speaking Prosper to the marketplace's Prosper face, as real processes: the
// summary, the missing portfolios, a test buy and real buys whose bids settle late, whose answer is lost,
// whose token the service no longer knows, or whose order one listing makes the service refuse.
#include "FaultProxy.h"
#include "FilterText.h"
#include "MarketTestSupport.h"
#include "TestFiles.h"

#include "account/OrderJournal.h"
#include "account/ProsperCredentials.h"

#include <QJsonArray>
#include <QTemporaryDir>

namespace {

const QString kAccount = "ProsperTestKey0000000000000000:1234678:5000:6789123:Main";
const QString kSignIn = "1234678:0123456789abcdef0123456789abcdef:fedcba9876543210fedcba9876543210:"
                        "me@example.invalid:Pass:word with blanks";
const ProsperSecrets kSecrets{"0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210",
                              "me@example.invalid", "Pass:word with blanks"};
// Passed to the market as its loans per release, so the buyers have enough open listings for two
// orders of four.
constexpr int kLoans = 40;

// A program directory with the four tools speaking Prosper, a working directory with config.txt, and a
// private config folder holding the sign-in (no keyring: the tools keep to the owner-only file).
struct ProsperTools
{
    // The program folder holds the tools, Companion.cfg and the buyer's results. The working
    // folder holds config.txt, and home serves as XDG_CONFIG_HOME and holds the sign-in.
    QTemporaryDir program, working, home;
    // Holds the standard error of the last run that ended normally. A timeout or a crash leaves it
    // unchanged.
    QByteArray standardError;

    // Tools are copied from QUORVANE_BIN_DIR only when they are missing, so installing again
    // reuses the copies already there. An empty `extra` writes Companion.cfg with no
    // requests_per_second line, unlike setPort's default.
    bool install(quint16 port, const QByteArray &extra = {})
    {
        const QString bin = qEnvironmentVariable("QUORVANE_BIN_DIR");
        for (const char *tool : {"Mysummary.exe", "Myportfolios.exe", "Mytestbuy.exe", "Myrealbuy.exe"}) {
            if (!QFile::exists(program.filePath(tool)) &&
                !QFile::copy(bin + "/" + tool, program.filePath(tool)))
                return false;
        }
        // The secrets go into an owner-only folder that Companion.cfg names, and the keyring is
        // skipped, so each run reads the same sign-in from the file.
        ProsperCredentials::Options options;
        options.folder = home.filePath("sign-in"); // named by Companion.cfg, not the usual folder
        options.keyring = ProsperCredentials::Keyring::Skip;
        ProsperCredentials(options).saveSecrets(kSecrets);
        // config.txt uses CRLF lines. By the note in toolsEndToEnd, the 25 and 100 give notes of
        // 25 within a session maximum of 100, which means four bids.
        return setPort(port, extra) &&
               writeFile(working.filePath("config.txt"),
                         "unused\r\n1234678\r\nv1\r\n6789123\r\n25\r\n100\r\n") &&
               writeFile(program.filePath("Filter.txt"), openFilter());
    }
    // Pointing the tools at a new market or proxy only needs Companion.cfg rewritten. Called on
    // its own, it asks for twenty requests a second.
    bool setPort(quint16 port, const QByteArray &extra = "requests_per_second=20\n")
    {
        return writeFile(program.filePath("Companion.cfg"),
                         "service=prosper\nbase=http://127.0.0.1:" + QByteArray::number(port) +
                             "\ncredentials_folder=" + QFile::encodeName(home.filePath("sign-in")) + "\n" +
                             extra);
    }
    // Blocks for up to two minutes. It returns -1 on a timeout or an abnormal exit, and otherwise
    // the tool's exit code.
    int run(const char *tool)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.path());
        // With no session bus address, the tools cannot reach a keyring service and must use the
        // credentials file.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(working.path());
        process.start(program.filePath(tool), {"param1", "param2"});
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        standardError = process.readAllStandardError();
        return process.exitCode();
    }
    // The real buyer's report is read from the program folder, while the test buy's report is read
    // from the working folder.
    QByteArray bought() const { return fileText(program.filePath("LoansBought.txt")); }
    QList<JournalEntry> journal() const
    {
        return readOrderJournalFile(program.filePath(kOrderJournalFileName));
    }
};

// A settle time of 0 makes bids final at once unless a test passes a settle time of its own in
// `more`.
QStringList marketArguments(const QTemporaryDir &dir, const QStringList &more = {})
{
    return QStringList{"--db",
                       dir.filePath("m.db"),
                       "--min-interval-ms",
                       "0",
                       "--loans-per-release",
                       QString::number(kLoans),
                       "--create-account",
                       kAccount,
                       "--prosper-login",
                       kSignIn,
                       "--prosper-settle-ms",
                       "0"} +
           more;
}

// Listing numbers of the open listings, best rate first as the buyer takes them.
QList<qint64> bestListings(quint16 port)
{
    // Asks the market directly with the account key rather than through the tools.
    ApiClient client(port, "ProsperTestKey0000000000000000");
    QJsonArray loans = client.get("loans/listing?showAll=true").json["loans"].toArray();
    QList<QPair<double, qint64>> rated;
    for (const QJsonValue &loan : loans)
        rated << qMakePair(-loan["intRate"].toDouble(), loan["id"].toInteger());
    std::sort(rated.begin(), rated.end());
    QList<qint64> ids;
    for (const auto &r : rated)
        ids << r.second;
    return ids;
}

// The loan ids the account holds notes in, as the market itself reports them.
QSet<qint64> notesOf(quint16 port)
{
    ApiClient client(port, "ProsperTestKey0000000000000000");
    QSet<qint64> loans;
    for (const QJsonValue &note : client.get("accounts/1234678/notes").json["myNotes"].toArray())
        loans.insert(note["loanId"].toInteger());
    return loans;
}

// Only confirmations with a positive invested amount count, so expired or zero-filled bids add
// nothing.
QSet<qint64> investedIn(const QList<JournalEntry> &journal)
{
    QSet<qint64> loans;
    for (const JournalEntry &entry : journal) {
        for (const JournalConfirmation &c : entry.confirmations) {
            if (c.investedAmount.isPositive())
                loans.insert(c.loanId);
        }
    }
    return loans;
}

} // namespace

class TestProsperBuyers : public QObject
{
    Q_OBJECT
private slots:
    void toolsEndToEnd();
    void bidsSettleAfterTheRun();
    void bidsFillPartlyAndExpire();
    void unbiddableListingIsLeftOut();
    void lostAnswerIsFoundAmongTheOrders();
    void refusedTokenAndThrottling();
};

void TestProsperBuyers::toolsEndToEnd()
{
    QTemporaryDir dir;
    MarketProcess market;
    const quint16 port = market.start(marketArguments(dir));
    QVERIFY(port != 0);
    ProsperTools tools;
    QVERIFY(tools.install(port));

    // The summary signs in first. Each later tool then uses the sign-in kept under home.
    QCOMPARE(tools.run("Mysummary.exe"), 0);
    const QByteArray summary = fileText(tools.program.filePath("Mysummary.txt"));
    QVERIFY2(summary.startsWith("availableCash: 5000\r\n"), summary);

    QCOMPARE(tools.run("Myportfolios.exe"), 0);
    const QByteArray portfolios = fileText(tools.program.filePath("Myportfolios.txt"));
    QVERIFY2(portfolios.contains("Prosper keeps no portfolios") && !portfolios.contains("6789123"),
             portfolios);

    // A filter on AnnualInc makes the test buy explain how Prosper's income field differs from the
    // one the filter names.
    QVERIFY(writeFile(tools.program.filePath("Filter.txt"), filterWith({{"AnnualInc", "\"50000\","}})));
    QCOMPARE(tools.run("Mytestbuy.exe"), 0);
    const QByteArray test = fileText(tools.working.filePath("LoansBought.txt"));
    QVERIFY2(test.contains("loans listed") && test.contains("would be bought"), test);
    QVERIFY2(test.contains("AnnualInc: Prosper gives the borrower's stated monthly income"), test);

    // Four notes of 25 (the session maximum is 100), then none of them again.
    QVERIFY(writeFile(tools.program.filePath("Filter.txt"), openFilter()));
    // Run twice against settled bids: the second run must pick four loans other than the first's,
    // so the journal and the market's notes both grow to eight distinct loans.
    QCOMPARE(tools.run("Myrealbuy.exe"), 0);
    QByteArray text = tools.bought();
    QVERIFY2(text.contains("The service's answer, order ") && text.count("INVESTED") == 4, text);
    const QSet<qint64> first = investedIn(tools.journal());
    QCOMPARE(first.size(), 4);
    QCOMPARE(notesOf(port), first);

    QCOMPARE(tools.run("Myrealbuy.exe"), 0);
    text = tools.bought();
    QVERIFY2(text.count("INVESTED") == 4, text);
    const QSet<qint64> both = investedIn(tools.journal());
    QCOMPARE(both.size(), 8);
    QCOMPARE(notesOf(port), both);

    // Nothing secret in any result file or stream.
    for (const QByteArray &bytes : {summary, portfolios, test, text, tools.standardError,
                                    fileText(tools.program.filePath(kOrderJournalFileName))}) {
        for (const QString &secret : {kSecrets.clientSecret, kSecrets.password, kSecrets.clientId})
            QVERIFY2(!bytes.contains(secret.toUtf8()), bytes);
    }
    QVERIFY(market.stop());
}

void TestProsperBuyers::bidsSettleAfterTheRun()
{
    QTemporaryDir dir;
    MarketProcess market;
    // Bids stay pending for three seconds, and order_wait=0 lets the buyer end without waiting for
    // them, so the run reports four PENDING bids.
    const quint16 port = market.start(marketArguments(dir, {"--prosper-settle-ms", "3000"}));
    QVERIFY(port != 0);
    ProsperTools tools;
    QVERIFY(tools.install(port, "requests_per_second=20\norder_wait=0\n"));

    QCOMPARE(tools.run("Myrealbuy.exe"), 0);
    QByteArray text = tools.bought();
    QVERIFY2(text.contains("still pending") && text.count("PENDING") == 4, text);
    QList<JournalEntry> journal = tools.journal();
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.first().status, JournalStatus::pending);
    QVERIFY(!journal.first().orderId.isEmpty());

    // The next run reads the order by its name once the bids have settled, and orders none of them again.
    QTRY_COMPARE_WITH_TIMEOUT(notesOf(port).size(), 4, 10000);
    QCOMPARE(tools.run("Myrealbuy.exe"), 0);
    text = tools.bought();
    QVERIFY2(text.contains("is settled by the service"), text);
    journal = tools.journal();
    QCOMPARE(journal.first().status, JournalStatus::settled);
    const QSet<qint64> settled = investedIn({journal.first()});
    QCOMPARE(settled.size(), 4);
    QCOMPARE(journal.size(), 2);
    // No loan of the settled first order may appear among the second order's bids.
    for (const JournalOrder &order : journal.last().orders)
        QVERIFY(!settled.contains(order.loanId));
    QVERIFY(market.stop());
}

// Another investor takes all but $25 of the best listing before the order, and the whole second listing
// while the bids wait: the first is filled in part, the second expires, the others are bought whole.
void TestProsperBuyers::bidsFillPartlyAndExpire()
{
    const QString filler = "FillerKey000000000000000000000:7654321:1000000:1:Filler";
    QTemporaryDir dir;
    MarketProcess market;
    const quint16 port =
        market.start(marketArguments(dir, {"--prosper-settle-ms", "2500", "--create-account", filler}));
    QVERIFY(port != 0);
    ApiClient other(port, "FillerKey000000000000000000000");
    // Room left in each listing, truncated to whole dollars.
    QHash<qint64, qint64> room;
    for (const QJsonValue &loan : other.get("loans/listing?showAll=true").json["loans"].toArray())
        room.insert(loan["id"].toInteger(),
                    qint64(loan["loanAmount"].toDouble() - loan["fundedAmount"].toDouble()));
    const QList<qint64> best = bestListings(port).mid(0, 4);
    const auto buyAs = [&](qint64 loan, qint64 amount) {
        const QByteArray order =
            QJsonDocument(QJsonObject{{"aid", 7654321},
                                      {"orders", QJsonArray{QJsonObject{{"loanId", loan},
                                                                        {"requestedAmount", double(amount)},
                                                                        {"portfolioId", 1}}}}})
                .toJson(QJsonDocument::Compact);
        return other.post("accounts/7654321/orders", order).status == 200;
    };
    // Both listings need more than 50 of room. After the filler takes all but 25 of the first, the
    // buyer's 50 bid can fill only 25.
    QVERIFY(room.value(best.at(0)) > 50 && room.value(best.at(1)) > 50);
    QVERIFY(buyAs(best.at(0), room.value(best.at(0)) - 25));

    ProsperTools tools;
    QVERIFY(tools.install(port, "requests_per_second=20\norder_wait=8\n"));
    // Notes of 50 within a maximum of 200 give four bids of 50 each.
    QVERIFY(writeFile(tools.working.filePath("config.txt"),
                      "unused\r\n1234678\r\nv1\r\n6789123\r\n50\r\n200\r\n"));
    // Started by hand rather than through run(), which blocks: the test must act while the buyer
    // waits up to eight seconds for its bids.
    QProcess buyer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", tools.home.path());
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    buyer.setProcessEnvironment(env);
    buyer.setWorkingDirectory(tools.working.path());
    buyer.start(tools.program.filePath("Myrealbuy.exe"), {"param1", "param2"});
    // Once the order stands (pending in the journal), the second listing fills up elsewhere.
    QTRY_VERIFY_WITH_TIMEOUT(
        !tools.journal().isEmpty() && tools.journal().first().status == JournalStatus::pending, 30000);
    // The filler takes the second listing's whole room after the bid stands, so that bid ends
    // EXPIRED with 0 invested.
    QVERIFY(buyAs(best.at(1), room.value(best.at(1))));
    QTRY_VERIFY_WITH_TIMEOUT(buyer.state() == QProcess::NotRunning, 60000);
    QCOMPARE(buyer.exitCode(), 0);

    const QByteArray text = tools.bought();
    QVERIFY2(text.contains("Loan " + QByteArray::number(best.at(0)) +
                           " requested 50 invested 25 INVESTED PARTIAL_BID_SUCCEEDED"),
             text);
    QVERIFY2(text.contains("Loan " + QByteArray::number(best.at(1)) + " requested 50 invested 0 EXPIRED"),
             text);
    QCOMPARE(text.count("invested 50 INVESTED BID_SUCCEEDED"), 2);
    const QList<JournalEntry> journal = tools.journal();
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.first().status, JournalStatus::answered);
    // The expired second listing is missing because its invested amount is 0.
    QCOMPARE(investedIn(journal), QSet<qint64>({best.at(0), best.at(2), best.at(3)}));
    QVERIFY(market.stop());
}

void TestProsperBuyers::unbiddableListingIsLeftOut()
{
    // The same seed lists the same loans: the second of the best four cannot take bids.
    QTemporaryDir first;
    QList<qint64> best;
    {
        MarketProcess market;
        const quint16 port = market.start(marketArguments(first));
        QVERIFY(port != 0);
        best = bestListings(port).mid(0, 4);
        QVERIFY(market.stop());
    }
    QTemporaryDir dir;
    MarketProcess market;
    const quint16 port =
        market.start(marketArguments(dir, {"--prosper-turns-pending", QString::number(best.at(1))}));
    QVERIFY(port != 0);
    QCOMPARE(bestListings(port).mid(0, 4), best);
    ProsperTools tools;
    QVERIFY(tools.install(port));

    QCOMPARE(tools.run("Myrealbuy.exe"), 0);
    const QByteArray text = tools.bought();
    // The whole order is refused once, then sent again without the listing, so the journal holds a
    // failed entry of four orders and then one of three.
    QVERIFY2(text.contains("cannot take bids now") && text.contains("ORD0019") &&
                 text.contains("Sent once more without it"),
             text);
    const QList<JournalEntry> journal = tools.journal();
    QCOMPARE(journal.size(), 2);
    QCOMPARE(journal.first().status, JournalStatus::failed);
    QCOMPARE(journal.first().orders.size(), 4);
    QCOMPARE(journal.last().orders.size(), 3);
    QSet<qint64> expected(best.begin(), best.end());
    expected.remove(best.at(1));
    QCOMPARE(investedIn(journal), expected);
    QCOMPARE(notesOf(port), expected);
    QVERIFY(market.stop());
}

void TestProsperBuyers::lostAnswerIsFoundAmongTheOrders()
{
    QTemporaryDir dir;
    MarketProcess market;
    const quint16 port = market.start(marketArguments(dir));
    QVERIFY(port != 0);
    FaultProxy proxy(port);
    const quint16 proxied = proxy.listen();
    QVERIFY(proxied != 0);
    // One answer is dropped on its way back, so the buyer must look its order up among the
    // account's orders. The proxy seeing a single order shows that nothing was sent twice.
    proxy.setFaults(ProxyFaults().dropAnswers(Nth::only({1})));
    ProsperTools tools;
    QVERIFY(tools.install(proxied));

    // The proxy lives on this thread's event loop: the buyer runs while it turns.
    QProcess buyer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", tools.home.path());
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    buyer.setProcessEnvironment(env);
    buyer.setWorkingDirectory(tools.working.path());
    buyer.start(tools.program.filePath("Myrealbuy.exe"), {"param1", "param2"});
    // QTRY_ spins this thread's event loop while it waits, which keeps the proxy serving. A
    // blocking run() would stall it.
    QTRY_VERIFY_WITH_TIMEOUT(buyer.state() == QProcess::NotRunning, 60000);
    QCOMPARE(buyer.exitCode(), 0);

    const QByteArray text = tools.bought();
    QVERIFY2(text.contains("answer was lost") && text.contains("the account's orders show it as"), text);
    QCOMPARE(proxy.orders().size(), 1);
    const QList<JournalEntry> journal = tools.journal();
    QCOMPARE(journal.size(), 1);
    QVERIFY(journal.first().settled());
    QVERIFY(!journal.first().orderId.isEmpty());
    QCOMPARE(investedIn(journal), notesOf(port));
    QCOMPARE(notesOf(port).size(), 4);
    QVERIFY(market.stop());
}

void TestProsperBuyers::refusedTokenAndThrottling()
{
    QTemporaryDir dir;
    ProsperTools tools;
    {
        MarketProcess market;
        const quint16 port = market.start(marketArguments(dir));
        QVERIFY(port != 0);
        QVERIFY(tools.install(port));
        QCOMPARE(tools.run("Mysummary.exe"), 0); // signs in; the token is kept for the next run
        QVERIFY(market.stop());
    }
    // A market that forgot every token, whose tokens now last a second, and that takes two requests a
    // second where the tools ask for twenty: one retry with a new sign-in, tokens renewed during the run,
    // throttle answers waited out.
    MarketProcess market;
    const quint16 port = market.start(
        marketArguments(dir, {"--prosper-requests-per-second", "2", "--prosper-token-seconds", "1"}));
    QVERIFY(port != 0);
    // setPort's default of twenty requests a second is ten times what this market allows, so the
    // test buy must wait out the throttle answers and still finish without an error.
    QVERIFY(tools.setPort(port));
    QCOMPARE(tools.run("Mytestbuy.exe"), 0);
    const QByteArray text = fileText(tools.working.filePath("LoansBought.txt"));
    QVERIFY2(text.contains("would be bought") && !text.contains("Error"), text);
    QVERIFY(market.stop());
}

QTEST_GUILESS_MAIN(TestProsperBuyers)
#include "tst_prosperbuyers.moc"
