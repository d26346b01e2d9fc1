// The clock paints the time it is given and reports a new second of its wall clock once.
#include "Fakes.h"
#include "platform/ui/AnalogClock.h"

#include <QSignalSpy>
#include <QtTest>

class TestAnalogClock : public QObject
{
    Q_OBJECT

private slots:
    void secondHandPointsAtTheGivenSecond_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QPoint>("handPixel"); // relative to the centre
        QTest::addRow("quarter past") << QTime(6, 30, 15) << QPoint(50, 0);
        QTest::addRow("quarter to") << QTime(6, 30, 45) << QPoint(-50, 0);
    }
    void secondHandPointsAtTheGivenSecond()
    {
        QFETCH(QTime, time);
        QFETCH(QPoint, handPixel);
        FakeClock clock;
        AnalogClock face(clock);
        face.resize(177, 193);
        face.setTime(time);
        QImage image(face.size(), QImage::Format_RGB32);
        face.render(&image);
        const QPointF middle = QRectF(face.rect()).center();
        const QPoint centre(int(middle.x()), int(middle.y())); // the pixel the hand's axis runs through
        QCOMPARE(image.pixelColor(centre + handPixel), face.colorHandSec);
        QCOMPARE(image.pixelColor(centre - handPixel), face.color());
        QCOMPARE(face.color(), QColor(0x80, 0x80, 0x80));
    }

    void reportsEachNewSecondOnce()
    {
        FakeClock clock;
        AnalogClock face(clock);
        face.setPreciseReport(false);
        QSignalSpy reports(&face, &AnalogClock::changeSec);
        face.tick();
        clock.current = clock.current.addMSecs(1002);
        face.tick();
        face.tick();
        clock.current = clock.current.addSecs(5); // a blocked stretch: only the current second
        face.tick();
        QCOMPARE(reports.count(), 2);
        QCOMPARE(reports.at(0), QVariantList({9, 0, 1, QDate(2026, 12, 16)}));
        QCOMPARE(reports.at(1), QVariantList({9, 0, 6, QDate(2026, 12, 16)}));
        QCOMPARE(face.time(), QTime(9, 0, 6, 2));
    }

    void aSecondIsNotReportedAgainInsideItsReport()
    {
        FakeClock clock;
        AnalogClock face(clock);
        int reports = 0;
        // A handler that opens a message box runs ticks inside the report.
        connect(&face, &AnalogClock::changeSec, this, [&] {
            ++reports;
            face.tick();
        });
        clock.current = clock.current.addSecs(1);
        face.tick();
        QCOMPARE(reports, 1);
    }
};

QTEST_MAIN(TestAnalogClock)
#include "tst_analogclock.moc"
