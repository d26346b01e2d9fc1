// The real buyer's run as the notice after it sees it.
#include "RunWatch.h"

#include "InvestingScheduler.h"
#include "account/OrderJournal.h"
#include "platform/AppError.h"
#include "platform/ProcessEnd.h"
#include "platform/TextFile.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

// LoansBought.txt when this run wrote it; an older one (the buyer ended before it wrote, finding
// another buyer's lock) says nothing of this run.
QByteArray runsBoughtLoans(const QString &path, const QDateTime &runStart,
                           const std::optional<QByteArray> &shown)
{
    if (QFileInfo(path).lastModified() < runStart)
        return {};
    if (shown)
        return *shown;
    try {
        return readWholeFile(path, FileErrors::Stream);
    } catch (const AppError &) {
        // The minute reload reports a file it cannot read; the notice goes without it.
        return {};
    }
}

} // namespace

RunWatch::RunWatch(const Directories &dirs, QObject *parent) : QObject(parent), dirs_(dirs) {}

RunWatch::~RunWatch() = default;

void RunWatch::buyerStarted(const QDateTime &trigger, qint64 pid, bool child)
{
    if (!runStart_)
        runStart_ = trigger;
    const QString at = trigger.time().toString(QStringLiteral("HH:mm:ss"));
    if (pid <= 0) {
        unwatched_ = true;
        emit activity("buyer-start", QStringLiteral("Myrealbuy.exe for the trigger at %1 (process not known, "
                                                    "its end is seen in LoansBought.txt)")
                                         .arg(at));
        return;
    }
    emit activity("buyer-start",
                  QStringLiteral("Myrealbuy.exe for the trigger at %1, process %2").arg(at).arg(pid));
    ++running_;
    auto *watch = new ProcessEndWatch(
        pid, child ? ProcessEndWatch::Kind::OwnChild : ProcessEndWatch::Kind::Other, this);
    connect(watch, &ProcessEndWatch::ended, this, [this, watch] { buyerEnded(watch); });
}

void RunWatch::buyerEnded(ProcessEndWatch *watch)
{
    watch->deleteLater();
    // A buyer that is no child of ours ends without a code we could read; its result is what
    // LoansBought.txt and the journal say in any case.
    QString ended = QStringLiteral("Myrealbuy.exe process %1 ended").arg(watch->pid());
    if (const QString how = processEndText(watch->waitStatus()); !how.isEmpty())
        ended += QLatin1Char(' ') + how;
    emit activity("buyer-end", ended);
    --running_;
    if (running_ == 0 && runStart_ && !unwatched_)
        endRun(std::nullopt);
}

void RunWatch::boughtLoansShown(const QByteArray &loansBought)
{
    // While a watched buyer runs its own end closes the run; the reload may not have seen it by name.
    if (runStart_ && running_ == 0)
        endRun(loansBought);
}

void RunWatch::endRun(const std::optional<QByteArray> &shown)
{
    const QDateTime runStart = *runStart_;
    runStart_.reset();
    if (shown)
        emit activity("buyer-end",
                      QStringLiteral("Myrealbuy.exe of the trigger at %1 ended (seen in LoansBought.txt)")
                          .arg(runStart.time().toString(QStringLiteral("HH:mm:ss"))));
    unwatched_ = false;
    const QString loansBoughtPath = dirs_.programFile(kBoughtLoansFileName);
    const QString journalPath = dirs_.programFile(kOrderJournalFileName);
    auto *notice = new QFutureWatcher<RunNotice>(this);
    connect(notice, &QFutureWatcher<RunNotice>::finished, this, [this, notice] {
        notice->deleteLater();
        const RunNotice result = notice->result();
        // The run's outcome as the notice words it; each buyer's exit code is on its own line.
        emit activity("run-end", result.isEmpty() ? QStringLiteral("nothing bought")
                                                  : result.summary + QStringLiteral(": ") + result.body);
        if (!result.isEmpty())
            emit noticeReady(result);
        emit runEnded();
    });
    notice->setFuture(QtConcurrent::run([loansBoughtPath, journalPath, runStart, shown] {
        QList<JournalEntry> journal;
        try {
            // Earlier runs' orders too: this run may have settled some of them.
            journal = readRecentOrderJournal(journalPath, runStart.addDays(-kOrderMemoryDays));
        } catch (const AppError &) {
            // The notice is a courtesy; the history window shows why the journal cannot be read.
        }
        return runNotice(journal, runStart, runsBoughtLoans(loansBoughtPath, runStart, shown));
    }));
}
