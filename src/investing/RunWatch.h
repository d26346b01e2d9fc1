// The real buyer's run as the notice after it sees it: which buy steps started a buyer, when the last
// of them has ended, and what the run bought or why it failed.
#pragma once

#include "RunNotices.h"
#include "platform/Directories.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <optional>

class ProcessEndWatch;

// A run begins with the first buyer a buy step starts and takes in every buyer started before it ends.
// It ends when the last of its buyers has ended (their processes watched through the ids the launcher
// told), or, when some buyer's id is not known, at the first minute reload after that which shows
// LoansBought.txt. Its notice is then worked out away from the user-interface thread, since years of
// order journal take a while to read, and comes back through noticeReady.
class RunWatch : public QObject
{
    Q_OBJECT

public:
    explicit RunWatch(const Directories &dirs, QObject *parent = nullptr);
    ~RunWatch() override;

    // A buy step started the real buyer in the second `trigger` reports; pid 0 when it is not known.
    // A child of ours is reaped here, and its exit code logged.
    void buyerStarted(const QDateTime &trigger, qint64 pid, bool child = false);
    // The minute reload put LoansBought.txt (these bytes) into the bought-loans log.
    void boughtLoansShown(const QByteArray &loansBought);

    bool runOpen() const { return runStart_.has_value(); }

    // What the buy steps did, for the activity log; the buyers' starts and ends are told by the watch.
    void record(const QByteArray &event, const QString &text) { emit activity(event, text); }

signals:
    // One per run that bought something or failed; none for a run that bought nothing.
    void noticeReady(const RunNotice &notice);
    // Every run's end, with its notice or without; for whoever waits for it.
    void runEnded();
    // Each trigger, each buyer started and ended, a start that failed and each run's outcome: "trigger",
    // "buyer-start", "buyer-end", "buyer-failed", "run-end" with a line of text.
    void activity(const QByteArray &event, const QString &text);

private:
    void buyerEnded(ProcessEndWatch *watch);
    void endRun(const std::optional<QByteArray> &loansBought);

    Directories dirs_;
    std::optional<QDateTime> runStart_;
    int running_ = 0;        // buyers of the run still watched
    bool unwatched_ = false; // a buyer of the run whose end cannot be seen
};
