// Telling when a process ends that is no child of ours, such as a tool the launcher handed to init.
#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;

// How often /proc is looked at where the kernel gives no pidfd (before Linux 5.3, or refused to us).
constexpr int kProcessEndPollMs = 250;

// Emits ended() once, from the event loop, when the process has ended: at once through a pidfd where
// the kernel has them, else at the next look at /proc. A process that is already gone, or a zombie,
// counts as ended; so does an id that now names a process started after the watch began.
class ProcessEndWatch : public QObject
{
    Q_OBJECT

public:
    explicit ProcessEndWatch(qint64 pid, QObject *parent = nullptr);
    ~ProcessEndWatch() override;

    qint64 pid() const { return pid_; }
    bool hasEnded() const { return ended_; }

signals:
    void ended();

private:
    void finish();
    bool gone() const;

    qint64 pid_;
    int pidfd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    QTimer poll_;
    QByteArray startTime_; // /proc's start time of the process, which a reused id does not share
    bool ended_ = false;
};
