// Starting the desktop's page opener and hearing whether it failed.
#include "DesktopPageOpener.h"

#include "AppError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// xdg-open hands the page to the desktop's own opener (gio, kde-open, ...), which ends within a
// moment; its exit code tells whether a browser took the page. Without such a desktop it runs the
// browser itself and lives as long as the browser window. So we wait this long for the code, and an
// opener still running then has started a browser and is left to it.
constexpr int kOpenerWaitMs = 2000;
constexpr int kPollMs = 10;

// The exit codes xdg-open documents.
QString exitCodeMeaning(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("error in its command line");
    case 2:
        return QStringLiteral("the page does not exist");
    case 3:
        return QStringLiteral("no browser or other tool to open it was found");
    case 4:
        return QStringLiteral("the browser failed");
    default:
        return {};
    }
}

} // namespace

DesktopPageOpener::DesktopPageOpener(QString opener) : opener_(std::move(opener)) {}

void DesktopPageOpener::open(const QString &path)
{
    const QByteArray program = QFile::encodeName(opener_);
    const QByteArray page = QFile::encodeName(path);
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(page.constData()), nullptr};

    // Its own session, so that the browser it may become outlives us and our terminal's signals;
    // nothing to read on stdin.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        throw AppError(QStringLiteral("Cannot start %1 to open the help page: %2")
                           .arg(opener_, QString::fromLocal8Bit(std::strerror(err))));

    // Polled, not blocked on, so the wait has a bound; the user interface waits at most that long.
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && waited.elapsed() < kOpenerWaitMs)
        QThread::msleep(kPollMs);
    if (ended == 0) {
        // Still running: it is the browser now. Someone must reap it when it ends, and we must not
        // wait for that here.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return;
    }
    if (ended < 0)
        return; // reaped elsewhere: nothing to learn
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;

    QString why;
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        const QString meaning = exitCodeMeaning(code);
        why = QStringLiteral("%1 ended with exit code %2").arg(opener_).arg(code);
        if (!meaning.isEmpty())
            why += QStringLiteral(" (%1)").arg(meaning);
    } else {
        why = QStringLiteral("%1 was ended by signal %2").arg(opener_).arg(WTERMSIG(status));
    }
    throw AppError(QStringLiteral("The help page %1 could not be opened: %2").arg(path, why));
}
