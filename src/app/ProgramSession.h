// One run of the program as its log tells it: the start with what the last session left, and the end,
// by the window, a termination signal or the desktop session's end, each with its reason.
#pragma once

#include "ActivityLog.h"
#include "platform/Seams.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QApplication;
class TDemoForm;
class TForm2;

// Hands the application's Quit events to a function first; one that answers false (the program goes on)
// is not passed on.
class QuitRequestFilter : public QObject
{
public:
    void setOnQuit(std::function<bool()> onQuit) { onQuit_ = std::move(onQuit); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool()> onQuit_;
};

class ProgramSession
{
public:
    // From now on SIGTERM and SIGHUP wait for the event loop instead of ending the program at once.
    explicit ProgramSession(QApplication &app);

    // Opens the folder's log (once the folder's lock is ours), writes the start and, when the last session
    // did not end well (by its log, or by the lock it left at lockLeftAt), the notice that says so.
    void begin(const Directories &dirs, const WallClock &clock, const std::optional<QDateTime> &lockLeftAt,
               const QString &version);
    ActivityLog *log() const { return log_.get(); }
    void record(const QByteArray &event, const QString &text);

    // The end from outside (SIGTERM, SIGHUP, the session manager's "die") runs the investing window's
    // close and then the main window's closing sequence, as closing them by hand does; an error in either
    // keeps the program running. The main window's close writes the stop line with its reason and quits
    // the event loop.
    void endWith(TDemoForm &main, TForm2 &investing);

    // What the start has to tell: the unexpected end of the last session, a log that cannot be kept.
    const QString &endNotice() const { return endNotice_; }
    const QString &logProblem() const { return logProblem_; }

private:
    void endOnRequest(const QString &reason);

    QApplication &app_;
    const WallClock *clock_ = nullptr;
    std::unique_ptr<ActivityLog> log_;
    QString endNotice_;
    QString logProblem_;
    QString pendingEnd_; // a signal that came before the windows were made
    TDemoForm *main_ = nullptr;
    TForm2 *investing_ = nullptr;
    QString stopReason_;
    bool stopped_ = false; // the main window has closed and the stop line is written
    QuitRequestFilter quitRequests_;
};
