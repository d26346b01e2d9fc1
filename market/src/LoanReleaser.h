// Lists new loans at the release times, in demo mode also every few seconds, and at start when none are left.
#pragma once

#include "HistoryLoans.h"
#include "MarketStore.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace market {

constexpr int kDefaultLoansPerRelease = 30;

class LoanReleaser : public QObject
{
    Q_OBJECT
public:
    // `demoEverySeconds` 0 keeps to the daily release times alone.
    LoanReleaser(
        MarketStore &store, quint64 seed, int loansPerRelease, int demoEverySeconds,
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); },
        QObject *parent = nullptr);

    // Also lists at Prosper's release times; call before start().
    void setEasternReleases(bool on) { eastern_ = on; }
    // Lists the history's loans in issue order instead of generated ones; call before start().
    void setHistory(std::shared_ptr<const HistoryLoans> history) { history_ = std::move(history); }
    // Releases at once when no loan is in funding, then keeps to the schedule.
    bool start(QString *error);
    // One release listed at `listD`; the loans of release n come from the seed and n alone, or with a
    // history, the history's loans from the (n - 1) * loansPerRelease-th on.
    bool release(const QDateTime &listD, QString *error);

signals:
    void released(int count);
    void failed(const QString &error);

private:
    void onTimer();
    void arm();

    MarketStore &store_;
    quint64 seed_;
    int loansPerRelease_;
    int demoEverySeconds_;
    std::function<QDateTime()> now_;
    QTimer timer_;
    QDateTime nextScheduled_;
    QDateTime nextDemo_;
    bool eastern_ = false;
    std::shared_ptr<const HistoryLoans> history_;
    QDateTime nextEastern_;
};

} // namespace market
