// Telling when a process ends, and for a child of ours how it ended.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

class QSocketNotifier;

// How often /proc is looked at where the kernel gives no pidfd (before Linux 5.3, or refused to us).
constexpr int kProcessEndPollMs = 250;

// Emits ended() once, from the event loop, when the process has ended: at once through a pidfd where
// the kernel has them, else at the next look. A process that is already gone, or a zombie, counts as
// ended; so does an id that now names a process started after the watch began.
// A child of ours (one the launcher left so, never one of QProcess's, whose end Qt collects) is reaped
// by the watch, which so learns its wait status; any other process is only seen to end.
class ProcessEndWatch : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Other, OwnChild };

    explicit ProcessEndWatch(qint64 pid, QObject *parent = nullptr);
    ProcessEndWatch(qint64 pid, Kind kind, QObject *parent = nullptr);
    // A child still running is reaped by a thread of its own, so that no zombie of ours remains.
    ~ProcessEndWatch() override;

    qint64 pid() const { return pid_; }
    bool hasEnded() const { return ended_; }
    // A child's wait status (waitpid(2)) once it has ended; nothing for another's process, or for a
    // child that something else reaped first.
    std::optional<int> waitStatus() const { return status_; }

signals:
    void ended();

private:
    void finish();
    void reap();
    bool gone() const;

    qint64 pid_;
    bool child_ = false;
    int pidfd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    QTimer poll_;
    QByteArray startTime_; // /proc's start time of the process, which a reused id does not share
    std::optional<int> status_;
    bool ended_ = false;
};

// How a process ended, for a log line: "with exit code 3", "by signal 9 (SIGKILL)"; empty when not
// known.
QString processEndText(std::optional<int> waitStatus);
