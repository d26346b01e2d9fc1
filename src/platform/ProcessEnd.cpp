// Telling when a process ends, and for a child of ours how it ended.
#include "ProcessEnd.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The state letter and the start time (field 22) of /proc/<pid>/stat; the name before them may hold
// blanks and ')' itself, so the fields are counted from the last ')'.
bool readStat(qint64 pid, char &state, QByteArray &startTime)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    constexpr int kStartTimeAfterState = 19; // field 22 counted from field 3, the state
    if (fields.size() <= kStartTimeAfterState || fields.first().isEmpty())
        return false;
    state = fields.first().at(0);
    startTime = fields.at(kStartTimeAfterState);
    return true;
}

int openPidfd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

ProcessEndWatch::ProcessEndWatch(qint64 pid, QObject *parent) : ProcessEndWatch(pid, Kind::Other, parent) {}

ProcessEndWatch::ProcessEndWatch(qint64 pid, Kind kind, QObject *parent)
    : QObject(parent), pid_(pid), child_(kind == Kind::OwnChild && pid > 0)
{
    if (child_) {
        // Our child cannot be reaped by anyone else, so its id names it until we do: its pidfd (readable
        // once it has ended, at once for a zombie) or a look now and then tells when.
        pidfd_ = openPidfd(pid_);
        if (pidfd_ >= 0) {
            notifier_ = new QSocketNotifier(qintptr(pidfd_), QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, &ProcessEndWatch::reap);
        } else {
            poll_.setInterval(kProcessEndPollMs);
            connect(&poll_, &QTimer::timeout, this, &ProcessEndWatch::reap);
            poll_.start();
        }
        return;
    }
    char state = 0;
    if (pid_ <= 0 || !readStat(pid_, state, startTime_)) {
        // Told from the event loop, as every end is, so that the caller can connect first.
        QTimer::singleShot(0, this, &ProcessEndWatch::finish);
        return;
    }
    pidfd_ = openPidfd(pid_);
    if (pidfd_ >= 0) {
        // Readable once the process has ended, whoever reaps it.
        notifier_ = new QSocketNotifier(qintptr(pidfd_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &ProcessEndWatch::finish);
        return;
    }
    poll_.setInterval(kProcessEndPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (gone())
            finish();
    });
    poll_.start();
    if (gone())
        QTimer::singleShot(0, this, &ProcessEndWatch::finish);
}

ProcessEndWatch::~ProcessEndWatch()
{
    delete notifier_;
    if (pidfd_ >= 0)
        ::close(pidfd_);
    if (child_ && !ended_) {
        // It may run for minutes yet, and we must not wait for it here.
        const auto pid = pid_t(pid_);
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

void ProcessEndWatch::reap()
{
    if (ended_)
        return;
    int status = 0;
    pid_t reaped = 0;
    do
        reaped = waitpid(pid_t(pid_), &status, WNOHANG);
    while (reaped < 0 && errno == EINTR);
    if (reaped == 0)
        return; // still running
    if (reaped == pid_t(pid_))
        status_ = status;
    // Otherwise reaped elsewhere (SIGCHLD ignored, say): it has ended all the same.
    finish();
}

bool ProcessEndWatch::gone() const
{
    char state = 0;
    QByteArray startTime;
    if (!readStat(pid_, state, startTime))
        return true;
    return state == 'Z' || state == 'X' || state == 'x' || startTime != startTime_;
}

void ProcessEndWatch::finish()
{
    if (ended_)
        return;
    ended_ = true;
    poll_.stop();
    if (notifier_)
        notifier_->setEnabled(false);
    emit ended();
}

QString processEndText(std::optional<int> waitStatus)
{
    if (!waitStatus)
        return {};
    if (WIFEXITED(*waitStatus))
        return QStringLiteral("with exit code %1").arg(WEXITSTATUS(*waitStatus));
    if (WIFSIGNALED(*waitStatus)) {
        const int signal = WTERMSIG(*waitStatus);
        const char *name = sigabbrev_np(signal);
        return name ? QStringLiteral("by signal %1 (SIG%2)").arg(signal).arg(QLatin1String(name))
                    : QStringLiteral("by signal %1").arg(signal);
    }
    return {};
}
