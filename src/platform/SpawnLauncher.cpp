// Starting a companion tool in a session of its own, handed to init or left our child to be watched.
#include "Processes.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The middle process only runs posix_spawn, which puts its own child on a stack of its own.
constexpr size_t kMiddleStackBytes = 64 * 1024;

// The kernel reads this much of a file to find a "#!" line (BINPRM_BUF_SIZE).
constexpr qint64 kScriptHeadBytes = 256;

struct SpawnRequest
{
    const char *path;
    char *const *argv;
    const posix_spawn_file_actions_t *actions;
    const posix_spawnattr_t *attributes;
    int error;  // posix_spawn's result, written by the middle process into our memory
    pid_t tool; // the started tool, likewise
};

// Runs in a vfork-like child that shares our memory: it starts the tool and ends at once, so the
// tool is orphaned to init and we reap only this middle process, which is gone by the time
// clone() returns. posix_spawn reports the exec's own failure, and the shared memory carries it back.
// Not instrumented: the sanitizers' bookkeeping would be left half done by _exit on memory that we
// share.
__attribute__((no_sanitize("address", "undefined"))) int spawnAndLeave(void *request)
{
    auto *r = static_cast<SpawnRequest *>(request);
    r->error = posix_spawn(&r->tool, r->path, r->actions, r->attributes, r->argv, environ);
    _exit(r->error == 0 ? 0 : 1);
}

struct Spawned
{
    int error = 0; // posix_spawn's result, 0 or an errno value
    pid_t pid = 0;
};

// What every start hands posix_spawn: the arguments as they are, none of our files (the tool gets
// stdin, stdout and stderr), the working folder, default signals, and a session of its own, so that a
// Ctrl-C or hang-up meant for us does not reach the tool.
class SpawnSetup
{
public:
    SpawnSetup(const QByteArray &path, const QList<QByteArray> &arguments, const QByteArray &workingDir)
        : path_(path)
    {
        argv_.push_back(const_cast<char *>(path.constData()));
        for (const QByteArray &argument : arguments)
            argv_.push_back(const_cast<char *>(argument.constData()));
        argv_.push_back(nullptr);

        posix_spawn_file_actions_init(&actions_);
        if (!workingDir.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions_, workingDir.constData());
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);

        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setflags(&attributes_,
                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    SpawnRequest request() { return {path_.constData(), argv_.data(), &actions_, &attributes_, 0, 0}; }

private:
    const QByteArray &path_;
    std::vector<char *> argv_;
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// What posix_spawn made of it, or nothing when the middle process could not be made.
std::optional<Spawned> startOrphaned(const QByteArray &path, const QList<QByteArray> &arguments,
                                     const QByteArray &workingDir)
{
    SpawnSetup setup(path, arguments, workingDir);
    SpawnRequest request = setup.request();
    // One start at a time: there are no other threads.
    alignas(16) static std::array<char, kMiddleStackBytes> middleStack;

    // No signal handler may run on the shared memory while the middle process lives.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const pid_t middle = clone(spawnAndLeave, middleStack.data() + middleStack.size(),
                               CLONE_VM | CLONE_VFORK | SIGCHLD, &request);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (middle <= 0)
        return std::nullopt;
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return Spawned{request.error, request.error == 0 ? request.tool : 0};
}

// The tool as our own child, in the same setting.
Spawned startChild(const QByteArray &path, const QList<QByteArray> &arguments, const QByteArray &workingDir)
{
    SpawnSetup setup(path, arguments, workingDir);
    SpawnRequest request = setup.request();
    Spawned spawned;
    spawned.error =
        posix_spawn(&spawned.pid, request.path, request.actions, request.attributes, request.argv, environ);
    if (spawned.error != 0)
        spawned.pid = 0;
    return spawned;
}

QList<QByteArray> localArguments(const QStringList &arguments)
{
    QList<QByteArray> encoded;
    for (const QString &argument : arguments)
        encoded.append(argument.toLocal8Bit());
    return encoded;
}

// The interpreter a "#!" line names, or nothing when the file is no such script. Opened without
// waiting and read only when it is a plain file, so a FIFO of the tool's name cannot block us.
QByteArray scriptInterpreter(const QString &program)
{
    const int fd = ::open(QFile::encodeName(program).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::array<char, kScriptHeadBytes> head;
    struct stat info = {};
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        do {
            got = ::read(fd, head.data(), head.size());
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got < 2 || head[0] != '#' || head[1] != '!')
        return {};
    QByteArray line = QByteArray(head.data() + 2, got - 2);
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    line = line.trimmed();
    const qsizetype blank = line.indexOf(' ') >= 0 ? line.indexOf(' ') : line.indexOf('\t');
    return blank >= 0 ? line.left(blank) : line;
}

} // namespace

DetachedStart SpawnLauncher::startDetached(const QString &program, const QStringList &arguments,
                                           const QString &workingDir)
{
    if (const std::optional<Spawned> spawned = startOrphaned(
            QFile::encodeName(program), localArguments(arguments), QFile::encodeName(workingDir))) {
        if (spawned->error == 0)
            return {std::nullopt, spawned->pid};
        return {startFailureText(program, spawned->error), 0};
    }
    // Where clone is refused; Qt 6 reports the exec's failure of a detached start too.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDir);
    qint64 pid = 0;
    if (process.startDetached(&pid))
        return {std::nullopt, pid};
    return {process.errorString(), 0};
}

DetachedStart SpawnLauncher::startWatched(const QString &program, const QStringList &arguments,
                                          const QString &workingDir)
{
    const Spawned spawned =
        startChild(QFile::encodeName(program), localArguments(arguments), QFile::encodeName(workingDir));
    if (spawned.error != 0)
        return {startFailureText(program, spawned.error), 0};
    return {std::nullopt, spawned.pid, true};
}

QString startFailureText(const QString &program, int error)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (error != ENOENT)
        return reason;
    const QByteArray interpreter = scriptInterpreter(program);
    if (interpreter.isEmpty() || QFileInfo::exists(QFile::decodeName(interpreter)))
        return reason;
    return QStringLiteral("its interpreter %1: %2").arg(QFile::decodeName(interpreter), reason);
}
