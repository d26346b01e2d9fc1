// Starting the desktop's page opener and hearing whether it failed.
#include "DesktopPageOpener.h"

#include "AppError.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// How often an opener is looked at where the system cannot tell us of its end.
constexpr int kPollMs = 100;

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

// An opener being watched until it ends.
struct DesktopPageOpener::Watch
{
    pid_t pid = 0;
    int pidfd = -1;             // readable once the opener has ended; -1: polled instead
    QObject *watcher = nullptr; // the notifier or timer that calls finish
    Ended ended;
};

DesktopPageOpener::DesktopPageOpener(QString opener) : opener_(std::move(opener)) {}

DesktopPageOpener::~DesktopPageOpener()
{
    for (const std::unique_ptr<Watch> &watch : watches_) {
        delete watch->watcher;
        if (watch->pidfd >= 0)
            ::close(watch->pidfd);
        // Someone must reap an opener that is still the browser, and we must not wait for it here.
        const pid_t pid = watch->pid;
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
}

void DesktopPageOpener::open(const QString &path, Ended ended)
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

    // xdg-open without a browser takes seconds to give up, and one that runs the browser itself lives
    // as long as the browser: its end is heard from the event loop, never waited for here.
    auto watch = std::make_unique<Watch>();
    Watch *w = watch.get();
    w->pid = pid;
    w->ended = [path, ended = std::move(ended)](const QString &why) {
        if (ended)
            ended(why.isEmpty() ? why
                                : QStringLiteral("The help page %1 could not be opened: %2").arg(path, why));
    };
    w->pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (w->pidfd >= 0) {
        auto *notifier = new QSocketNotifier(qintptr(w->pidfd), QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, w] { finish(w); });
        w->watcher = notifier;
    } else {
        // No process descriptors (an old kernel, a sandbox): look now and then.
        auto *timer = new QTimer;
        timer->setInterval(kPollMs);
        QObject::connect(timer, &QTimer::timeout, timer, [this, w] { finish(w); });
        timer->start();
        w->watcher = timer;
    }
    watches_.push_back(std::move(watch));
}

void DesktopPageOpener::finish(Watch *watch)
{
    int status = 0;
    const pid_t ended = waitpid(watch->pid, &status, WNOHANG);
    if (ended == 0)
        return; // still running

    // Called by the watcher itself, so it is let go of later, not deleted here.
    if (auto *notifier = qobject_cast<QSocketNotifier *>(watch->watcher))
        notifier->setEnabled(false);
    else if (auto *timer = qobject_cast<QTimer *>(watch->watcher))
        timer->stop();
    watch->watcher->deleteLater();
    if (watch->pidfd >= 0)
        ::close(watch->pidfd);
    const Ended report = std::move(watch->ended);
    watches_.remove_if([watch](const std::unique_ptr<Watch> &w) { return w.get() == watch; });

    QString why;
    if (ended < 0) {
        // reaped elsewhere: nothing to learn
    } else if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code != 0) {
            const QString meaning = exitCodeMeaning(code);
            why = QStringLiteral("%1 ended with exit code %2").arg(opener_).arg(code);
            if (!meaning.isEmpty())
                why += QStringLiteral(" (%1)").arg(meaning);
        }
    } else if (WIFSIGNALED(status)) {
        why = QStringLiteral("%1 was ended by signal %2").arg(opener_).arg(WTERMSIG(status));
    }
    report(why); // last: it may show a box and run events, this watch is done by then
}
