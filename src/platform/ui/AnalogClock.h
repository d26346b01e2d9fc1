// The analog clock panel: paints the time it is given and reports each new second of the wall clock.
#pragma once

#include "platform/Seams.h"
#include "platform/SecondReporter.h"

#include <QColor>
#include <QTime>
#include <QTimer>
#include <QWidget>

constexpr int kClockTickMs = 100; // the hands move at every tick
// Timers wake a little late, so the report's shot is armed this much before the second starts and
// the rest is waited out on the wall clock.
constexpr int kReportLeadMs = 2;

class AnalogClock : public QWidget
{
    Q_OBJECT

public:
    // Starts at once: the current second counts as reported, the first report comes at the next one.
    explicit AnalogClock(WallClock &clock, QWidget *parent = nullptr);

    // Drawn as given; painting never reads the clock.
    void setTime(const QTime &time);
    QTime time() const { return time_; }

    QColor color() const { return face_; } // face colour
    void setColor(const QColor &color);

    // Besides the 100 ms tick, a precise single shot is armed for the start of each next second, so a
    // second is reported at its start rather than up to a tick later.
    void setPreciseReport(bool on);
    bool preciseReport() const { return precise_; }

    // Reads the wall clock, reports a new second and redraws; the timers call it.
    void tick();

    // Colours and sizes of the face.
    QColor colorHr = Qt::black;                 // hour marks
    QColor colorMin = QColor(0xC0, 0xC0, 0xC0); // minute marks
    QColor colorHandHr = Qt::black;
    QColor colorHandMin = Qt::black;
    QColor colorHandSec = QColor(0x80, 0x00, 0x80);
    int centerSize = 5; // radius of the centre dot
    int bevelWidth = 3; // raised outer and lowered inner bevel

signals:
    // The local date comes along, so a time of day that the clock shows twice can be told apart.
    void changeSec(int nHour, int nMin, int nSec, const QDate &date);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void check(bool fromPreciseShot);
    void armPreciseShot();
    QDateTime waitForSecondStart(const QDateTime &now) const;

    WallClock &clock_;
    SecondReporter reporter_;
    QTimer tickTimer_;
    QTimer preciseShot_;
    bool precise_ = true;
    QTime time_;
    QColor face_ = QColor(0x80, 0x80, 0x80);
};
