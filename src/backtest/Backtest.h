// What a filter would have bought from a loan history, and how those loans did beside all loans.
#pragma once

#include "HistoryLoan.h"
#include "loanfilter/LoanFilter.h"

#include <QByteArray>
#include <QList>
#include <bitset>

// The loan as the buyers see it, for loanPasses.
Loan loanOf(const HistoryFile &file, const HistoryLoan &loan);

// A LoanFilter compiled against one file's word lists: judges a HistoryLoan as loanPasses judges
// loanOf of it, without building a Loan.
class CompiledFilter
{
public:
    CompiledFilter(const LoanFilter &filter, const HistoryFile &file);
    bool passes(const HistoryLoan &loan) const;

private:
    using Words = std::bitset<WordList::kMaxWords + 1>;
    static Words wordsPassing(const WordList &words, const QList<QByteArray> &listed, bool excluded);

    bool anyState_ = true, anyGrade_ = true, anyHome_ = true, anyPurpose_ = true;
    Words states_, grades_, homes_, purposes_;
    qint64 minIncomeMillionths_ = -1; // < 0: any
    int minEmpMonths_ = -1;
    int maxDelinq_ = -1;
    int maxInq_ = -1;
    qint64 minRateHundredths_ = -1;
    qint64 maxAmountMillionths_ = -1;
    std::bitset<256> terms_;
    bool anyTerm_ = true;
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
    void add(const HistoryLoan &loan);
};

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
};

BacktestResult runBacktest(const HistoryFile &file, const LoanFilter &filter);

// The all-loans side of every row, which no filter changes: worked out once a file, then handed to
// each re-run after a criterion changes.
BacktestResult allLoansResult(const HistoryFile &file);
BacktestResult runBacktest(const HistoryFile &file, const LoanFilter &filter, const BacktestResult &allLoans);

// The table as text, or as CSV: one line for every row and each side.
QByteArray backtestTable(const HistoryFile &file, const BacktestResult &result, bool csv);
