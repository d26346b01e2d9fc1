// The clock's reporting rule: each second once, skipped seconds never, a clock stepped back no twice.
#include "Fakes.h"
#include "platform/SecondReporter.h"

#include <QTimeZone>
#include <QtTest>

// Each row feeds readings from a FakeClock into one SecondReporter and collects, as HH:mm:ss, the
// seconds that take() hands back, so a row's reports are exactly the seconds expected to be
// announced.
class TestSecondReporter : public QObject
{
    Q_OBJECT

private slots:
    void reports_data()
    {
        QTest::addColumn<QList<int>>("readings"); // milliseconds after 09:00:00.000 of the start
        QTest::addColumn<QStringList>("reports");

        // The reporter is built with the start time, so readings still inside 09:00:00 report
        // nothing.
        QTest::addRow("not the starting second") << QList<int>{0, 100, 900, 999} << QStringList{};
        QTest::addRow("the first reading of a new second")
            << QList<int>{500, 600, 1000, 1100, 1999, 2050} << QStringList{"09:00:01", "09:00:02"};
        // The reading at 1003 ms starts second 1 and is reported; its repeat and the later
        // readings in that second give nothing.
        QTest::addRow("a started second is not reported twice")
            << QList<int>{1003, 1003, 1500, 1999} << QStringList{"09:00:01"};
        // From 900 ms the clock jumps to 5300 ms, so seconds 1 to 4 never appear and 09:00:05 is
        // reported straight away.
        QTest::addRow("blocked seconds are skipped")
            << QList<int>{900, 5300, 5400, 6000} << QStringList{"09:00:05", "09:00:06"};
        // After 09:00:02 is reported, 1500 ms falls back into second 1 and 2100 and 2999 ms stay
        // in second 2, so nothing is reported until 3000 ms starts second 3.
        QTest::addRow("a clock stepped back repeats no second")
            << QList<int>{1000, 2000, 1500, 2100, 2999, 3000}
            << QStringList{"09:00:01", "09:00:02", "09:00:03"};
        // Unlike the short step back above, a reading 3600000 ms before the start (08:00:00) is
        // reported at once, and so is the next second, 08:00:01.
        QTest::addRow("a clock set back by an hour goes on at once")
            << QList<int>{1000, -3600000, -3599000} << QStringList{"09:00:01", "08:00:00", "08:00:01"};
        // 53999000 ms is 14 h 59 min 59 s after 09:00:00, and 54000000 ms is exactly 15 h, which
        // rolls over to the next day.
        QTest::addRow("across midnight") << QList<int>{53999000, 54000000} // 23:59:59, 00:00:00
                                         << QStringList{"23:59:59", "00:00:00"};
    }
    void reports()
    {
        QFETCH(QList<int>, readings);
        QFETCH(QStringList, reports);
        FakeClock clock;
        const QDateTime start = clock.current;
        SecondReporter reporter(start);
        QStringList got;
        for (const int ms : readings) {
            // Readings are offsets from the start, so a reading of 0 is the start instant itself.
            clock.current = start.addMSecs(ms);
            if (const std::optional<QDateTime> time = reporter.take(clock.now()))
                got << time->toString(QStringLiteral("HH:mm:ss"));
        }
        QCOMPARE(got, reports);
    }

    // The date comes with the time: the hour repeated when daylight time ends is reported again,
    // the same date and times of day an hour later, and told apart only by the instant.
    void repeatedHourKeepsDateAndInstant()
    {
        const QDate day(2026, 11, 1);
        // In UTC these are 08:59:59.250 and 09:00:00.250, one second apart, although the later one
        // shows an earlier time of day.
        const QDateTime daylight(day, QTime(1, 59, 59, 250), QTimeZone(-7 * 3600));
        const QDateTime standard(day, QTime(1, 0, 0, 250), QTimeZone(-8 * 3600));
        QCOMPARE(daylight.secsTo(standard), 1);
        // The reporter starts one second earlier, so the daylight reading opens a new second and
        // must be reported.
        SecondReporter reporter(daylight.addSecs(-1));
        const std::optional<QDateTime> first = reporter.take(daylight);
        const std::optional<QDateTime> second = reporter.take(standard);
        QVERIFY(first && second);
        QCOMPARE(first->date(), day);
        // The 250 ms are dropped: the reported time is the whole second.
        QCOMPARE(first->time(), QTime(1, 59, 59));
        QCOMPARE(second->date(), day);
        QCOMPARE(second->time(), QTime(1, 0, 0));
        QCOMPARE(first->secsTo(*second), 1);
    }

    void nextSecond_data()
    {
        QTest::addColumn<int>("msec");
        QTest::addColumn<int>("toNext");
        // At an exact second boundary, the full 1000 ms is expected rather than 0; otherwise the
        // result is 1000 minus the milliseconds.
        QTest::addRow("at the start") << 0 << 1000;
        QTest::addRow("in the middle") << 400 << 600;
        QTest::addRow("at the end") << 999 << 1;
    }
    void nextSecond()
    {
        QFETCH(int, msec);
        QFETCH(int, toNext);
        QCOMPARE(SecondReporter::msecsToNextSecond(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, msec))),
                 toNext);
    }
};

QTEST_GUILESS_MAIN(TestSecondReporter)
#include "tst_secondreporter.moc"
