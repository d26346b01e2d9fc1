// Lists new loans at the release times, in demo mode also every few seconds, and at start when none are left.
#include "LoanReleaser.h"

#include "LoanGenerator.h"
#include "ReleaseSchedule.h"

namespace market {

namespace {

// Multiplying the release number by this constant spreads the seeds of neighbouring releases
// apart, so release n's generator does not track release n + 1's.
constexpr quint64 kSeedSpread = 0x9E3779B97F4A7C15ULL;

} // namespace

LoanReleaser::LoanReleaser(MarketStore &store, quint64 seed, int loansPerRelease, int demoEverySeconds,
                           std::function<QDateTime()> now, QObject *parent)
    : QObject(parent), store_(store), seed_(seed), loansPerRelease_(loansPerRelease),
      demoEverySeconds_(demoEverySeconds), now_(std::move(now))
{
    // Single-shot: each firing ends in arm(), which starts the timer again with a new delay
    // measured from now.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LoanReleaser::onTimer);
}

bool LoanReleaser::release(const QDateTime &listD, QString *error)
{
    // A release's number is one past the releases already stored, and it alone decides which loans
    // are listed. With 30 per release and a history, release 3 takes history positions 60 to 89.
    const int number = store_.releaseCount() + 1;
    QList<Loan> loans;
    if (history_) {
        loans = history_->take(qint64(number - 1) * loansPerRelease_, loansPerRelease_, store_.nextLoanId(),
                               listD);
    } else {
        LoanGenerator generator(seed_ ^ (quint64(number) * kSeedSpread));
        loans = generator.generate(loansPerRelease_, store_.nextLoanId(), listD);
    }
    // released is emitted only after the store has accepted the loans.
    if (!store_.addRelease(loans, listD, error))
        return false;
    emit released(int(loans.size()));
    return true;
}

bool LoanReleaser::start(QString *error)
{
    const QDateTime now = now_();
    // A store that still has loans in funding gets no release at start.
    if (store_.loansInFunding(now) == 0 && !release(now, error))
        return false;
    nextScheduled_ = nextRelease(now);
    if (eastern_)
        nextEastern_ = nextEasternRelease(now);
    if (demoEverySeconds_ > 0)
        nextDemo_ = now.addSecs(demoEverySeconds_);
    arm();
    return true;
}

void LoanReleaser::onTimer()
{
    const QDateTime now = now_();
    QDateTime listD;
    // Several due times can pass within one firing. Each is moved on from now, and the later
    // checks overwrite listD, so a firing lists at most one release, at the last due time that
    // matched.
    if (now >= nextScheduled_) {
        listD = nextScheduled_;
        nextScheduled_ = nextRelease(now);
    }
    if (nextEastern_.isValid() && now >= nextEastern_) {
        listD = nextEastern_;
        nextEastern_ = nextEasternRelease(now);
    }
    if (nextDemo_.isValid() && now >= nextDemo_) {
        listD = now;
        nextDemo_ = now.addSecs(demoEverySeconds_);
    }
    // A timer that fires a little early lists nothing and is armed again.
    if (listD.isValid()) {
        QString error;
        if (!release(listD, &error))
            emit failed(error);
    }
    arm();
}

void LoanReleaser::arm()
{
    // Waits for the earliest valid due time; a time already past gives a 0 delay and fires at
    // once.
    QDateTime due = nextScheduled_;
    if (nextDemo_.isValid() && nextDemo_ < due)
        due = nextDemo_;
    if (nextEastern_.isValid() && nextEastern_ < due)
        due = nextEastern_;
    timer_.start(int(std::max<qint64>(0, now_().msecsTo(due))));
}

} // namespace market
