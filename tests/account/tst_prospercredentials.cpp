// Prosper's secrets and tokens in a real Secret Service (gnome-keyring on a private session bus, with a
// private home, so no real keyring is touched) and in the owner-only files where no keyring answers.
#include "ErrorOf.h"
#include "FileSizeLimit.h"
#include "MessageLog.h"
#include "PrivateBus.h"
#include "TestFiles.h"
#include "account/ProsperCredentials.h"

#include <QtDBus>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char kChildSaves[] = "QUORVANE_TEST_SAVE_INTO"; // the child saves into this folder and says where

// Texts no secret shares with any message of the program or of Qt.
const ProsperSecrets kSecrets{QStringLiteral("cid-7Hq2"), QStringLiteral("csec \"\\ quoted\" \u00e9\u20ac"),
                              QStringLiteral("investor@example.org"), QStringLiteral("pw-\u00fcber-S3cr3t")};
const ProsperSecrets kOtherSecrets{QStringLiteral("cid-9Zz1"), QStringLiteral("csec-2"),
                                   QStringLiteral("other@example.org"), QStringLiteral("pw-other-77")};

ProsperTokens someTokens()
{
    return {QByteArray("acc.tok\x01\xff-ABC"), QByteArray("ref.tok-XYZ"),
            QDateTime(QDate(2026, 12, 16), QTime(17, 5, 9, 123), Qt::UTC),
            QDateTime(QDate(2026, 12, 17), QTime(3, 5, 9, 123), Qt::UTC)};
}

QStringList secretTexts(const ProsperSecrets &s)
{
    return {s.clientId, s.clientSecret, s.username, s.password};
}

void expectSame(const std::optional<ProsperSecrets> &got, const ProsperSecrets &want)
{
    QVERIFY(got.has_value());
    QCOMPARE(secretTexts(*got), secretTexts(want));
}

void expectSameTokens(const std::optional<ProsperTokens> &got, const ProsperTokens &want)
{
    QVERIFY(got.has_value());
    QCOMPARE(got->accessToken, want.accessToken);
    QCOMPARE(got->refreshToken, want.refreshToken);
    QCOMPARE(got->accessExpires, want.accessExpires);
    QCOMPARE(got->accessExpires.timeSpec(), Qt::UTC);
    QCOMPARE(got->refreshExpires, want.refreshExpires);
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

class TestProsperCredentials : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home_;
    QProcess keyringDaemon_;
    QString keyringProblem_;

    ProsperCredentials::Options fileOnly(const QString &folder) const
    {
        return {folder, ProsperCredentials::Keyring::Skip, 5000};
    }
    ProsperCredentials::Options withKeyring(const QString &folder) const
    {
        return {folder, ProsperCredentials::Keyring::Use, 10000};
    }
    QString folder(const QString &leaf) const { return home_.filePath(QStringLiteral("config/") + leaf); }

    void startKeyring()
    {
        if (!underPrivateBus()) {
            keyringProblem_ = QStringLiteral("no private session bus (dbus-run-session missing)");
            return;
        }
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty()) {
            keyringProblem_ =
                QStringLiteral("gnome-keyring-daemon is absent (scripts/install-deps installs it)");
            return;
        }
        // A login keyring of its own in the private home, unlocked by a throwaway password.
        keyringDaemon_.setProgram(daemon);
        keyringDaemon_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                     QStringLiteral("--components=secrets")});
        keyringDaemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyringDaemon_.start();
        if (!keyringDaemon_.waitForStarted(5000)) {
            keyringProblem_ = QStringLiteral("gnome-keyring-daemon did not start");
            return;
        }
        // An empty password leaves gnome-keyring without a login keyring: it would prompt for one.
        keyringDaemon_.write("quorvane-test");
        keyringDaemon_.waitForBytesWritten(5000);
        keyringDaemon_.closeWriteChannel(); // the password of a throwaway login keyring
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QDeadlineTimer deadline(10000);
        while (!bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")) && !deadline.hasExpired())
            QThread::msleep(20);
        if (!bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            keyringProblem_ = QStringLiteral("gnome-keyring-daemon did not take the Secret Service's name");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        // Nothing of the user's own: home, data (the keyrings) and configuration all private.
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString dir = home_.filePath(QLatin1String(name));
            QVERIFY(QDir().mkpath(dir));
            qputenv(name, QFile::encodeName(dir));
        }
        recordMessages();
        startKeyring();
    }

    void cleanupTestCase()
    {
        if (keyringDaemon_.state() != QProcess::NotRunning) {
            keyringDaemon_.terminate();
            keyringDaemon_.waitForFinished(5000);
        }
    }

    // Whatever a case did, no secret went into a message.
    void cleanup()
    {
        for (const QString &message : takeRecordedMessages()) {
            for (const QString &secret : secretTexts(kSecrets) + secretTexts(kOtherSecrets))
                QVERIFY2(!message.contains(secret), qPrintable(QStringLiteral("a message holds a secret")));
        }
    }

    void keyringKeepsSecretsAndTokens()
    {
        if (!keyringProblem_.isEmpty())
            QSKIP(qPrintable(keyringProblem_));
        const QString dir = folder(QStringLiteral("keyring"));
        {
            ProsperCredentials store(withKeyring(dir));
            QCOMPARE(store.readSecrets(), std::nullopt);
            const SecretLocation where = store.saveSecrets(kSecrets);
            QCOMPARE(where.place, SecretPlace::Keyring);
            QCOMPARE(where.describe(), QStringLiteral("desktop keyring"));
            store.saveTokens(someTokens());
        }
        // Nothing went into a file, and a fresh store finds both.
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/prosper-secrets.json")));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/prosper-tokens.json")));
        ProsperCredentials again(withKeyring(dir));
        expectSame(again.readSecrets(), kSecrets);
        expectSameTokens(again.loadTokens(), someTokens());
        QCOMPARE(again.location().place, SecretPlace::Keyring);

        // New secrets drop the old login's tokens; forgetting leaves nothing.
        again.saveSecrets(kOtherSecrets);
        expectSame(ProsperCredentials(withKeyring(dir)).readSecrets(), kOtherSecrets);
        QCOMPARE(again.loadTokens(), std::nullopt);
        again.saveTokens(someTokens());
        again.forgetSecrets();
        ProsperCredentials last(withKeyring(dir));
        QCOMPARE(last.readSecrets(), std::nullopt);
        QCOMPARE(last.loadTokens(), std::nullopt);
        last.forgetSecrets(); // forgetting what is gone is no error
    }

    // Another client of the Secret Service sees the entry, so it is the service that holds it.
    void keyringEntryIsTheServices()
    {
        if (!keyringProblem_.isEmpty())
            QSKIP(qPrintable(keyringProblem_));
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
        if (tool.isEmpty())
            QSKIP("secret-tool is absent (scripts/install-deps installs libsecret-tools)");
        ProsperCredentials store(withKeyring(folder(QStringLiteral("service"))));
        store.saveSecrets(kSecrets);
        QProcess lookup;
        lookup.start(tool, {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Quorvane"),
                            QStringLiteral("user"), QStringLiteral("prosper-secrets")});
        QVERIFY(lookup.waitForFinished(10000));
        QCOMPARE(lookup.exitCode(), 0);
        const QByteArray stored = lookup.readAllStandardOutput().trimmed();
        const QByteArray json =
            QByteArray::fromBase64(stored).startsWith('{') ? QByteArray::fromBase64(stored) : stored;
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QCOMPARE(object.value(QStringLiteral("password")).toString(), kSecrets.password);
        QCOMPARE(object.value(QStringLiteral("client_secret")).toString(), kSecrets.clientSecret);
        store.forgetSecrets();
    }

    // Secrets saved to the file while the keyring was away are found there; saving again puts them in
    // the keyring and leaves no copy in the file.
    void keyringTakesOverFromTheFile()
    {
        if (!keyringProblem_.isEmpty())
            QSKIP(qPrintable(keyringProblem_));
        const QString dir = folder(QStringLiteral("takeover"));
        ProsperCredentials(fileOnly(dir)).saveSecrets(kOtherSecrets);
        ProsperCredentials store(withKeyring(dir));
        expectSame(store.readSecrets(), kOtherSecrets);
        QCOMPARE(store.location(), (SecretLocation{SecretPlace::File, store.secretsFile()}));
        QCOMPARE(store.saveSecrets(kSecrets).place, SecretPlace::Keyring);
        QVERIFY(!QFileInfo::exists(store.secretsFile()));
        expectSame(ProsperCredentials(withKeyring(dir)).readSecrets(), kSecrets);
        store.forgetSecrets();
    }

    // A keyring that has stopped answering costs one time-out, after which the store keeps to the file.
    // Last of the keyring's cases: the daemon takes the held request once it runs again.
    void keyringThatNeverAnswers()
    {
        if (!keyringProblem_.isEmpty())
            QSKIP(qPrintable(keyringProblem_));
        const QString dir = folder(QStringLiteral("silent"));
        const auto pid = pid_t(keyringDaemon_.processId());
        QVERIFY(kill(pid, SIGSTOP) == 0);
        const auto resume = qScopeGuard([pid] { kill(pid, SIGCONT); });
        ProsperCredentials store({dir, ProsperCredentials::Keyring::Use, 1000});
        QElapsedTimer took;
        took.start();
        QCOMPARE(store.saveSecrets(kSecrets).place, SecretPlace::File);
        store.saveTokens(someTokens());
        expectSame(store.readSecrets(), kSecrets);
        expectSameTokens(store.loadTokens(), someTokens());
        // One time-out, not one per call (four would be 4 s), and far from the bus's own 25 s.
        QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(modeOf(store.secretsFile()), mode_t(0600));
    }

    // The dialog said "keyring" and the keyring does not answer at the save: nothing goes into the file
    // until the user agrees, and then it does at once, without a second wait.
    void keyringSilentAtTheSaveWritesNothingUnasked()
    {
        if (!keyringProblem_.isEmpty())
            QSKIP(qPrintable(keyringProblem_));
        const QString dir = folder(QStringLiteral("asked"));
        ProsperCredentials store({dir, ProsperCredentials::Keyring::Use, 1000});
        QCOMPARE(store.location().place, SecretPlace::Keyring);
        const auto pid = pid_t(keyringDaemon_.processId());
        QVERIFY(kill(pid, SIGSTOP) == 0);
        const auto resume = qScopeGuard([pid] { kill(pid, SIGCONT); });
        QVERIFY_THROWS_EXCEPTION(KeyringUnavailableError,
                                 store.saveSecrets(kSecrets, ProsperCredentials::FileFallback::AskFirst));
        QVERIFY(!QFileInfo::exists(store.secretsFile()));
        QElapsedTimer took;
        took.start();
        QCOMPARE(store.saveSecrets(kSecrets), (SecretLocation{SecretPlace::File, store.secretsFile()}));
        QVERIFY2(took.elapsed() < 900, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(modeOf(store.secretsFile()), mode_t(0600));
        expectSame(store.readSecrets(), kSecrets);
    }

    // No session bus at all: a second process, without a QCoreApplication, saves into the file and says
    // so, and its stderr is clean.
    void noBusFallsBackToTheFile()
    {
        const QString dir = folder(QStringLiteral("nobus"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QLatin1String(kChildSaves), dir);
        child.setProcessEnvironment(env);
        QElapsedTimer took;
        took.start();
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(15000));
        const QByteArray err = child.readAllStandardError();
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
                 QStringLiteral("the file %1/prosper-secrets.json").arg(dir));
        for (const QString &secret : secretTexts(kSecrets))
            QVERIFY(!QString::fromUtf8(err).contains(secret));
        // This process reads what the other saved, from the file alone.
        expectSame(ProsperCredentials(fileOnly(dir)).readSecrets(), kSecrets);
        QCOMPARE(modeOf(dir + QStringLiteral("/prosper-secrets.json")), mode_t(0600));
    }

    void fileIsPrivate()
    {
        const QString dir = folder(QStringLiteral("private/Quorvane"));
        ProsperCredentials store(fileOnly(dir));
        QCOMPARE(store.readSecrets(), std::nullopt);
        QCOMPARE(store.loadTokens(), std::nullopt);
        QCOMPARE(store.location(), (SecretLocation{SecretPlace::File, store.secretsFile()}));
        QCOMPARE(store.saveSecrets(kSecrets), (SecretLocation{SecretPlace::File, store.secretsFile()}));
        store.saveTokens(someTokens());
        QCOMPARE(modeOf(dir), mode_t(0700));
        QCOMPARE(modeOf(store.secretsFile()), mode_t(0600));
        QCOMPARE(modeOf(store.tokensFile()), mode_t(0600));

        ProsperCredentials fresh(fileOnly(dir));
        expectSame(fresh.readSecrets(), kSecrets);
        expectSameTokens(fresh.loadTokens(), someTokens());
        // An existing file saved over stays owner-only, and new secrets drop the tokens.
        fresh.saveSecrets(kOtherSecrets);
        QCOMPARE(modeOf(store.secretsFile()), mode_t(0600));
        QCOMPARE(fresh.loadTokens(), std::nullopt);
        expectSame(store.readSecrets(), kOtherSecrets);
        store.forgetSecrets();
        QVERIFY(!QFileInfo::exists(store.secretsFile()));
        QCOMPARE(store.readSecrets(), std::nullopt);
    }

    void fileReadableByOthersIsRefused_data()
    {
        QTest::addColumn<bool>("tokens");
        QTest::addColumn<int>("mode");
        QTest::addRow("secrets, group reads") << false << 0640;
        QTest::addRow("secrets, others read") << false << 0604;
        QTest::addRow("secrets, group writes") << false << 0620;
        QTest::addRow("tokens, others read") << true << 0604;
    }

    void fileReadableByOthersIsRefused()
    {
        QFETCH(bool, tokens);
        QFETCH(int, mode);
        const QString dir = folder(QStringLiteral("open"));
        ProsperCredentials store(fileOnly(dir));
        store.saveSecrets(kSecrets);
        store.saveTokens(someTokens());
        const QString path = tokens ? store.tokensFile() : store.secretsFile();
        const QByteArray before = fileText(path);
        QVERIFY(chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);

        const QString error = errorOf([&] { tokens ? void(store.loadTokens()) : void(store.readSecrets()); });
        const QString modeText = QStringLiteral("0") + QString::number(mode, 8);
        QVERIFY2(error.contains(path) && error.contains(modeText) &&
                     error.contains(QLatin1String("chmod 600")),
                 qPrintable(error));
        QVERIFY(!error.contains(QLatin1Char('\n')));
        QCOMPARE(fileText(path), before);
        QCOMPARE(modeOf(path), mode_t(mode));
    }

    void linkIsRefused_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addRow("reading") << false;
        QTest::addRow("saving") << true;
    }

    // A link to a file elsewhere is neither read nor written through.
    void linkIsRefused()
    {
        QFETCH(bool, saving);
        const QString dir = folder(QStringLiteral("linked"));
        const QString elsewhere = folder(QStringLiteral("elsewhere.json"));
        ProsperCredentials(fileOnly(folder(QStringLiteral("source")))).saveSecrets(kSecrets);
        QVERIFY(QFile::copy(folder(QStringLiteral("source/prosper-secrets.json")), elsewhere));
        QVERIFY(QDir().mkpath(dir));
        ProsperCredentials store(fileOnly(dir));
        QVERIFY(QFile::link(elsewhere, store.secretsFile()));
        const QByteArray before = fileText(elsewhere);

        const QString error = errorOf([&] {
            if (saving)
                store.saveSecrets(kOtherSecrets);
            else
                store.readSecrets();
        });
        QVERIFY2(error.contains(store.secretsFile()) && error.contains(QLatin1String("symbolic link")),
                 qPrintable(error));
        QCOMPARE(fileText(elsewhere), before);
        QVERIFY(QFileInfo(store.secretsFile()).isSymLink());
        QFile::remove(store.secretsFile());
        QFile::remove(elsewhere);
    }

    // A write that fails half way (the file size limit, which binds root too) keeps the old file whole.
    void failingWriteKeepsTheOldFile()
    {
        const QString dir = folder(QStringLiteral("full"));
        ProsperCredentials store(fileOnly(dir));
        store.saveSecrets(kSecrets);
        const QByteArray before = fileText(store.secretsFile());

        const QString error = [&] {
            const FileSizeLimit limit(16);
            return errorOf([&] { store.saveSecrets(kOtherSecrets); });
        }();

        QVERIFY2(error.contains(store.secretsFile()), qPrintable(error));
        QCOMPARE(fileText(store.secretsFile()), before);
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("prosper-secrets.json")});
        expectSame(store.readSecrets(), kSecrets);
    }

    // Damaged contents: secrets are an error that holds none of them, tokens are simply none.
    void damagedContents()
    {
        const QString dir = folder(QStringLiteral("damaged"));
        ProsperCredentials store(fileOnly(dir));
        store.saveSecrets(kSecrets);
        store.saveTokens(someTokens());
        for (const QString &path : {store.secretsFile(), store.tokensFile()}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("{\"password\":\"" + kSecrets.password.toUtf8() + "\",");
        }
        const QString error = errorOf([&] { store.readSecrets(); });
        QVERIFY2(error.contains(store.secretsFile()), qPrintable(error));
        for (const QString &secret : secretTexts(kSecrets))
            QVERIFY(!error.contains(secret));
        QCOMPARE(store.loadTokens(), std::nullopt);
    }
};

namespace {

// The child of noBusFallsBackToTheFile: saves with the keyring asked first, prints where they went. It
// has no QCoreApplication, as a console tool may not.
int saveAsChild()
{
    try {
        ProsperCredentials store(
            {qEnvironmentVariable(kChildSaves), ProsperCredentials::Keyring::Use, 10000});
        std::printf("%s\n", qPrintable(store.saveSecrets(kSecrets).describe()));
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kChildSaves))
        return saveAsChild();
    // A private session bus of its own, for a Secret Service of its own.
    runUnderPrivateBus(argc, argv);
    QCoreApplication app(argc, argv);
    TestProsperCredentials test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_prospercredentials.moc"
