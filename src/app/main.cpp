// Program entry: the application object, the folder's program lock, then the main window, then the
// hidden investing window.
#include "InvestingWindow.h"
#include "MainWindow.h"
#include "ProgramIcon.h"
#include "ProgramLock.h"
#include "RaiseChannel.h"
#include "Version.h"
#include "WaitingSleeper.h"
#include "platform/DesktopPageOpener.h"
#include "platform/Processes.h"
#include "platform/SystemSeams.h"
#include "platform/ui/QtDialogs.h"

#include <QApplication>
#include <cstdio>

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

    QtDialogs dialogs;
    const Directories dirs = Directories::ofProcess();
    // Before the windows: they remove Filter.txt and read and write the settings at once.
    const std::unique_ptr<QLockFile> lock = takeProgramLock(dirs, dialogs);
    if (!lock)
        return 1;

    SystemClock clock;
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
    QObject::connect(&demoForm, &TDemoForm::closed, &app, &QApplication::quit);
    demoForm.show();
    return app.exec();
}
