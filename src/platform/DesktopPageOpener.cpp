// Starting the desktop's page opener and hearing whether it failed.
#include "DesktopPageOpener.h"

#include "AppError.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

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

// A watch still running reaps its opener by a thread of its own: it may be the browser by now.
DesktopPageOpener::~DesktopPageOpener() = default;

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
    auto watch = std::make_unique<ProcessEndWatch>(pid, ProcessEndWatch::Kind::OwnChild);
    ProcessEndWatch *w = watch.get();
    QObject::connect(w, &ProcessEndWatch::ended, w, [this, w, path, ended = std::move(ended)] {
        const QString why = failure(w->waitStatus());
        // The watch is in the middle of telling its end: let go of it later.
        for (auto it = watches_.begin(); it != watches_.end(); ++it) {
            if (it->get() == w) {
                it->release()->deleteLater();
                watches_.erase(it);
                break;
            }
        }
        // Last: it may show a box and run events, this watch is done by then.
        if (ended)
            ended(why.isEmpty() ? why
                                : QStringLiteral("The help page %1 could not be opened: %2").arg(path, why));
    });
    watches_.push_back(std::move(watch));
}

QString DesktopPageOpener::failure(std::optional<int> status) const
{
    if (!status) {
        // reaped elsewhere: nothing to learn
    } else if (WIFEXITED(*status)) {
        const int code = WEXITSTATUS(*status);
        if (code != 0) {
            const QString meaning = exitCodeMeaning(code);
            QString why = QStringLiteral("%1 ended with exit code %2").arg(opener_).arg(code);
            if (!meaning.isEmpty())
                why += QStringLiteral(" (%1)").arg(meaning);
            return why;
        }
    } else if (WIFSIGNALED(*status)) {
        return QStringLiteral("%1 was ended by signal %2").arg(opener_).arg(WTERMSIG(*status));
    }
    return {};
}
