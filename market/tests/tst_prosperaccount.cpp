// One Prosper sign-in seen from several program folders and tools, against the market's Prosper face: two
// folders whose config.txt name different accounts buy for the one account of the sign-in (one lock, one
// journal), so each listing is bid on once; a Summary clicked while the real buyer buys takes its turn of
// the account's pace.
#include "FaultProxy.h"
#include "MarketTestSupport.h"
#include "ProcessState.h"
#include "TestFiles.h"
#include "ToolProcess.h"

#include "account/OrderJournal.h"
#include "account/ProsperCredentials.h"

#include <QDirIterator>
#include <QJsonArray>
#include <csignal>
#include <memory>

namespace {

const QString kAccount = "ProsperTestKey0000000000000000:1234678:5000:6789123:Main";
const QString kSignIn = "1234678:0123456789abcdef0123456789abcdef:fedcba9876543210fedcba9876543210:"
                        "me@example.invalid:Pass:word with blanks";
const ProsperSecrets kSecrets{"0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210",
                              "me@example.invalid", "Pass:word with blanks"};
constexpr int kLoans = 40;
// Longer than any test runs: a bid stays pending until the market ends.
constexpr int kPendingForAnHour = 3600 * 1000;

QStringList marketArguments(const QTemporaryDir &dir, const QStringList &more)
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
                       kSignIn} +
           more;
}

// A program folder of the user with the tools speaking Prosper: its own config.txt and its own copy of
// the sign-in (the same one), kept as owner-only files and never in a keyring.
struct ProsperFolder
{
    ToolProcess tool;
    QTemporaryDir signIn;

    bool install(quint16 port, const QByteArray &accountLine, const QByteArray &companion)
    {
        tool.withSeams = true; // the test builds, so that a buyer can be held at a step
        tool.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), signIn.path());
        tool.environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        for (const char *name : {"Myrealbuy.exe", "Mysummary.exe"}) {
            if (!tool.install(QString::fromLatin1(name), {}))
                return false;
        }
        ProsperCredentials::Options options;
        options.folder = signIn.filePath(QStringLiteral("sign-in"));
        options.keyring = ProsperCredentials::Keyring::Skip;
        ProsperCredentials(options).saveSecrets(kSecrets);
        tool.writeConfig({"unused", accountLine, "v1", "6789123", "25", "100"});
        return writeFile(tool.programFile(QStringLiteral("Companion.cfg")),
                         "service=prosper\nbase=http://127.0.0.1:" + QByteArray::number(port) +
                             "\ncredentials_folder=" + QFile::encodeName(options.folder) + "\n" +
                             companion) &&
               writeFile(tool.programFile(QStringLiteral("Filter.txt")), openFilter());
    }

    // The real buyer started, not waited for; stopped at `holdAt` when one is given.
    std::unique_ptr<QProcess> startBuyer(const QByteArray &holdAt = {}) const
    {
        auto buyer = std::make_unique<QProcess>();
        QProcessEnvironment environment = tool.environment;
        if (!holdAt.isEmpty())
            environment.insert(QStringLiteral("QUORVANE_BUYER_HOLD"), QString::fromLatin1(holdAt));
        buyer->setProcessEnvironment(environment);
        buyer->setWorkingDirectory(tool.workingDir.path());
        buyer->start(tool.programFile(QStringLiteral("Myrealbuy.exe")), {"param1", "param2"});
        return buyer;
    }

    QByteArray bought() const { return fileText(tool.programFile(QStringLiteral("LoansBought.txt"))); }
};

QString idText(const QList<qint64> &ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts << QString::number(id);
    return texts.join(QStringLiteral(", "));
}

// The account journals of the user's state folder.
QStringList accountJournals(const ToolProcess &tool)
{
    QStringList found;
    QDirIterator it(tool.accountJournal({}), {QStringLiteral("*.jsonl")}, QDir::Files);
    while (it.hasNext())
        found << it.next();
    return found;
}

// The field names of a summary, in their order.
QList<QByteArray> summaryFields(const QByteArray &text)
{
    QList<QByteArray> names;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            names << line.left(colon);
    }
    return names;
}

} // namespace

class TestProsperAccount : public QObject
{
    Q_OBJECT
private slots:
    void twoFoldersOneSignIn_data();
    void twoFoldersOneSignIn();
    void summaryDuringARealBuy();
};

void TestProsperAccount::twoFoldersOneSignIn_data()
{
    QTest::addColumn<QByteArray>("holdFirstAt"); // the first folder's buyer held there while the second runs
    QTest::addColumn<bool>("sameUser");          // both folders share the user's state folder

    QTest::addRow("one after the other, the first's bids still pending") << QByteArray() << true;
    QTest::addRow("together: the second starts while the first has written its intent")
        << QByteArray("after-intent") << true;
    QTest::addRow("together: the second starts while the first's bids are pending")
        << QByteArray("after-answer") << true;
    // Another session of the user, or a state folder lost: only Prosper itself knows of the first's bids.
    QTest::addRow("one after the other, each with a state folder of its own") << QByteArray() << false;
}

void TestProsperAccount::twoFoldersOneSignIn()
{
    QFETCH(QByteArray, holdFirstAt);
    QFETCH(bool, sameUser);

    QTemporaryDir dir;
    MarketProcess market;
    // No throttle: every order the proxy sees is one the market took.
    const quint16 marketPort =
        market.start(marketArguments(dir, {"--prosper-settle-ms", QString::number(kPendingForAnHour),
                                           "--prosper-requests-per-second", "0"}));
    QVERIFY(marketPort != 0);
    FaultProxy proxy(marketPort);
    const quint16 port = proxy.listen();
    QVERIFY(port != 0);

    // Different account lines, one sign-in; the buyers stop waiting for the bids at once.
    ProsperFolder first, second;
    if (sameUser)
        second.tool.sameUserAs(first.tool);
    QVERIFY(first.install(port, "1234678", "requests_per_second=20\norder_wait=0\n"));
    QVERIFY(second.install(port, "99999", "requests_per_second=20\norder_wait=0\n"));

    if (!holdFirstAt.isEmpty()) {
        const std::unique_ptr<QProcess> held = first.startBuyer(holdFirstAt);
        QTRY_COMPARE_WITH_TIMEOUT(processState(held->processId()), 'T', 30000);
        // The account's lock is the sign-in's: the second folder ends at once, asking nothing.
        const qsizetype ordersBefore = proxy.orders().size();
        QVERIFY(second.tool.run(QStringLiteral("Myrealbuy.exe")));
        QVERIFY2(second.tool.exitCode == 3, second.tool.standardError.constData());
        QVERIFY2(
            second.tool.standardError.contains("another buyer is running for this Prosper sign-in (prosper-"),
            second.tool.standardError.constData());
        QVERIFY(!QFile::exists(second.tool.programFile(QStringLiteral("LoansBought.txt"))));
        QCOMPARE(proxy.orders().size(), ordersBefore);
        ::kill(pid_t(held->processId()), SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(held->state() == QProcess::NotRunning, 60000);
        QCOMPARE(held->exitCode(), 0);
    } else {
        QVERIFY(first.tool.run(QStringLiteral("Myrealbuy.exe")));
        QCOMPARE(first.tool.exitCode, 0);
    }
    QVERIFY2(first.bought().contains("still pending"), first.bought().constData());
    QCOMPARE(proxy.orders().size(), 1);
    const QList<qint64> firstBids = proxy.orders().first().loanIds;
    QCOMPARE(firstBids.size(), 4);

    // The next trigger in the second folder, the first's bids still pending at Prosper.
    QVERIFY(second.tool.run(QStringLiteral("Myrealbuy.exe")));
    const QByteArray text = second.bought();
    QVERIFY2(second.tool.exitCode == 0, text.constData());
    QCOMPARE(proxy.orders().size(), 2);
    const QList<qint64> secondBids = proxy.orders().last().loanIds;
    QCOMPARE(secondBids.size(), 4);
    for (qint64 id : secondBids)
        QVERIFY2(!firstBids.contains(id), qPrintable(QStringLiteral("listing %1 was bid on twice").arg(id)));
    if (sameUser) {
        // It says which listings it left out, and why.
        QVERIFY2(text.contains("still has bids pending; its loans are left out of this order: " +
                               idText(firstBids).toLatin1()),
                 text.constData());
        // Both folders' orders in the one journal of the sign-in's account.
        const QStringList journals = accountJournals(first.tool);
        QCOMPARE(journals.size(), 1);
        QVERIFY2(journals.first().contains(QStringLiteral("/prosper-prosper-")),
                 qPrintable(journals.first()));
        QCOMPARE(readOrderJournalFile(journals.first()).size(), 2);
    } else {
        QCOMPARE(accountJournals(second.tool).size(), 1);
        QCOMPARE(readOrderJournalFile(accountJournals(second.tool).first()).size(), 1);
    }
    QVERIFY(market.stop());
}

// The summary's request waits its turn of the account's pace behind the buyer's: the market, which takes
// four requests a second of an account, throttles neither of them though each keeps one a second.
void TestProsperAccount::summaryDuringARealBuy()
{
    QTemporaryDir dir;
    MarketProcess market;
    const quint16 marketPort = market.start(
        marketArguments(dir, {"--prosper-settle-ms", "3000", "--prosper-requests-per-second", "4"}));
    QVERIFY(marketPort != 0);
    FaultProxy proxy(marketPort);
    const quint16 port = proxy.listen();
    QVERIFY(port != 0);
    ProsperFolder folder;
    QVERIFY(folder.install(port, "1234678", "requests_per_second=1\norder_wait=20\n"));
    const QString summaryPath = folder.tool.programFile(QStringLiteral("Mysummary.txt"));

    // The summary alone first (it signs in, as the user's first check would).
    QVERIFY(folder.tool.run(QStringLiteral("Mysummary.exe")));
    QCOMPARE(folder.tool.exitCode, 0);
    const QList<QByteArray> fields = summaryFields(fileText(summaryPath));
    QVERIFY(fields.size() > 1);
    QCOMPARE(fields.first(), QByteArray("availableCash"));
    QVERIFY(QFile::remove(summaryPath));

    const std::unique_ptr<QProcess> buyer = folder.startBuyer();
    QTRY_VERIFY_WITH_TIMEOUT(folder.bought().startsWith("run started"), 30000);
    QVERIFY(folder.tool.run(QStringLiteral("Mysummary.exe")));
    const bool overlapped = buyer->state() != QProcess::NotRunning;
    const QByteArray summary = fileText(summaryPath);
    QVERIFY2(folder.tool.exitCode == 0, summary.constData());
    QCOMPARE(summaryFields(summary), fields);
    QVERIFY2(summary.endsWith("\r\n") && !summary.contains("Error"), summary.constData());

    QTRY_VERIFY_WITH_TIMEOUT(buyer->state() == QProcess::NotRunning, 60000);
    QCOMPARE(buyer->exitCode(), 0);
    QVERIFY2(overlapped, "the buyer had ended before the summary did: nothing was run at once");
    const QByteArray text = folder.bought();
    QVERIFY2(text.count("INVESTED") == 4 && !text.contains("Error"), text.constData());
    QCOMPARE(proxy.orders().size(), 1);
    const QList<JournalEntry> journal = readOrderJournalFile(folder.tool.programFile(kOrderJournalFileName));
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.first().status, JournalStatus::answered);
    QCOMPARE(proxy.throttled(), 0);
    QVERIFY(market.stop());
}

QTEST_GUILESS_MAIN(TestProsperAccount)
#include "tst_prosperaccount.moc"
