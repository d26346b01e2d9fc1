// Judging the history's loans by the filter and adding up how they did.
#include "Backtest.h"

#include <algorithm>

namespace {

constexpr int kMonthsPerYear = 12;
constexpr double kServiceFee = 0.01;
// Lending Club charges a loan off about 150 days after the payment it missed.
constexpr int kMonthsWithoutPayment = 5;

double ratio(double part, double whole)
{
    return whole > 0 ? part / whole : 0;
}

} // namespace

Loan loanOf(const HistoryFile &file, const HistoryLoan &h)
{
    auto word = [](const WordList &words, quint8 index) {
        return index == 0 ? std::nullopt : std::optional<QByteArray>(words.word(index));
    };
    Loan loan;
    loan.id = h.id;
    loan.loanAmount = Decimal(qint64(h.loanAmountCents) * (Decimal::kPerUnit / 100));
    loan.intRate = h.intRateHundredths / 100.0;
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

CompiledFilter::Words CompiledFilter::wordsPassing(const WordList &words, const QList<QByteArray> &listed,
                                                   bool excluded)
{
    Words passing;
    // Index 0, the unknown word, fails a set criterion either way.
    for (int i = 1; i < words.size(); ++i)
        passing[size_t(i)] = listed.contains(words.word(i)) != excluded;
    return passing;
}

CompiledFilter::CompiledFilter(const LoanFilter &f, const HistoryFile &file)
{
    anyState_ = f.excludedStates.isEmpty();
    states_ = wordsPassing(file.states, f.excludedStates, true);
    anyGrade_ = f.grades.isEmpty();
    grades_ = wordsPassing(file.grades, f.grades, false);
    anyHome_ = f.homeOwnerships.isEmpty();
    homes_ = wordsPassing(file.homeOwnerships, f.homeOwnerships, false);
    anyPurpose_ = f.purposes.isEmpty();
    purposes_ = wordsPassing(file.purposes, f.purposes, false);
    if (f.minAnnualInc)
        minIncomeMillionths_ = std::max<qint64>(f.minAnnualInc->millionths, 0);
    if (f.minEmpLengthYears)
        minEmpMonths_ = *f.minEmpLengthYears * kMonthsPerYear;
    if (f.maxDelinq2Yrs)
        maxDelinq_ = *f.maxDelinq2Yrs;
    if (f.maxInqLast6Mths)
        maxInq_ = *f.maxInqLast6Mths;
    if (f.minIntRate)
        minRateHundredths_ = std::max<qint64>(qRound64(*f.minIntRate * 100), 0);
    if (f.maxLoanAmount)
        maxAmountMillionths_ = f.maxLoanAmount->millionths;
    anyTerm_ = f.terms.isEmpty();
    for (int term : f.terms) {
        if (term >= 0 && term < 256)
            terms_[size_t(term)] = true;
    }
}

bool CompiledFilter::passes(const HistoryLoan &h) const
{
    constexpr qint64 perCent = Decimal::kPerUnit / 100;
    if (!anyState_ && !states_[h.addrState])
        return false;
    if (minIncomeMillionths_ >= 0 && (h.annualIncCents == HistoryLoan::kIncomeUnknown ||
                                      h.annualIncCents * perCent < minIncomeMillionths_))
        return false;
    if (minEmpMonths_ >= 0 &&
        (h.empLengthMonths == HistoryLoan::kMonthsUnknown || h.empLengthMonths < minEmpMonths_))
        return false;
    if (maxDelinq_ >= 0 && (h.delinq2Yrs == HistoryLoan::kCountUnknown || h.delinq2Yrs > maxDelinq_))
        return false;
    if (!anyGrade_ && !grades_[h.grade])
        return false;
    if (!anyHome_ && !homes_[h.homeOwnership])
        return false;
    if (maxInq_ >= 0 && (h.inqLast6Mths == HistoryLoan::kCountUnknown || h.inqLast6Mths > maxInq_))
        return false;
    if (minRateHundredths_ >= 0 && h.intRateHundredths < minRateHundredths_)
        return false;
    if (maxAmountMillionths_ >= 0 && qint64(h.loanAmountCents) * perCent > maxAmountMillionths_)
        return false;
    if (!anyPurpose_ && !purposes_[h.purpose])
        return false;
    if (!anyTerm_ && (h.term == 0 || !terms_[h.term]))
        return false;
    return true;
}

double Figures::averageRate() const
{
    return ratio(double(rateHundredths) / 100, double(loans));
}

double Figures::chargedOffShare() const
{
    return ratio(double(chargedOff), double(finished()));
}

double Figures::chargedOffPrincipalShare() const
{
    return ratio(double(lostCents), double(fundedCents));
}

double Figures::realisedReturn() const
{
    return fundedCents > 0 ? double(receivedCents) / double(fundedCents) - 1 : 0;
}

double Figures::annualisedNetReturn() const
{
    // Principal-years: months / 12 × (principal + unpaid) / 2.
    const double principalYears = double(exposureCentMonths) / (2 * kMonthsPerYear);
    return ratio(double(receivedCents) - kServiceFee * double(paymentsCents) - double(fundedCents),
                 principalYears);
}

void Figures::add(const HistoryLoan &h)
{
    ++loans;
    rateHundredths += h.intRateHundredths;
    if (h.outcome == Outcome::Running) {
        ++running;
        return;
    }
    const qint64 unpaid =
        h.principalRepaidCents < h.fundedCents ? qint64(h.fundedCents) - h.principalRepaidCents : 0;
    fundedCents += h.fundedCents;
    receivedCents += h.receivedCents;
    paymentsCents += qint64(h.receivedCents) - h.recoveriesCents;
    if (h.outcome == Outcome::ChargedOff) {
        ++chargedOff;
        lostCents += unpaid;
    }
    const qint64 months = h.lastPaymentMonth == 0             ? kMonthsWithoutPayment
                          : h.lastPaymentMonth > h.issueMonth ? qint64(h.lastPaymentMonth) - h.issueMonth
                                                              : 1;
    exposureCentMonths += months * (h.fundedCents + unpaid);
}
