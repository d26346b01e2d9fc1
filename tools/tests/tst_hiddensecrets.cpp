// Secrets kept out of every text a tool leaves: the rule itself, and the Prosper tools as real processes
// against a service that echoes the sign-in back, in another case and in part.
#include "FakeService.h"
#include "FilterText.h"
#include "TestFiles.h"
#include "ToolProcess.h"
#include "account/ProsperCredentials.h"
#include "common/HiddenSecrets.h"
#include "common/ToolRun.h"

#include <QDirIterator>
#include <QTest>

namespace {

const ProsperSecrets kSecrets{QStringLiteral("0123456789abcdef0123456789abcdef"),
                              QStringLiteral("fedcba9876543210fedcba9876543210"),
                              QStringLiteral("investor@example.com"), QStringLiteral("p@ss w0rd&=Zq")};
const QByteArray kTokenPath = "/v1/security/oauth/token";
const QByteArray kToken =
    R"({"access_token":"ACCESS-4f1e2d3c","token_type":"bearer","refresh_token":"REFRESH-9a8b7c6d","expires_in":3599})";
const QByteArray kAccount = R"({"available_cash_balance":125.5})";
// The login in capitals and the second half of the client secret, as a careless service might echo them.
const QByteArray kEchoMessage = "No user INVESTOR@EXAMPLE.COM for client ...9876543210 (secret 9876543210)";

// Whether the text holds a secret whole, or a run of eight of its characters, in any letter case.
QString leakIn(const QByteArray &text, const QStringList &secrets)
{
    const QString folded = QString::fromLatin1(text).toCaseFolded();
    for (const QString &secret : secrets) {
        for (qsizetype at = 0; at + qMin<qsizetype>(8, secret.size()) <= secret.size(); ++at) {
            const QString run = secret.mid(at, 8).toCaseFolded();
            if (folded.contains(run))
                return run;
        }
    }
    return {};
}

QStringList allSecrets()
{
    return {kSecrets.clientId,
            kSecrets.clientSecret,
            kSecrets.username,
            kSecrets.password,
            QStringLiteral("ACCESS-4f1e2d3c"),
            QStringLiteral("REFRESH-9a8b7c6d")};
}

// The tools speaking Prosper to the fake service, the sign-in kept in a folder of the test's own.
struct ProsperRig : ToolProcess
{
    QTemporaryDir home;

    bool installProsper(const QString &tool, const QByteArray &base)
    {
        ProsperCredentials::Options options;
        options.folder = home.filePath(QStringLiteral("sign-in"));
        options.keyring = ProsperCredentials::Keyring::Skip;
        ProsperCredentials(options).saveSecrets(kSecrets);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return install(tool, base) &&
               writeFile(programFile(QStringLiteral("Companion.cfg")),
                         "service=prosper\nbase=" + base + "\nrequests_per_second=20\nlisting_wait=0\n" +
                             "order_wait=0\ncredentials_folder=" + QFile::encodeName(options.folder) + "\n");
    }

    // Every file the run could have written (the account's journal in the state folder too), the
    // sign-in's own folder aside.
    QList<QPair<QString, QByteArray>> writtenFiles() const
    {
        QList<QPair<QString, QByteArray>> found;
        for (const QString &folder : {programDir.path(), workingDir.path(), stateDir.path()}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!path.endsWith(QLatin1String(".exe")))
                    found.append({path, fileText(path)});
            }
        }
        return found;
    }
};

} // namespace

class TestHiddenSecrets : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void resultFileHidesTheKey_data();
    void resultFileHidesTheKey();
    void prosperEchoReachesNoFile_data();
    void prosperEchoReachesNoFile();
    void prosperLeavesTheUnusedKeyLineAlone_data();
    void prosperLeavesTheUnusedKeyLineAlone();
};

void TestHiddenSecrets::rule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QString>("shown");

    const QStringList secret{QStringLiteral("fedcba9876543210")};
    QTest::addRow("whole") << "id fedcba9876543210 sent" << secret << "id [x] sent";
    QTest::addRow("in capitals") << "id FEDCBA9876543210 sent" << secret << "id [x] sent";
    QTest::addRow("mixed case") << "id FedCba9876543210 sent" << secret << "id [x] sent";
    QTest::addRow("first half") << "id fedcba98 sent" << secret << "id [x] sent";
    QTest::addRow("last half in capitals") << "..76543210" << QStringList{"abcdefgh76543210"} << "..[x]";
    QTest::addRow("run of eight in the middle") << "x98765432z" << secret << "x[x]z";
    QTest::addRow("run of seven stays") << "x9876543z" << secret << "x9876543z";
    QTest::addRow("two runs, one mark each") << "fedcba98 and 76543210" << secret << "[x] and [x]";
    QTest::addRow("runs that touch: one mark") << "fedcba9876543210fedcba98" << secret << "[x]";
    QTest::addRow("short secret whole only")
        << "Pw1 and pW1 and pw" << QStringList{"pw1"} << "[x] and [x] and pw";
    QTest::addRow("one letter") << "availableCash" << QStringList{"a"} << "[x]v[x]il[x]bleC[x]sh";
    QTest::addRow("empty secret hides nothing") << "text" << QStringList{QString()} << "text";
    QTest::addRow("no secrets") << "text" << QStringList{} << "text";
    QTest::addRow("login in capitals")
        << "No user INVESTOR@EXAMPLE.COM" << QStringList{"investor@example.com"} << "No user [x]";
    QTest::addRow("two secrets overlapping")
        << "xx0123456789yy" << QStringList{"01234567", "3456789y"} << "xx[x]y";
    QTest::addRow("a mark already there stays") << "b[x]s and x" << QStringList{"x"} << "b[x]s and [x]";
}

void TestHiddenSecrets::rule()
{
    QFETCH(QString, text);
    QFETCH(QStringList, secrets);
    QFETCH(QString, shown);
    QCOMPARE(hideSecrets(text, secrets, QStringLiteral("[x]")), shown);
    QCOMPARE(hideSecrets(shown, secrets, QStringLiteral("[x]")), shown); // hidden twice: as once
}

void TestHiddenSecrets::resultFileHidesTheKey_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("apiKey");
    QTest::addColumn<QByteArray>("written");

    const QByteArray key = "SECRET-key-0123456789abcdefghij";
    QTest::addRow("whole") << "key " + key + " refused" << key << QByteArray("key <API key> refused\r\n");
    QTest::addRow("in capitals") << "key " + key.toUpper() << key << QByteArray("key <API key>\r\n");
    QTest::addRow("half of it") << QByteArray("key ...3456789abcdefghij") << key
                                << QByteArray("key ...<API key>\r\n");
    QTest::addRow("bytes beyond ASCII kept")
        << QByteArray("caf\xe9 \xff") << key << QByteArray("caf\xe9 \xff\r\n");
    QTest::addRow("no key: nothing hidden")
        << QByteArray("availableCash: 5") << QByteArray() << QByteArray("availableCash: 5\r\n");
}

void TestHiddenSecrets::resultFileHidesTheKey()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, apiKey);
    QFETCH(QByteArray, written);
    QCOMPARE(resultFileText({line}, apiKey), written);
}

void TestHiddenSecrets::prosperEchoReachesNoFile_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("signInRefused"); // else the order is refused

    QTest::addRow("summary, sign-in refused") << "Mysummary.exe" << true;
    QTest::addRow("real buyer, sign-in refused") << "Myrealbuy.exe" << true;
    QTest::addRow("real buyer, order refused") << "Myrealbuy.exe" << false;
}

// The service echoes the login in capitals and half the client secret; neither reaches the result file,
// the order journal, any other file of the folders, nor the tool's output streams.
void TestHiddenSecrets::prosperEchoReachesNoFile()
{
    QFETCH(QString, tool);
    QFETCH(bool, signInRefused);

    const QByteArray echo = R"({"code":"BAD0001","message":")" + kEchoMessage + R"("})";
    FakeService service;
    service.on(kTokenPath,
               signInRefused ? QList<CannedAnswer>{{401, echo}} : QList<CannedAnswer>{{200, kToken}});
    service.on("/v1/accounts/prosper/", kAccount);
    service.on("/listingsvc/v2/listings/", fileText(QFINDTESTDATA("tests/data/prosper/listings-page.json")));
    service.on("/v1/notes/", R"({"result":[],"result_count":0,"total_count":0})");
    service.on("/v1/orders/", {{400, echo}});
    service.on("/v1/orders/?", R"({"result":[],"result_count":0,"total_count":0})"); // no live bids
    ProsperRig rig;
    QVERIFY(rig.installProsper(tool, service.base()));
    rig.writeConfig({"unused", "1234678", "v1", "6789123", "25", "100"});
    QVERIFY(writeFile(rig.programFile(QStringLiteral("Filter.txt")), openFilter()));

    QProcess process;
    process.setWorkingDirectory(rig.workingDir.path());
    process.setProcessEnvironment(rig.environment);
    process.start(rig.programFile(tool), {QStringLiteral("param1"), QStringLiteral("param2")});
    QVERIFY(process.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0 || !signInRefused);

    // The service did echo them, so a leak would show.
    bool echoed = false;
    for (const RecordedRequest &request : service.requests)
        echoed |= request.path.startsWith(signInRefused ? kTokenPath : QByteArray("/v1/orders/")) &&
                  request.method == "POST";
    QVERIFY(echoed);

    const QList<QPair<QString, QByteArray>> files = rig.writtenFiles();
    QVERIFY(!files.isEmpty());
    bool refusalShown = false;
    for (const auto &[path, text] : files) {
        const QString leak = leakIn(text, allSecrets());
        QVERIFY2(leak.isEmpty(), qPrintable(path + QStringLiteral(" holds ") + leak));
        refusalShown |= text.contains("No user [hidden] for client ...[hidden]");
    }
    QVERIFY(refusalShown);
    // The refused order's failure line went to the account's journal as well, and was looked at above.
    QCOMPARE(std::any_of(files.begin(), files.end(),
                         [&](const auto &file) {
                             return file.first.startsWith(rig.stateDir.path()) &&
                                    file.second.contains("\"status\":\"failed\"");
                         }),
             !signInRefused);
    for (const QByteArray &stream : {process.readAllStandardOutput(), process.readAllStandardError()}) {
        const QString leak = leakIn(stream, allSecrets());
        QVERIFY2(leak.isEmpty(), qPrintable(QStringLiteral("an output stream holds ") + leak));
    }
}

void TestHiddenSecrets::prosperLeavesTheUnusedKeyLineAlone_data()
{
    QTest::addColumn<QByteArray>("keyLine");
    QTest::addRow("one letter") << QByteArray("a");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("the summary's own word") << QByteArray("availableCash");
}

// With Prosper the API key line is sent nowhere: whatever it holds, the summary is shown as Prosper
// gave it, and the summary's word is left for the account check to find.
void TestHiddenSecrets::prosperLeavesTheUnusedKeyLineAlone()
{
    QFETCH(QByteArray, keyLine);
    FakeService service;
    service.on(kTokenPath, kToken);
    service.on("/v1/accounts/prosper/", kAccount);
    ProsperRig rig;
    QVERIFY(rig.installProsper(QStringLiteral("Mysummary.exe"), service.base()));
    rig.writeConfig({keyLine, "1234678", "", "6789123", "25", "100"});
    QVERIFY(rig.run(QStringLiteral("Mysummary.exe")));
    QCOMPARE(rig.exitCode, 0);
    const QByteArray summary = fileText(rig.programFile(QStringLiteral("Mysummary.txt")));
    QVERIFY2(summary.startsWith("availableCash: 125.5\r\n"), summary);
    QVERIFY2(!summary.contains("<API key>"), summary);
}

QTEST_GUILESS_MAIN(TestHiddenSecrets)
#include "tst_hiddensecrets.moc"
