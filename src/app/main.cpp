// Program entry: the application object, the folder's program lock, the activity log, then the main
// window, then the hidden investing window.
#include "FirstRunGuide.h"
#include "InvestingWindow.h"
#include "LoggedDialogs.h"
#include "MainWindow.h"
#include "ProgramIcon.h"
#include "ProgramLock.h"
#include "ProgramSession.h"
#include "RaiseChannel.h"
#include "StartNotices.h"
#include "Version.h"
#include "WaitingSleeper.h"
#include "platform/DesktopPageOpener.h"
#include "platform/Processes.h"
#include "platform/SystemSeams.h"
#include "platform/ui/QtDialogs.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace {

// Shown once the event loop runs, all in one box: a log that cannot be kept, the first-run guide, the
// unexpected end of the last session. Whether this is a first start is read before the window is shown.
void tellAtStart(QApplication &app, const ProgramSession &session, UserDialogs &logged, UserDialogs &shown,
                 const Directories &dirs)
{
    const StartNotices notices{session.logProblem(), firstRunGuide(dirs), session.endNotice()};
    QTimer::singleShot(0, &app, [&logged, &shown, notices] { tellStartNotices(notices, logged, shown); });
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
    ProgramSession session(app);

    QtDialogs shownDialogs;
    const Directories dirs = Directories::ofProcess();
    // Before the windows: they remove Filter.txt and read and write the settings at once. Before the
    // log too: a second start refused here writes nothing of its own into the running program's log.
    std::optional<QDateTime> lockLeftAt;
    const std::unique_ptr<QLockFile> lock = takeProgramLock(dirs, shownDialogs, &lockLeftAt);
    if (!lock)
        return 1;

    SystemClock clock;
    session.begin(dirs, clock, lockLeftAt, QStringLiteral(QUORVANE_VERSION));
    LoggedDialogs dialogs(shownDialogs, session.log(), clock);

    ThreadSleeper sleeper;
    PosixFileAttributes attributes;
    SpawnLauncher launcher;
    // Only our own tools count: another user's, or a copy in another folder, says nothing of ours.
    ProcProcessList processes(QByteArrayLiteral("/proc"), ProcessScope::ownProgramsIn(dirs.program));
    DesktopPageOpener pages;
    Services services{dirs, clock, sleeper, attributes, launcher, processes, dialogs, pages};

    WaitingSleeper toolSleeper;
    ToolRunner runner(services.dirs, launcher, processes, toolSleeper, dialogs);

    TDemoForm demoForm(services, runner);
    TForm2 form2(services, runner, demoForm);
    demoForm.setInvestingWindow(&form2);
    QObject::connect(&form2.runWatch(), &RunWatch::activity, &form2,
                     [&](const QByteArray &event, const QString &text) { session.record(event, text); });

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

    session.endWith(demoForm, form2);

    tellAtStart(app, session, dialogs, shownDialogs, dirs);
    demoForm.show();
    return app.exec();
}
