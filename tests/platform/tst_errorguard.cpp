// The error message box's full-stop rule and the guards that end only the running handler.
#include "Fakes.h"
#include "platform/AppError.h"
#include "platform/ErrorGuard.h"

#include <QtTest>

class TestErrorGuard : public QObject
{
    Q_OBJECT

private slots:
    // The rows add a stop after a letter, a digit or a slash. Text that ends in a stop, a blank or
    // a comma stays as it is, and empty text gets no stop.
    void fullStop_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addRow("letter") << "Disk full"
                                << "Disk full.";
        QTest::addRow("ends in stop") << "Done."
                                      << "Done.";
        QTest::addRow("ends in blank") << "Overwrite "
                                       << "Overwrite ";
        QTest::addRow("ends in comma") << "a,"
                                       << "a,";
        QTest::addRow("ends in slash") << "/tmp/x/"
                                       << "/tmp/x/.";
        QTest::addRow("ends in digit") << "I/O error 5"
                                       << "I/O error 5.";
        QTest::addRow("empty") << ""
                               << "";
    }
    void fullStop()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(withFullStop(text), shown);
    }

    // An AppError thrown in the handler stops it at once. guardHandler then returns false and
    // shows the error text, full stop added, through the dialogs. The next guarded call runs
    // normally and returns true.
    void guardEndsHandlerAndGoesOn()
    {
        FakeDialogs dialogs;
        QStringList steps;
        const bool ok = guardHandler(dialogs, [&] {
            steps << "first";
            throw AppError(QStringLiteral("Disk full"));
            steps << "never";
        });
        QVERIFY(!ok);
        QCOMPARE(steps, QStringList{"first"});
        QCOMPARE(dialogs.errors, QStringList{"Disk full."});
        QVERIFY(guardHandler(dialogs, [&] { steps << "next"; }));
        QCOMPARE(steps.last(), QStringLiteral("next"));
    }

    // The inner guard catches the error, so the rest of the outer handler still runs. The message
    // is recorded once, and the outer guard sees no error.
    void changeEventGuardLetsTheCallerGoOn()
    {
        FakeDialogs dialogs;
        QStringList steps;
        guardHandler(dialogs, [&] {
            guardChangeEvent(dialogs, [&] { throw AppError::cannotCreateFile("/p/LC_Config.cfg"); });
            steps << "after change";
        });
        QCOMPARE(steps, QStringList{"after change"});
        // The text of cannotCreateFile names the path, and the full-stop rule adds the stop after
        // its last letter.
        QCOMPARE(dialogs.errors, QStringList{"Cannot create file /p/LC_Config.cfg."});
    }
};

QTEST_GUILESS_MAIN(TestErrorGuard)
#include "tst_errorguard.moc"
