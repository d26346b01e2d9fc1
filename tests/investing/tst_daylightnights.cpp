// Buyer starts over nights that daylight saving time changes, in Los Angeles local time: the wall
// clock is a real local QDateTime stepped in virtual time through the second report and the rules.
#include "InvestingRig.h"
#include "platform/SecondReporter.h"

#include <QtTest>
#include <cstdlib>
#include <ctime>

namespace {

// "2026-11-01 01:01:01 -7 #1": local date and time, hours ahead of UTC, and the trigger that started it.
QString stamp(const QDateTime &local)
{
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
           QString::number(local.offsetFromUtc() / 3600);
}

struct Night
{
    InvestingRig rig;
    FakeClock clock;
    SecondReporter reporter;
    QStringList starts;

    explicit Night(const QDateTime &start) : reporter(start)
    {
        clock.current = start;
        rig.putBuyer();
        rig.controls.checked = true;
        rig.launcher.onStart = [this](const RecordingLauncher::Start &) {
            starts << stamp(clock.current) + QStringLiteral(" #") +
                          QString::fromLatin1(rig.controls.triggerLog.last());
        };
    }

    void read()
    {
        if (const std::optional<QDateTime> second = reporter.take(clock.now())) {
            const QTime time = second->time();
            rig.scheduler.report(time.hour(), time.minute(), time.second(), second->date());
        }
    }

    // "run N": N readings a second apart; "step S": the clock set by S seconds and read;
    // "move K HH:mm:ss": trigger K changed in the window.
    void play(const QStringList &ops)
    {
        for (const QString &op : ops) {
            const QStringList words = op.split(QLatin1Char(' '));
            if (words.at(0) == QLatin1String("run")) {
                for (int i = words.at(1).toInt(); i > 0; --i) {
                    clock.current = clock.current.addSecs(1);
                    read();
                }
            } else if (words.at(0) == QLatin1String("step")) {
                clock.current = clock.current.addSecs(words.at(1).toInt());
                read();
            } else if (words.at(0) == QLatin1String("move")) {
                const QTime time = QTime::fromString(words.at(2), QStringLiteral("HH:mm:ss"));
                rig.controls.setTrigger(words.at(1).toInt(), time.hour(), time.minute(), time.second());
            } else {
                qFatal("unknown step %s", qPrintable(op));
            }
        }
    }
};

QDateTime local(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace

class TestDaylightNights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The zone is the one main() set; a machine without its rules cannot run these cases.
        QCOMPARE(local(2026, 7, 1, 12, 0, 0).offsetFromUtc(), -7 * 3600);
        QCOMPARE(local(2026, 12, 1, 12, 0, 0).offsetFromUtc(), -8 * 3600);
    }

    void starts_data()
    {
        QTest::addColumn<QStringList>("triggers");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QStringList>("starts");

        QTest::addRow("the hour repeated when daylight time ends buys once")
            << QStringList{"01:01:01", "01:30:00", "01:30:00", "03:00:00"} << local(2026, 11, 1, 0, 59, 0)
            << QStringList{"run 11000"}
            << QStringList{"2026-11-01 01:01:01 -7 #1", "2026-11-01 01:30:00 -7 #2",
                           "2026-11-01 01:30:00 -7 #3", "2026-11-01 03:00:00 -8 #4"};
        QTest::addRow("the next day fires again")
            << QStringList{"01:01:01", "12:00:00", "00:00:00", "23:59:59"} << local(2026, 10, 31, 23, 0, 0)
            << QStringList{"run 100000"}
            << QStringList{"2026-10-31 23:59:59 -7 #4", "2026-11-01 00:00:00 -7 #3",
                           "2026-11-01 01:01:01 -7 #1", "2026-11-01 12:00:00 -8 #2",
                           "2026-11-01 23:59:59 -8 #4", "2026-11-02 00:00:00 -8 #3",
                           "2026-11-02 01:01:01 -8 #1"};
        QTest::addRow("a time the clock skips in spring never fires that day")
            << QStringList{"02:30:00", "01:59:59", "03:00:00", "02:00:00"} << local(2026, 3, 8, 1, 0, 0)
            << QStringList{"run 95000"}
            << QStringList{"2026-03-08 01:59:59 -8 #2", "2026-03-08 03:00:00 -7 #3",
                           "2026-03-09 01:59:59 -7 #2", "2026-03-09 02:00:00 -7 #4",
                           "2026-03-09 02:30:00 -7 #1", "2026-03-09 03:00:00 -7 #3"};
        QTest::addRow("a trigger moved later the same day fires there")
            << QStringList{"01:01:01", "23:00:00", "23:00:00", "23:00:00"} << local(2026, 11, 1, 0, 59, 0)
            << QStringList{"run 300", "move 1 01:30:00", "run 3000", "move 1 01:01:01", "run 3600"}
            << QStringList{"2026-11-01 01:01:01 -7 #1", "2026-11-01 01:30:00 -7 #1"};
        QTest::addRow("a clock set back two hours does not buy again")
            << QStringList{"06:00:00", "06:00:20", "23:00:00", "23:00:00"} << local(2026, 12, 16, 5, 59, 0)
            << QStringList{"run 120", "step -7200", "run 7300"}
            << QStringList{"2026-12-16 06:00:00 -8 #1", "2026-12-16 06:00:20 -8 #2"};
        QTest::addRow("a clock set forward two hours skips the times between")
            << QStringList{"06:00:00", "07:00:00", "08:30:00", "23:00:00"} << local(2026, 12, 16, 5, 59, 0)
            << QStringList{"run 120", "step 7200", "run 3600"}
            << QStringList{"2026-12-16 06:00:00 -8 #1", "2026-12-16 08:30:00 -8 #3"};
        QTest::addRow("a clock set back 30 s repeats no trigger")
            << QStringList{"06:00:00", "06:00:10", "06:01:00", "06:01:30"} << local(2026, 12, 16, 5, 59, 50)
            << QStringList{"run 15", "step -30", "run 40", "step 30", "run 100"}
            << QStringList{"2026-12-16 06:00:00 -8 #1", "2026-12-16 06:00:10 -8 #2",
                           "2026-12-16 06:01:00 -8 #3", "2026-12-16 06:01:30 -8 #4"};
        QTest::addRow("a clock set forward 30 s skips the times between")
            << QStringList{"06:00:00", "06:00:10", "06:00:40", "06:01:30"} << local(2026, 12, 16, 5, 59, 50)
            << QStringList{"run 5", "step 30", "run 100"}
            << QStringList{"2026-12-16 06:00:40 -8 #3", "2026-12-16 06:01:30 -8 #4"};
    }
    void starts()
    {
        QFETCH(QStringList, triggers);
        QFETCH(QDateTime, start);
        QFETCH(QStringList, ops);
        QFETCH(QStringList, starts);
        Night night(start);
        for (int k = 1; k <= kTriggerCount; ++k)
            night.play({QStringLiteral("move %1 %2").arg(k).arg(triggers.at(k - 1))});
        night.play(ops);
        QCOMPARE(night.starts, starts);
        QVERIFY(night.rig.dialogs.errors.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    // Before Qt reads the zone: the nights are those of a US zone, whatever the machine's.
    setenv("TZ", "America/Los_Angeles", 1);
    tzset();
    QCoreApplication app(argc, argv);
    TestDaylightNights test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_daylightnights.moc"
