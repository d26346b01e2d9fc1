// Judging the history's loans by the filter and adding up how they did.
#include "Backtest.h"

#include <algorithm>

namespace {

constexpr int kMonthsPerYear = 12;
constexpr double kServiceFee = 0.01;

// Zero when the whole is zero or below, so an empty set of loans gives 0 rather than a division by
// zero.
double ratio(double part, double whole)
{
    return whole > 0 ? part / whole : 0;
}

} // namespace

Loan loanOf(const HistoryFile &file, const HistoryLoan &h)
{
    auto word = [](const WordList &words, quint8 index) {
        // Index 0 is the unknown word and gives no value; any other index is looked up in the
        // file's list.
        return index == 0 ? std::nullopt : std::optional<QByteArray>(words.word(index));
    };
    Loan loan;
    loan.id = h.id;
    // Widened to qint64 before the multiply; each cent is kPerUnit / 100 units.
    loan.loanAmount = Decimal(qint64(h.loanAmountCents) * (Decimal::kPerUnit / 100));
    loan.intRate = h.intRateHundredths / 100.0;
    // A term of 0 is unknown and leaves the loan's term unset.
    if (h.term)
        loan.term = h.term;
    loan.grade = word(file.grades, h.grade);
    if (h.empLengthMonths != HistoryLoan::kMonthsUnknown)
        loan.empLengthMonths = h.empLengthMonths;
    loan.homeOwnership = word(file.homeOwnerships, h.homeOwnership);
    if (h.annualIncCents != HistoryLoan::kIncomeUnknown)
        loan.annualInc = Decimal(h.annualIncCents * (Decimal::kPerUnit / 100));
    loan.purpose = word(file.purposes, h.purpose);
    loan.addrState = word(file.states, h.addrState);
    if (h.delinq2Yrs != HistoryLoan::kCountUnknown)
        loan.delinq2Yrs = h.delinq2Yrs;
    if (h.inqLast6Mths != HistoryLoan::kCountUnknown)
        loan.inqLast6Mths = h.inqLast6Mths;
    return loan;
}

// Bit i is set when whether word i is listed differs from `excluded`: with `excluded` false the
// listed words pass, with it true the unlisted ones. Word 70 goes to element 1, bit 6.
CompiledFilter::Keys CompiledFilter::wordsPassing(const WordList &words, const QList<QByteArray> &listed,
                                                  bool excluded)
{
    Keys passing{};
    // Index 0, the unknown word, fails a set criterion either way.
    for (int i = 1; i < words.size(); ++i) {
        if (listed.contains(words.word(i)) != excluded)
            passing[size_t(i) >> 6] |= 1ULL << (i & 63);
    }
    return passing;
}

// A criterion that is unset keeps its member's default from the header, which lets every loan
// through.
CompiledFilter::CompiledFilter(const LoanFilter &f, const HistoryFile &file)
{
    if (!f.excludedStates.isEmpty())
        states_ = wordsPassing(file.states, f.excludedStates, true);
    if (!f.grades.isEmpty())
        grades_ = wordsPassing(file.grades, f.grades, false);
    if (!f.homeOwnerships.isEmpty())
        homes_ = wordsPassing(file.homeOwnerships, f.homeOwnerships, false);
    if (!f.purposes.isEmpty())
        purposes_ = wordsPassing(file.purposes, f.purposes, false);
    if (f.minAnnualInc)
        minIncomeMillionths_ = std::max<qint64>(f.minAnnualInc->millionths, 0);
    // A negative minimum or maximum is no bound, as loanPasses reads it.
    if (f.minEmpLengthYears && *f.minEmpLengthYears * kMonthsPerYear >= 0)
        minEmpMonths_ = *f.minEmpLengthYears * kMonthsPerYear;
    // Counts are below kCountUnknown, so a bound above every count still fails the unknown.
    if (f.maxDelinq2Yrs && *f.maxDelinq2Yrs >= 0)
        maxDelinq_ = std::min<int>(*f.maxDelinq2Yrs, HistoryLoan::kCountUnknown - 1);
    if (f.maxInqLast6Mths && *f.maxInqLast6Mths >= 0)
        maxInq_ = std::min<int>(*f.maxInqLast6Mths, HistoryLoan::kCountUnknown - 1);
    if (f.minIntRate)
        minRateHundredths_ = std::max<qint64>(qRound64(*f.minIntRate * 100), 0);
    if (f.maxLoanAmount && f.maxLoanAmount->millionths >= 0)
        maxAmountMillionths_ = f.maxLoanAmount->millionths;
    if (!f.terms.isEmpty()) {
        // Starts from no key, so a list holding only terms outside 1..255 fails every loan.
        terms_ = Keys{};
        for (int term : f.terms) {
            // Term 0 is an unknown term, which a set criterion fails.
            if (term > 0 && term < 256)
                terms_[size_t(term) >> 6] |= 1ULL << (term & 63);
        }
    }
}

double Figures::averageRate() const
{
    // Summed hundredths over the count: loans at 1200 and 1500 give 27 / 2 = 13.5.
    return ratio(double(rateHundredths) / 100, double(loans));
}

double Figures::chargedOffShare() const
{
    // Charged-off loans over finished ones, running loans not counted; 0 when none has finished.
    return ratio(double(chargedOff), double(finished()));
}

double Figures::chargedOffPrincipalShare() const
{
    return ratio(double(lostCents), double(fundedCents));
}

double Figures::realisedReturn() const
{
    // Received over funded, less one: 10,500 received on 10,000 funded gives 0.05.
    return fundedCents > 0 ? double(receivedCents) / double(fundedCents) - 1 : 0;
}

double Figures::annualisedNetReturn() const
{
    // Principal-years: months / 12 × (principal + unpaid) / 2.
    const double principalYears = double(exposureCentMonths) / (2 * kMonthsPerYear);
    // Net gain after a 1% fee on payments, over principal-years. A 10,000-cent loan repaid over 12
    // months has exposure 12 × (10,000 + 0), so 5,000 principal-years; 10,600 received gives
    // (10,600 − 106 − 10,000) / 5,000 = 0.0988.
    return ratio(double(receivedCents) - kServiceFee * double(paymentsCents) - double(fundedCents),
                 principalYears);
}
