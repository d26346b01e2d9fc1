// The first-run guide: shown while no account is saved in the folder, with every step a new user needs.
#include "Fakes.h"
#include "app/FirstRunGuide.h"
#include "app/StartNotices.h"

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

    // However many notices a start has, they open one box, never one over another.
    void startNoticesShareOneBox_data()
    {
        QTest::addColumn<QString>("logProblem");
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QString>("endNotice");
        QTest::addColumn<QString>("box"); // "error", "information" or none
        QTest::addColumn<QString>("text");
        const QString problem = QStringLiteral("Cannot create file /x/activity.log");
        const QString guide = QStringLiteral("Welcome to Quorvane.");
        const QString ended = QStringLiteral("The last session ended unexpectedly at 2026-12-16 10:00:00.");
        QTest::addRow("nothing to tell") << QString() << QString() << QString() << QString() << QString();
        QTest::addRow("the guide alone") << QString() << guide << QString() << "information" << guide;
        QTest::addRow("the guide and the last session's end")
            << QString() << guide << ended << "information" << guide + "\n\n" + ended;
        QTest::addRow("the log and the last session's end")
            << problem << QString() << ended << "error" << problem + ".\n\n" + ended;
        QTest::addRow("all three") << problem << guide << ended << "error"
                                   << problem + ".\n\n" + guide + "\n\n" + ended;
    }
    void startNoticesShareOneBox()
    {
        QFETCH(QString, logProblem);
        QFETCH(QString, guide);
        QFETCH(QString, endNotice);
        QFETCH(QString, box);
        QFETCH(QString, text);
        FakeDialogs logged, shown;
        tellStartNotices({logProblem, guide, endNotice}, logged, shown);
        const QStringList all = logged.errors + logged.postedErrors + logged.informations + shown.errors +
                                shown.postedErrors + shown.informations;
        QCOMPARE(all.size(), box.isEmpty() ? 0 : 1);
        if (box == QLatin1String("error"))
            QCOMPARE(logged.postedErrors, QStringList{text});
        else if (box == QLatin1String("information"))
            QCOMPARE(shown.informations, QStringList{text}); // written to the log by the session already
    }
};

QTEST_GUILESS_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
