// Where an account's journal lives and how accounts are named: one name for every folder of an account,
// never the same for two, and a folder others could use is refused.
#include "account/AccountJournal.h"
#include "platform/AppError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Checks journal file names, account sameness, the account key and where the journal folder goes.
class TestAccountJournal : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void sameAccounts_data();
    void sameAccounts();
    void prosperKey();
    void place_data();
    void place();
};

void TestAccountJournal::names_data()
{
    QTest::addColumn<ServiceKind>("kind");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("name");
    // The name joins kind, account and host, with the scheme dropped and a jsonl ending.
    QTest::addRow("Lending Club") << ServiceKind::LendingClub << "1234678"
                                  << "https://api.lendingclub.com"
                                  << "lendingclub-1234678-api.lendingclub.com.jsonl";
    // The colon before the port becomes an underscore, so port 8080 ends the name as _8080.
    QTest::addRow("the local market") << ServiceKind::LendingClub << "1234678"
                                      << "http://127.0.0.1:8080"
                                      << "lendingclub-1234678-127.0.0.1_8080.jsonl";
    // An account that is already a key is used as it stands.
    QTest::addRow("Prosper") << ServiceKind::Prosper << "prosper-0123456789abcdef"
                             << "https://api.prosper.com"
                             << "prosper-prosper-0123456789abcdef-api.prosper.com.jsonl";
    // An account line that is no number never names a path elsewhere.
    QTest::addRow("slashes and dots") << ServiceKind::LendingClub << "../../etc/x y"
                                      << "http://h"
                                      << "lendingclub-.._.._etc_x_y-h.jsonl";
}

void TestAccountJournal::names()
{
    QFETCH(ServiceKind, kind);
    QFETCH(QString, account);
    QFETCH(QString, root);
    QFETCH(QString, name);
    QCOMPARE(accountJournalFileName(kind, account, root), name);
}

void TestAccountJournal::sameAccounts_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // Numbers compare by value, ignoring leading zeros and blanks.
    QTest::addRow("leading zero") << "01234678"
                                  << "1234678" << true;
    QTest::addRow("blanks") << " 1234678"
                            << "1234678" << true;
    QTest::addRow("other number") << "1234679"
                                  << "1234678" << false;
    QTest::addRow("text alike") << "demo"
                                << "demo" << true;
    // A text never equals a number, not even zero; two empty accounts are the same.
    QTest::addRow("text and number") << "demo"
                                     << "0" << false;
    QTest::addRow("both empty") << ""
                                << "" << true;
}

void TestAccountJournal::sameAccounts()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(sameAccount(a, b), same);
    // The key of a number agrees with sameAccount in every row.
    QCOMPARE(accountKeyOfNumber(a.toLatin1()) == accountKeyOfNumber(b.toLatin1()), same);
}

// One sign-in, one key, whatever the login's letter case; the key gives neither away.
void TestAccountJournal::prosperKey()
{
    // The key is the 8-character prefix followed by 16 more characters, 24 in all.
    const QString key = prosperAccountKey(QStringLiteral("client-1"), QStringLiteral("Me@Example.com"));
    QVERIFY(key.startsWith(QLatin1String("prosper-")));
    QCOMPARE(key.size(), 8 + 16);
    // A leading blank and letter case in the login give the same key.
    QCOMPARE(prosperAccountKey(QStringLiteral("client-1"), QStringLiteral(" me@example.com")), key);
    // Changing either the client or the login changes the key.
    QVERIFY(prosperAccountKey(QStringLiteral("client-2"), QStringLiteral("me@example.com")) != key);
    QVERIFY(prosperAccountKey(QStringLiteral("client-1"), QStringLiteral("you@example.com")) != key);
    QVERIFY(!key.contains(QLatin1String("client")) && !key.contains(QLatin1String("example")));
}

void TestAccountJournal::place_data()
{
    QTest::addColumn<QString>("setUp"); // what is at <state>/quorvane beforehand
    QTest::addColumn<QString>("error"); // empty: usable
    QTest::addRow("nothing yet") << ""
                                 << "";
    QTest::addRow("a folder of ours") << "folder 0700"
                                      << "";
    QTest::addRow("a folder others may use") << "folder 0755"
                                             << "other users have access to it";
    QTest::addRow("a link") << "link"
                            << "it is a link";
    QTest::addRow("a file") << "file"
                            << "it is not a folder";
}

void TestAccountJournal::place()
{
    QFETCH(QString, setUp);
    QFETCH(QString, error);
    // Each row gets a fresh state folder.
    QTemporaryDir state;
    const QString quorvane = state.filePath(QStringLiteral("quorvane"));
    // The link target, checked at the end to be still empty.
    QTemporaryDir elsewhere;
    if (setUp.startsWith(QLatin1String("folder"))) {
        QVERIFY(QDir().mkdir(quorvane));
        // 0700 gives the owner alone read, write and search; the other case adds read and search
        // for others.
        QFile::setPermissions(quorvane, setUp.endsWith(QLatin1String("0700"))
                                            ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                            : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther);
    } else if (setUp == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere.path(), quorvane));
    } else if (setUp == QLatin1String("file")) {
        QFile file(quorvane);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The test's own user id is passed, so the folder made above belongs to it.
    const StatePlaceInputs inputs{state.path(), QStringLiteral("/nowhere"), uint(::getuid())};
    QString failure;
    try {
        const QString dir = prepareAccountJournalDirectory(inputs);
        // The result is the cleaned state path followed by quorvane/accounts/, ending in a slash.
        QCOMPARE(dir, QDir::cleanPath(state.path()) + QStringLiteral("/quorvane/accounts/"));
        QVERIFY(QFileInfo(dir).isDir());
        // The journal folder gives no read right to its group or to others.
        QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    } catch (const AppError &e) {
        failure = e.text();
    }
    // An empty expected error means success; otherwise the message must start with the fixed
    // prefix and end with that row's reason.
    if (error.isEmpty())
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    else
        QVERIFY2(failure.startsWith(QLatin1String("Cannot use the folder of the account journals")) &&
                     failure.endsWith(error),
                 qPrintable(failure));
    // Nothing was made where the link pointed.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

// Runs without a GUI application.
QTEST_GUILESS_MAIN(TestAccountJournal)
#include "tst_accountjournal.moc"
