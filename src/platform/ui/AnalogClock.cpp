// Painting the clock face and driving its second report from two timers.
#include "AnalogClock.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QtMath>

AnalogClock::AnalogClock(WallClock &clock, QWidget *parent)
    : QWidget(parent), clock_(clock), reporter_(clock.now()), time_(clock.now().time())
{
    // The tick timer alone moves the hands, and it is also what reports a new second while the
    // precise shot is off or has not fired yet.
    tickTimer_.setInterval(kClockTickMs);
    connect(&tickTimer_, &QTimer::timeout, this, [this] { check(false); });
    tickTimer_.start();

    preciseShot_.setSingleShot(true);
    preciseShot_.setTimerType(Qt::PreciseTimer);
    connect(&preciseShot_, &QTimer::timeout, this, [this] { check(true); });
    // precise_ starts true, so the first precise shot is armed here, aimed just before the next
    // second of the clock read at construction.
    armPreciseShot();
}

void AnalogClock::setTime(const QTime &time)
{
    time_ = time;
    update();
}

void AnalogClock::setColor(const QColor &color)
{
    face_ = color;
    update();
}

void AnalogClock::setPreciseReport(bool on)
{
    precise_ = on;
    // Switching on arms a shot at once rather than waiting for the next report; switching off
    // leaves seconds to the 100 ms tick, so a report can come up to a tick late.
    if (precise_)
        armPreciseShot();
    else
        preciseShot_.stop();
}

void AnalogClock::tick()
{
    check(false);
}

void AnalogClock::armPreciseShot()
{
    // The shot is aimed kReportLeadMs early: with 700 ms left to the next second it fires after
    // 698 ms. With 1 ms left the difference is negative, and qMax makes it an immediate shot.
    // Starting the single-shot timer again replaces a shot still pending.
    if (precise_)
        preciseShot_.start(qMax(0, SecondReporter::msecsToNextSecond(clock_.now()) - kReportLeadMs));
}

QDateTime AnalogClock::waitForSecondStart(const QDateTime &now) const
{
    // Only a shot that woke within kReportLeadMs + 1 ms of the next second waits. With 2 ms left
    // it spins; with 40 ms left (a late or stray wake) the time is returned as read.
    const int left = SecondReporter::msecsToNextSecond(now);
    if (left > kReportLeadMs + 1)
        return now; // not the early shot; also a clock that does not run, as in tests
    // The second is taken as whole seconds since the epoch; a change of this number is how the
    // loop sees the next second begin.
    const qint64 second = now.toMSecsSinceEpoch() / 1000;
    QElapsedTimer waited;
    waited.start();
    // At most a few milliseconds of waiting, bounded by real time whatever the wall clock does.
    while (waited.elapsed() <= left + 1) {
        const QDateTime later = clock_.now();
        if (later.toMSecsSinceEpoch() / 1000 != second)
            return later;
    }
    // The wall clock did not cross into the next second within the bound, for example because it
    // stands still or stepped back. The latest reading is returned, and the reporter decides
    // whether it is new.
    return clock_.now();
}

void AnalogClock::check(bool fromPreciseShot)
{
    const QDateTime now = fromPreciseShot ? waitForSecondStart(clock_.now()) : clock_.now();
    const std::optional<QDateTime> second = reporter_.take(now);
    // Armed before the report: a handler that opens a message box runs a nested event loop, and the
    // seconds inside it must still be reported on time.
    if (second || fromPreciseShot)
        armPreciseShot();
    if (second) {
        const QTime time = second->time();
        emit changeSec(time.hour(), time.minute(), time.second(), second->date());
    }
    // The hands are redrawn from the same reading that was reported, after the signal's handlers
    // have run.
    setTime(now.time());
}

namespace {

// A turn of 0 points straight up and the angle grows clockwise, since screen y grows downward:
// 0.25 turns gives (radius, 0) from the centre, at three o'clock.
QPointF onDial(const QPointF &centre, double radius, double turns)
{
    const double angle = turns * 2.0 * M_PI;
    return centre + QPointF(radius * qSin(angle), -radius * qCos(angle));
}

void drawBevel(QPainter &painter, QRectF rect, int width, const QColor &topLeft, const QColor &bottomRight)
{
    // Each pass insets the rectangle by half a pixel before and after its four lines. The lines
    // land on pixel centres, and the next ring starts one whole pixel further in.
    for (int i = 0; i < width; ++i) {
        rect.adjust(0.5, 0.5, -0.5, -0.5);
        painter.setPen(topLeft);
        painter.drawLine(rect.bottomLeft(), rect.topLeft());
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.setPen(bottomRight);
        painter.drawLine(rect.topRight(), rect.bottomRight());
        painter.drawLine(rect.bottomRight(), rect.bottomLeft());
        rect.adjust(0.5, 0.5, -0.5, -0.5);
    }
}

} // namespace

void AnalogClock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF outer = rect();
    painter.fillRect(outer, face_);
    // The outer bevel is lit at the top left and so looks raised; the inner one swaps the colours
    // and looks lowered.
    drawBevel(painter, outer, bevelWidth, face_.lighter(160), face_.darker(200));
    const QRectF inner = outer.adjusted(bevelWidth, bevelWidth, -bevelWidth, -bevelWidth);
    drawBevel(painter, inner, bevelWidth, face_.darker(200), face_.lighter(160));

    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dial = inner.adjusted(bevelWidth, bevelWidth, -bevelWidth, -bevelWidth);
    const QPointF centre = dial.center();
    // The dial is a circle fitting the shorter side, kept 2 px inside the inner bevel.
    const double radius = qMin(dial.width(), dial.height()) / 2.0 - 2.0;

    painter.setPen(Qt::NoPen);
    for (int minute = 0; minute < 60; ++minute) {
        const bool hourMark = minute % 5 == 0;
        painter.setBrush(hourMark ? colorHr : colorMin);
        const double size = hourMark ? radius * 0.045 + 1.5 : radius * 0.02 + 1.0;
        painter.drawEllipse(onDial(centre, radius * 0.92, minute / 60.0), size, size);
    }

    // Without a valid time the face and its marks are drawn, but no hands.
    if (!time_.isValid())
        return;
    // Each unit carries the fraction of the smaller ones, so hands sweep rather than jump: 3:30:00
    // gives hours 3.5, i.e. 3.5 / 12 of a turn.
    const double seconds = time_.second() + time_.msec() / 1000.0;
    const double minutes = time_.minute() + seconds / 60.0;
    const double hours = time_.hour() % 12 + minutes / 60.0;
    auto hand = [&](const QColor &color, double width, double length, double turns) {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre, onDial(centre, radius * length, turns));
    };
    hand(colorHandHr, qMax(2.0, radius * 0.07), 0.5, hours / 12.0);
    hand(colorHandMin, qMax(1.5, radius * 0.045), 0.78, minutes / 60.0);
    hand(colorHandSec, 1.0, 0.85, seconds / 60.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(colorHandHr);
    painter.drawEllipse(centre, centerSize, centerSize);
}
