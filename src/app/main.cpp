// Program entry: the application object, the folder's program lock, the activity log, then the main
// window, then the hidden investing window.
#include "ActivityLog.h"
#include "FirstRunGuide.h"
#include "InvestingWindow.h"
#include "LoggedDialogs.h"
#include "MainWindow.h"
#include "ProgramIcon.h"
#include "ProgramLock.h"
#include "RaiseChannel.h"
#include "Version.h"
#include "WaitingSleeper.h"
#include "platform/AppError.h"
#include "platform/CrashRecord.h"
#include "platform/DesktopPageOpener.h"
#include "platform/ErrorGuard.h"
#include "platform/Processes.h"
#include "platform/SystemSeams.h"
#include "platform/TerminationSignals.h"
#include "platform/ui/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSessionManager>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {

// The log of this folder, or nothing (and why) when the state folder cannot hold it.
std::unique_ptr<ActivityLog> openActivityLog(const Directories &dirs, QString &problem)
{
    try {
        return std::make_unique<ActivityLog>(prepareActivityLogPath(dirs, StatePlaceInputs::ofProcess()));
    } catch (const AppError &error) {
        problem = error.text();
        return nullptr;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Answered before any window, file or lock is touched, so a package check can run it anywhere.
    if (askedForVersion(argc, argv)) {
        std::printf("Quorvane %s\n", QUORVANE_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    // The program ends when the main window closes, not when the last window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    applyProgramIdentity();

    // Logging out or shutting down ends the program the way closing its window does. Handled from the
    // start: a signal that comes while the windows are being made waits for them.
    std::function<void(const QString &)> endOnRequest;
    QString pendingEnd;
    handleTerminationSignals(app, {SIGTERM, SIGHUP}, [&](int signalNumber) {
        const QString reason = QString::fromLatin1(terminationSignalName(signalNumber));
        if (endOnRequest)
            endOnRequest(reason);
        else
            pendingEnd = reason;
    });

    QtDialogs shownDialogs;
    const Directories dirs = Directories::ofProcess();
    // Before the windows: they remove Filter.txt and read and write the settings at once. Before the
    // log too: a second start refused here writes nothing of its own into the running program's log.
    std::optional<QDateTime> lockLeftAt;
    const std::unique_ptr<QLockFile> lock = takeProgramLock(dirs, shownDialogs, &lockLeftAt);
    if (!lock)
        return 1;

    SystemClock clock;
    QString logProblem;
    const std::unique_ptr<ActivityLog> log = openActivityLog(dirs, logProblem);
    const auto record = [&](const QByteArray &event, const QString &text) {
        if (log)
            log->write(clock.now(), event, text);
    };
    const QString endNotice = sessionEndNotice(log ? log->lastSession() : LastSession{}, lockLeftAt);
    if (log) {
        installCrashRecord(QFile::encodeName(log->path()), clock.now().offsetFromUtc());
        record("start",
               QStringLiteral("Quorvane %1 in %2, process %3")
                   .arg(QString::fromLatin1(QUORVANE_VERSION), QDir::toNativeSeparators(dirs.program))
                   .arg(QCoreApplication::applicationPid()));
        if (!endNotice.isEmpty())
            record("notice", endNotice);
    }
    LoggedDialogs dialogs(shownDialogs, log.get(), clock);

    ThreadSleeper sleeper;
    PosixFileAttributes attributes;
    SpawnLauncher launcher;
    ProcProcessList processes;
    DesktopPageOpener pages;
    Services services{dirs, clock, sleeper, attributes, launcher, processes, dialogs, pages};

    WaitingSleeper toolSleeper;
    ToolRunner runner(services.dirs, launcher, processes, toolSleeper, dialogs);

    TDemoForm demoForm(services, runner);
    TForm2 form2(services, runner, demoForm);
    demoForm.setInvestingWindow(&form2);
    QObject::connect(&form2.runWatch(), &RunWatch::activity, &form2, record);

    QByteArray waitingFor;
    int waitedBefore = 0;
    runner.onWaitProgress = [&](const QByteArray &tool, int waitedMs) {
        waitingFor = tool;
        waitedBefore = waitedMs;
        demoForm.showWaitProgress(tool, waitedMs);
    };
    toolSleeper.onSlice = [&](int sleptMs) { demoForm.showWaitProgress(waitingFor, waitedBefore + sleptMs); };

    // A second start from this folder brings forward whichever window the user works in now.
    RaiseListener raiseListener(dirs);
    QObject::connect(&raiseListener, &RaiseListener::raiseRequested, [&] {
        bringToFront(form2.isVisible() && !demoForm.isVisible() ? static_cast<QWidget *>(&form2) : &demoForm);
    });

    // The investing window's close (trigger times saved, investing off), then the main window's closing
    // sequence; an error in either is shown and keeps the program running, as a close by hand does.
    QString stopReason = QStringLiteral("the window was closed");
    endOnRequest = [&](const QString &reason) {
        record("stop-request", reason);
        if (form2.isVisible() && !form2.close())
            return;
        stopReason = reason;
        if (!demoForm.close())
            stopReason = QStringLiteral("the window was closed");
    };
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&](QSessionManager &) { endOnRequest(QStringLiteral("the desktop session ended")); });
    QObject::connect(&demoForm, &TDemoForm::closed, &app, [&] {
        record("stop", stopReason);
        QApplication::quit();
    });

    if (!logProblem.isEmpty())
        QTimer::singleShot(0, &app, [&] { dialogs.postError(withFullStop(logProblem)); });
    // Whether this is a first start is read before the window is shown.
    const QString guide = firstRunGuide(dirs);
    if (!guide.isEmpty())
        QTimer::singleShot(0, &app, [&] { shownDialogs.showInformation(guide); });
    if (!endNotice.isEmpty())
        QTimer::singleShot(0, &app, [&] { shownDialogs.showInformation(endNotice); });
    if (!pendingEnd.isEmpty())
        QTimer::singleShot(0, &app, [&] { endOnRequest(pendingEnd); });
    demoForm.show();
    return app.exec();
}
