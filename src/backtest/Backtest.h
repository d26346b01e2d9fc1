// What a filter would have bought from a loan history, and how those loans did beside all loans.
#pragma once

#include "HistoryLoan.h"
#include "loanfilter/LoanFilter.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <array>
#include <limits>

// The loan as the buyers see it, for loanPasses.
Loan loanOf(const HistoryFile &file, const HistoryLoan &loan);

// A LoanFilter compiled against one file's word lists: judges a HistoryLoan as loanPasses judges
// loanOf of it, without building a Loan. Every criterion is a bound or a set of small keys, an unset one
// letting every value through, so that a loan is judged without a branch.
class CompiledFilter
{
public:
    CompiledFilter(const LoanFilter &filter, const HistoryFile &file);
    bool passes(const HistoryLoan &loan) const
    {
        constexpr qint64 perCent = Decimal::kPerUnit / 100;
        return has(states_, loan.addrState) & has(grades_, loan.grade) & has(homes_, loan.homeOwnership) &
               has(purposes_, loan.purpose) & has(terms_, loan.term) &
               (loan.annualIncCents * perCent >= minIncomeMillionths_) &
               (loan.empLengthMonths >= minEmpMonths_) & (loan.delinq2Yrs <= maxDelinq_) &
               (loan.inqLast6Mths <= maxInq_) & (loan.intRateHundredths >= minRateHundredths_) &
               (qint64(loan.loanAmountCents) * perCent <= maxAmountMillionths_);
    }

private:
    // A set of the keys 0..255, one bit each.
    using Keys = std::array<quint64, 4>;
    static bool has(const Keys &keys, quint8 key) { return (keys[key >> 6] >> (key & 63)) & 1; }
    static Keys wordsPassing(const WordList &words, const QList<QByteArray> &listed, bool excluded);

    static constexpr Keys kEveryKey{~0ULL, ~0ULL, ~0ULL, ~0ULL};
    Keys states_ = kEveryKey, grades_ = kEveryKey, homes_ = kEveryKey, purposes_ = kEveryKey;
    Keys terms_ = kEveryKey;
    // Unknown values are below every set minimum and above every set maximum.
    qint64 minIncomeMillionths_ = std::numeric_limits<qint64>::min();
    int minEmpMonths_ = std::numeric_limits<int>::min();
    int maxDelinq_ = HistoryLoan::kCountUnknown;
    int maxInq_ = HistoryLoan::kCountUnknown;
    qint64 minRateHundredths_ = 0;
    qint64 maxAmountMillionths_ = std::numeric_limits<qint64>::max();
};

// The figures of one set of loans; see docs/backtest.md for each definition. Sums are whole cents, so
// that adding a loan is a few integer additions.
struct Figures
{
    qint64 loans = 0;
    qint64 running = 0;
    qint64 chargedOff = 0;     // of the finished
    qint64 rateHundredths = 0; // all loans
    qint64 fundedCents = 0;    // finished loans from here on
    qint64 receivedCents = 0;
    qint64 paymentsCents = 0; // received less recoveries: what the service fee is taken from
    qint64 lostCents = 0;
    qint64 exposureCentMonths = 0; // months outstanding × (principal at issue + principal left unpaid)

    qint64 finished() const { return loans - running; }
    double averageRate() const;     // percent
    double chargedOffShare() const; // of finished loans, by count
    double chargedOffPrincipalShare() const;
    double realisedReturn() const;
    double annualisedNetReturn() const;
    // One loan's part of every sum, worked out without a branch to mispredict.
    static Figures of(const HistoryLoan &loan);
    Figures &operator+=(const Figures &other);
    void add(const HistoryLoan &loan) { *this += of(loan); }
};

inline Figures Figures::of(const HistoryLoan &h)
{
    // Lending Club charges a loan off about 150 days after the payment it missed.
    constexpr qint64 kMonthsWithoutPayment = 5;
    const qint64 finished = h.outcome != Outcome::Running;
    const qint64 charged = h.outcome == Outcome::ChargedOff;
    const qint64 unpaid = std::max<qint64>(qint64(h.fundedCents) - h.principalRepaidCents, 0);
    const qint64 months = h.lastPaymentMonth == 0
                              ? kMonthsWithoutPayment
                              : std::max<qint64>(qint64(h.lastPaymentMonth) - h.issueMonth, 1);
    Figures f;
    f.loans = 1;
    f.running = 1 - finished;
    f.chargedOff = charged;
    f.rateHundredths = h.intRateHundredths;
    f.fundedCents = finished * h.fundedCents;
    f.receivedCents = finished * h.receivedCents;
    f.paymentsCents = finished * (qint64(h.receivedCents) - h.recoveriesCents);
    f.lostCents = charged * unpaid;
    f.exposureCentMonths = finished * months * (h.fundedCents + unpaid);
    return f;
}

inline Figures &Figures::operator+=(const Figures &o)
{
    loans += o.loans;
    running += o.running;
    chargedOff += o.chargedOff;
    rateHundredths += o.rateHundredths;
    fundedCents += o.fundedCents;
    receivedCents += o.receivedCents;
    paymentsCents += o.paymentsCents;
    lostCents += o.lostCents;
    exposureCentMonths += o.exposureCentMonths;
    return *this;
}

// One row of the table: the filter's loans and all loans side by side.
struct BacktestRow
{
    QByteArray label;
    Figures matched;
    Figures all;
    size_t key = 0; // the group's own key: a year's offset, a word index, a term
};

struct BacktestResult
{
    BacktestRow total;
    QList<BacktestRow> byYear, byGrade, byTerm, byPurpose;
    double matchedPerMonthLastYear = 0; // matched loans a month in the file's last twelve months
    double allPerMonthLastYear = 0;
    quint32 firstIssueMonth = 0; // of the file's loans, so that a re-run need not look for them again
    quint32 lastIssueMonth = 0;
};

BacktestResult runBacktest(const HistoryFile &file, const LoanFilter &filter);

// The all-loans side of every row, which no filter changes: worked out once a file, then handed to
// each re-run after a criterion changes.
BacktestResult allLoansResult(const HistoryFile &file);
BacktestResult runBacktest(const HistoryFile &file, const LoanFilter &filter, const BacktestResult &allLoans);

// The table as text, or as CSV: one line for every row and each side.
QByteArray backtestTable(const HistoryFile &file, const BacktestResult &result, bool csv);
