// The program's session: its log's start and stop lines, and the closing that a signal or the desktop
// session's end runs.
#include "ProgramSession.h"

#include "InvestingWindow.h"
#include "MainWindow.h"
#include "platform/AppError.h"
#include "platform/CrashRecord.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <csignal>

namespace {

const QString kClosedByHand = QStringLiteral("the window was closed");

} // namespace

bool QuitRequestFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit || !onQuit_ || onQuit_())
        return false;
    event->ignore(); // a window refused to close: the program goes on
    return true;
}

ProgramSession::ProgramSession(QApplication &app) : app_(app), stopReason_(kClosedByHand)
{
    handleTerminationSignals(app, {SIGTERM, SIGHUP}, [this](int signalNumber) {
        endOnRequest(QString::fromLatin1(terminationSignalName(signalNumber)));
    });
}

void ProgramSession::begin(const Directories &dirs, const WallClock &clock,
                           const std::optional<QDateTime> &lockLeftAt, const QString &version)
{
    clock_ = &clock;
    try {
        log_ = std::make_unique<ActivityLog>(prepareActivityLogPath(dirs, StatePlaceInputs::ofProcess()));
    } catch (const AppError &error) {
        logProblem_ = error.text();
    }
    endNotice_ = sessionEndNotice(log_ ? log_->lastSession() : LastSession{}, lockLeftAt);
    if (!log_)
        return;
    installCrashRecord(QFile::encodeName(log_->path()), clock.now().offsetFromUtc());
    record("start", QStringLiteral("Quorvane %1 in %2, process %3")
                        .arg(version, QDir::toNativeSeparators(dirs.program))
                        .arg(QCoreApplication::applicationPid()));
    if (!endNotice_.isEmpty())
        record("notice", endNotice_);
}

void ProgramSession::record(const QByteArray &event, const QString &text)
{
    if (log_ && clock_)
        log_->write(clock_->now(), event, text);
}

void ProgramSession::endWith(TDemoForm &main, TForm2 &investing)
{
    main_ = &main;
    investing_ = &investing;
    // The session manager asks us to commit our data at a checkpoint as well as at the session's end,
    // and an end can still be cancelled after it: nothing closes then. Its last word, "die", comes as a
    // Quit event, which would close the windows in any order: the closing sequence runs first instead.
    quitRequests_.setOnQuit([this] {
        if (!stopped_)
            endOnRequest(QStringLiteral("the desktop session ended"));
        return stopped_;
    });
    app_.installEventFilter(&quitRequests_);
    QObject::connect(&main, &TDemoForm::closed, &app_, [this] {
        stopped_ = true;
        record("stop", stopReason_);
        QApplication::quit();
    });
    if (!pendingEnd_.isEmpty())
        QTimer::singleShot(0, &app_, [this] { endOnRequest(pendingEnd_); });
}

void ProgramSession::endOnRequest(const QString &reason)
{
    if (!main_) {
        pendingEnd_ = reason; // the windows are still being made
        return;
    }
    record("stop-request", reason);
    if (investing_->isVisible() && !investing_->close())
        return;
    stopReason_ = reason;
    if (!main_->close())
        stopReason_ = kClosedByHand;
}
