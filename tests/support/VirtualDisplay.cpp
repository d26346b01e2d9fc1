// A private virtual X display: Xvfb started by the test and told to pick its own display number.
#include "VirtualDisplay.h"

#include <QByteArray>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t xServer = 0;

} // namespace

bool virtualDisplayInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

// The display number is written by Xvfb itself once it listens.
QString startVirtualDisplay()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return QStringLiteral("no pipe for Xvfb");
    xServer = fork();
    if (xServer == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipeFds[0]);
        const QByteArray fd = QByteArray::number(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-screen", "0",
               "1600x1000x24", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    QByteArray display;
    char c;
    while (xServer > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(pipeFds[0]);
    if (xServer < 0 || display.isEmpty())
        return QStringLiteral("Xvfb did not start (scripts/install-deps installs it)");
    qputenv("DISPLAY", ":" + display);
    return {};
}

void stopVirtualDisplay()
{
    if (xServer > 0) {
        kill(xServer, SIGTERM);
        waitpid(xServer, nullptr, 0);
        xServer = 0;
    }
}
