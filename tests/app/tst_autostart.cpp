// "Start at login": the autostart entry's place, command and text, valid for the desktop's own
// checker whatever the folder is called, and the File menu's item that writes and removes it.
#include "FakeRig.h"
#include "app/ActivityLog.h"
#include "app/Autostart.h"
#include "app/MainWindow.h"
#include "platform/FileSystem.h"

#include <QAction>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// desktop-file-validate's verdict: empty when the entry is valid.
QString validation(const QString &path)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        return QStringLiteral("no validator");
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validator, {path});
    if (!check.waitForFinished(20000))
        return QStringLiteral("the validator did not end");
    const QString said = QString::fromUtf8(check.readAll()).trimmed();
    return check.exitCode() == 0 && said.isEmpty()
               ? QString()
               : said + QStringLiteral(" (exit code %1)").arg(check.exitCode());
}

bool haveValidator()
{
    return !QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty();
}

QByteArray execLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return line.mid(5);
    return {};
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!haveValidator()) {
            // scripts/install-deps installs it; CI must not pass without the check.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL("desktop-file-validate is missing");
            QSKIP("desktop-file-validate is not installed (scripts/install-deps installs it)");
        }
    }

    // Whatever the folder's name, the entry is valid and its Exec names this folder's program.
    void entryIsValidForAnyFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("exec"); // with <root> for the temporary folder
        QTest::addRow("plain") << QStringLiteral("prog") << QStringLiteral("<root>/prog/Quorvane");
        QTest::addRow("a blank") << QStringLiteral("my prog")
                                 << QStringLiteral("\"<root>/my prog/Quorvane\"");
        QTest::addRow("quote and dollar")
            << QStringLiteral("a\"b$c") << QStringLiteral("\"<root>/a\\\\\"b\\\\$c/Quorvane\"");
        QTest::addRow("backslash") << QStringLiteral("a\\b")
                                   << QStringLiteral("\"<root>/a\\\\\\\\b/Quorvane\"");
        QTest::addRow("percent, a field code otherwise")
            << QStringLiteral("100%u") << QStringLiteral("<root>/100%%u/Quorvane");
        QTest::addRow("non-ASCII") << QStringLiteral("Geld €")
                                   << QStringLiteral("\"<root>/Geld €/Quorvane\"");
    }
    void entryIsValidForAnyFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, exec);
        QTemporaryDir root;
        const QString program = root.filePath(folder);
        QVERIFY(QDir().mkpath(program));
        const Directories dirs{program + QLatin1Char('/'), program + QLatin1Char('/')};
        const AutostartPlace place{root.filePath("config"), QString(), QString(), QString()};
        const std::optional<QString> entry = autostartEntryPath(dirs, place);
        QVERIFY(entry);
        QVERIFY(entry->startsWith(root.filePath("config/autostart/io.quorvane.Quorvane-")));
        QVERIFY(!autostartIsOn(*entry));

        setAutostart(*entry, true,
                     autostartEntry(autostartCommand(dirs, QStringLiteral("Quorvane"), place), dirs.working));
        QVERIFY(autostartIsOn(*entry));
        QCOMPARE(validation(*entry), QString());
        QCOMPARE(QString::fromUtf8(execLine(*entry)),
                 QString(exec).replace(QStringLiteral("<root>"), root.path()));

        setAutostart(*entry, false, {});
        QVERIFY(!autostartIsOn(*entry));
        QVERIFY(!QFile::exists(*entry));
        setAutostart(*entry, false, {}); // nothing to remove is no error
    }

    // The folder the installed launcher lays out starts through the launcher, so an upgrade is laid out
    // at login too; any other folder starts its own program.
    void launcherStartsItsOwnFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<QString>("exec");
        QTest::addRow("the launcher's folder")
            << QStringLiteral("data/quorvane") << QStringLiteral("/usr/bin/quorvane")
            << QStringLiteral("/usr/bin/quorvane");
        QTest::addRow("another folder") << QStringLiteral("build/demo") << QStringLiteral("/usr/bin/quorvane")
                                        << QStringLiteral("<root>/build/demo/Quorvane");
        QTest::addRow("no launcher installed") << QStringLiteral("data/quorvane") << QString()
                                               << QStringLiteral("<root>/data/quorvane/Quorvane");
    }
    void launcherStartsItsOwnFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, launcher);
        QFETCH(QString, exec);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath(folder)));
        const Directories dirs{root.filePath(folder) + QLatin1Char('/'), root.path() + QLatin1Char('/')};
        const AutostartPlace place{QString(), root.filePath("data"), root.path(), launcher};
        QCOMPARE(autostartCommand(dirs, QStringLiteral("Quorvane"), place),
                 QString(exec).replace(QStringLiteral("<root>"), root.path()));
        // Without XDG_CONFIG_HOME the entry goes under HOME.
        QVERIFY(autostartEntryPath(dirs, place)->startsWith(root.filePath(".config/autostart/")));
    }

    void menuItemWritesAndRemovesTheEntry()
    {
        FakeRig rig;
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        TDemoForm form(rig.services, rig.runner);
        auto *item = form.findChild<QAction *>(QStringLiteral("StartAtLogin1"));
        QVERIFY(item);
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked()); // off until the user turns it on
        const QString entry = *autostartEntryPath(rig.dirs, AutostartPlace::ofProcess());

        item->trigger();
        QVERIFY(item->isChecked());
        QVERIFY(autostartIsOn(entry));
        QCOMPARE(validation(entry), QString());
        // A window made later shows what is on the disk.
        {
            TDemoForm again(rig.services, rig.runner);
            QVERIFY(again.findChild<QAction *>(QStringLiteral("StartAtLogin1"))->isChecked());
        }
        item->trigger();
        QVERIFY(!item->isChecked());
        QVERIFY(!QFile::exists(entry));
        QVERIFY(rig.dialogs.errors.isEmpty());

        // A file where the autostart folder should be: the reason is shown and the item stays off.
        QVERIFY(QDir(config.filePath("autostart")).removeRecursively());
        QFile blocker(config.filePath("autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        item->trigger();
        QVERIFY(!item->isChecked());
        QCOMPARE(rig.dialogs.errors.size(), 1);
        QVERIFY2(rig.dialogs.errors.first().contains(QLatin1String("autostart")),
                 qPrintable(rig.dialogs.errors.first()));
        qunsetenv("XDG_CONFIG_HOME");
    }

    void showLogOpensThisFoldersLog()
    {
        FakeRig rig;
        QTemporaryDir state;
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        TDemoForm form(rig.services, rig.runner);
        auto *item = form.findChild<QAction *>(QStringLiteral("ShowLog1"));
        QVERIFY(item);
        // No log yet: said, nothing opened.
        item->trigger();
        QCOMPARE(rig.dialogs.errors.size(), 1);
        QVERIFY(rig.pages.opened.isEmpty());

        const QString path = prepareActivityLogPath(rig.dirs, StatePlaceInputs::ofProcess());
        QVERIFY(ActivityLog(path).write(QDateTime::currentDateTime(), "start", QStringLiteral("test")));
        item->trigger();
        QCOMPARE(rig.pages.opened, QStringList{path});
        qunsetenv("XDG_STATE_HOME");
    }
};

QTEST_MAIN(TestAutostart)
#include "tst_autostart.moc"
