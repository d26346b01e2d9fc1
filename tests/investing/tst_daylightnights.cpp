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
    QList<std::pair<int, QDateTime>> fired; // trigger, local time of the start

    explicit Night(const QDateTime &start) : reporter(start)
    {
        clock.current = start;
        rig.putBuyer();
        rig.controls.checked = true;
        rig.launcher.onStart = [this](const RecordingLauncher::Start &) {
            const QByteArray trigger = rig.controls.triggerLog.last();
            starts << stamp(clock.current) + QStringLiteral(" #") + QString::fromLatin1(trigger);
            fired.append({trigger.toInt(), clock.current});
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

    // Seconds to the next reading: every second from a little before each trigger time to a little
    // after it, as the window reads the clock; in between every two minutes, which changes nothing
    // since only trigger seconds start the buyer.
    int quietSeconds() const
    {
        const int now = clock.current.time().msecsSinceStartOfDay() / 1000;
        int quiet = 120;
        for (int k = 1; k <= kTriggerCount; ++k) {
            const int at =
                (rig.controls.fieldValue(hourField(k)) * 60 + rig.controls.fieldValue(minuteField(k))) * 60 +
                rig.controls.fieldValue(secondField(k));
            const int windowStart = at - 130;
            const int into = ((now - windowStart) % 86400 + 86400) % 86400;
            if (into <= 140)
                return 1;
            quiet = qMin(quiet, 86400 - into);
        }
        return quiet;
    }

    // Runs the clock until `end`, playing each event ("<local ISO time> <op>") at its instant. A
    // reading never jumps across a change of daylight time, so no wall-clock second near it is missed.
    void season(const QDateTime &end, const QStringList &events)
    {
        qsizetype next = 0;
        while (clock.current < end) {
            if (next < events.size()) {
                const QDateTime at =
                    QDateTime::fromString(events.at(next).section(QLatin1Char(' '), 0, 0), Qt::ISODate);
                if (at <= clock.current) {
                    play({events.at(next++).section(QLatin1Char(' '), 1)});
                    continue;
                }
            }
            qint64 step = quietSeconds();
            if (next < events.size())
                step = qMin(step, clock.current.secsTo(QDateTime::fromString(
                                      events.at(next).section(QLatin1Char(' '), 0, 0), Qt::ISODate)));
            QDateTime later = clock.current.addSecs(step);
            if (later.offsetFromUtc() != clock.current.offsetFromUtc())
                later = clock.current.addSecs(1);
            clock.current = later;
            read();
        }
    }

    // Per trigger: how many starts, at which local times of day, and the dates from `first` on
    // (for `days`) that had none or more than one.
    QStringList summary(const QDate &first, int days) const
    {
        QStringList out;
        for (int k = 1; k <= kTriggerCount; ++k) {
            QMap<QDate, int> perDay;
            QStringList times;
            int count = 0;
            for (const auto &[trigger, at] : fired) {
                if (trigger != k)
                    continue;
                ++count;
                ++perDay[at.date()];
                const QString time = at.time().toString(QStringLiteral("HH:mm:ss"));
                if (!times.contains(time))
                    times << time;
            }
            QString line =
                QStringLiteral("#%1 %2 starts at %3").arg(k).arg(count).arg(times.join(QLatin1Char(',')));
            for (int d = 0; d < days; ++d) {
                const QDate date = first.addDays(d);
                if (perDay.value(date) != 1)
                    line +=
                        QStringLiteral("; %1 on %2").arg(perDay.value(date)).arg(date.toString(Qt::ISODate));
            }
            out << line;
        }
        return out;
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

    // A month of nights around each change of daylight time, with clock steps and a trigger moved
    // after it fired; the run takes well under a second of real time.
    void seasons_data()
    {
        QTest::addColumn<QStringList>("triggers");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("summary");

        QTest::addRow("spring: the skipped hour, 30 s and 2 h steps, a trigger moved later")
            << QStringList{"01:01:01", "02:30:00", "05:59:58", "06:00:00"} << QDate(2026, 2, 20)
            << QStringList{"2026-02-25T06:00:05 step -30",        "2026-02-26T05:59:50 step 30",
                           "2026-03-01T06:30:00 step -7200",      "2026-03-02T00:30:00 step 7200",
                           "2026-03-10T01:05:00 move 1 01:10:00", "2026-03-10T12:00:00 move 1 01:01:01"}
            << QStringList{"#1 30 starts at 01:01:01,01:10:00; 0 on 2026-03-02; 2 on 2026-03-10",
                           "#2 29 starts at 02:30:00; 0 on 2026-03-08",
                           "#3 29 starts at 05:59:58; 0 on 2026-02-26",
                           "#4 29 starts at 06:00:00; 0 on 2026-02-26"};
        QTest::addRow("autumn: the repeated hour, two equal triggers, a 2 h step back, a trigger moved later")
            << QStringList{"01:01:01", "01:30:00", "01:30:00", "06:00:00"} << QDate(2026, 10, 15)
            << QStringList{"2026-10-20T06:30:00 step -7200", "2026-10-22T05:00:00 step 7200",
                           "2026-10-25T01:31:00 move 2 01:45:00", "2026-10-25T12:00:00 move 2 01:30:00"}
            << QStringList{"#1 30 starts at 01:01:01", "#2 31 starts at 01:30:00,01:45:00; 2 on 2026-10-25",
                           "#3 30 starts at 01:30:00", "#4 29 starts at 06:00:00; 0 on 2026-10-22"};
    }
    void seasons()
    {
        QFETCH(QStringList, triggers);
        QFETCH(QDate, first);
        QFETCH(QStringList, events);
        QFETCH(QStringList, summary);
        const int days = 30;
        Night night(QDateTime(first, QTime(0, 0)));
        for (int k = 1; k <= kTriggerCount; ++k)
            night.play({QStringLiteral("move %1 %2").arg(k).arg(triggers.at(k - 1))});
        QElapsedTimer took;
        took.start();
        night.season(QDateTime(first.addDays(days), QTime(0, 0)), events);
        qInfo("%d days in %lld ms", days, took.elapsed());
        QCOMPARE(night.summary(first, days), summary);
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
