// The first-run guide: shown while no account is saved in the folder, with every step a new user needs.
#include "app/FirstRunGuide.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestFirstRun : public QObject
{
    Q_OBJECT

private slots:
    void guideUntilAnAccountIsSaved_data()
    {
        QTest::addColumn<QString>("config"); // "file", "folder" or nothing
        QTest::addColumn<bool>("shown");
        QTest::addRow("no config.txt: a first start") << QString() << true;
        QTest::addRow("config.txt saved") << QStringLiteral("file") << false;
        // Not a first start: the creation says why it cannot be read.
        QTest::addRow("config.txt that is a folder") << QStringLiteral("folder") << false;
    }
    void guideUntilAnAccountIsSaved()
    {
        QFETCH(QString, config);
        QFETCH(bool, shown);
        QTemporaryDir program;
        QTemporaryDir working;
        const Directories dirs{program.path() + '/', working.path() + '/'};
        if (config == QLatin1String("file")) {
            QFile file(working.filePath("config.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (config == QLatin1String("folder")) {
            QVERIFY(QDir(working.path()).mkdir("config.txt"));
        }
        // config.txt beside the program does not count: it is read from the working folder.
        QFile beside(program.filePath("config.txt"));
        QVERIFY(beside.open(QIODevice::WriteOnly));

        const QString guide = firstRunGuide(dirs);
        QCOMPARE(!guide.isEmpty(), shown);
        if (!shown)
            return;
        for (const char *step :
             {"File > Service...", "Prosper", "Lending Club's own closed", "Credentials", "config.txt",
              "Summary (F5)", "Test Buying Filter (F7)", "Start Investing (F8)"})
            QVERIFY2(guide.contains(QLatin1String(step)), step);
    }
};

QTEST_GUILESS_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
