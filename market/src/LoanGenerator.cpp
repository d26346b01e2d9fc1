// A seeded source of realistic loans for the marketplace's releases.
#include "LoanGenerator.h"

#include <cmath>

namespace market {

namespace {

// Each grade's rate band is cut into this many equal sub-bands, giving sub-grades 1 to 5.
constexpr int kSubGrades = 5;
// The debt-to-income ratio is drawn evenly from 0 up to this value.
constexpr double kMaxDti = 35.0;
// Out of 100, this many loans are left with no employment length.
constexpr int kNoEmploymentPercent = 8;

// Rounds to the nearest multiple of `step`; for example, roundTo(12349, 100) gives 12300.
double roundTo(double value, double step)
{
    return std::round(value / step) * step;
}

} // namespace

// Uses the equal-payment formula with r as the monthly rate (percent a year / 1200). For example,
// 10000 at 12% over 36 months gives r = 0.01 and a payment of 10000 * 0.01 / (1 - 1.01^-36) =
// 332.14.
double monthlyInstallment(double principal, double yearlyRate, int months)
{
    const double r = yearlyRate / 1200.0;
    return roundTo(principal * r / (1.0 - std::pow(1.0 + r, -months)), 0.01);
}

// Built once on the first call and returned by reference; holds 51 codes, the states plus DC.
const QStringList &stateCodes()
{
    static const QStringList codes{
        "AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DC", "DE", "FL", "GA", "HI", "IA", "ID", "IL", "IN", "KS",
        "KY", "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS", "MT", "NC", "ND", "NE", "NH", "NJ", "NM", "NV",
        "NY", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY"};
    return codes;
}

// makeLoan picks from this list by position with 13 weights, so reordering or inserting entries
// changes how often each purpose is drawn.
const QStringList &loanPurposes()
{
    static const QStringList purposes{"debt_consolidation",
                                      "credit_card",
                                      "medical",
                                      "home_improvement",
                                      "renewable_energy",
                                      "small_business",
                                      "wedding",
                                      "vacation",
                                      "moving",
                                      "house",
                                      "car",
                                      "major_purchase",
                                      "other"};
    return purposes;
}

// makeLoan reaches these by index through the map {2, 0, 1, 3}, so their order must stay as it is.
const QStringList &homeOwnerships()
{
    static const QStringList kinds{"RENT", "OWN", "MORTGAGE", "OTHER"};
    return kinds;
}

// Any letter other than A to F, G included, falls to the top band. For example, 'C' gives 13.00 to
// 16.99, so each of its five sub-bands is 0.798 wide.
RateBand rateBand(QChar grade)
{
    switch (grade.toLatin1()) {
    case 'A':
        return {5.00, 8.99};
    case 'B':
        return {9.00, 12.99};
    case 'C':
        return {13.00, 16.99};
    case 'D':
        return {17.00, 20.99};
    case 'E':
        return {21.00, 23.99};
    case 'F':
        return {24.00, 26.49};
    default:
        return {26.50, 28.50};
    }
}

// The same seed yields the same loans in the same order, since every draw comes from this one
// engine.
LoanGenerator::LoanGenerator(quint64 seed) : engine_(seed) {}

QList<Loan> LoanGenerator::generate(int count, qint64 firstId, const QDateTime &listD)
{
    QList<Loan> loans;
    loans.reserve(count);
    for (int i = 0; i < count; ++i)
        loans.append(makeLoan(firstId + i, listD));
    return loans;
}

// Both ends are inclusive.
int LoanGenerator::uniform(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(engine_);
}

// Draws from [low, high).
double LoanGenerator::uniformReal(double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(engine_);
}

// Returns an index with probability weight / total; the weights must sum to more than 0. For
// example, with {70, 30} the pick falls in 0..99: picks 0..69 return 0, and picks 70..99 become
// 0..29 after subtracting 70 and return 1.
int LoanGenerator::weighted(std::initializer_list<int> weights)
{
    int total = 0;
    for (int w : weights)
        total += w;
    int pick = uniform(0, total - 1);
    int index = 0;
    for (int w : weights) {
        if (pick < w)
            return index;
        pick -= w;
        ++index;
    }
    return index - 1;
}

// Every field takes its draws from the shared engine in a fixed order, so adding, removing or
// reordering a draw changes every loan that a given seed produces.
Loan LoanGenerator::makeLoan(qint64 id, const QDateTime &listD)
{
    Loan loan;
    loan.id = id;
    loan.memberId = uniform(1000000, 99999999);

    // Round sums are what most borrowers ask for.
    loan.loanAmount = uniform(0, 1) == 0
                          ? uniform(kMinLoanAmount / 500, kMaxLoanAmount / 500) * 500
                          : uniform(kMinLoanAmount / kNoteStep, kMaxLoanAmount / kNoteStep) * kNoteStep;
    // About 70% of loans are 36-month and the rest 60-month.
    loan.term = weighted({70, 30}) == 0 ? 36 : 60;

    // The weights map to grades A to G in that order.
    const int gradeIndex = weighted({20, 30, 25, 13, 7, 3, 2});
    const QChar grade = QChar('A' + gradeIndex);
    const int sub = uniform(1, kSubGrades);
    const RateBand band = rateBand(grade);
    const double width = (band.high - band.low) / kSubGrades;
    loan.grade = grade;
    loan.subGrade = QString(grade) + QString::number(sub);
    // For example, with grade C and sub-grade 3 the rate starts at 13.00 + 2 * 0.798 = 14.596 and
    // adds up to 0.798. Rounding to the cent can land just above band.high, and the next line
    // pulls it back.
    loan.intRate = roundTo(band.low + width * (sub - 1) + uniformReal(0.0, width), 0.01);
    if (loan.intRate > band.high)
        loan.intRate = band.high;

    // About 92% of loans get a length, in whole years from 0 to 10 stored as months (0 to 120).
    if (uniform(1, 100) > kNoEmploymentPercent)
        loan.empLength = uniform(0, kMaxEmploymentYears) * 12;
    loan.homeOwnership = homeOwnerships().at(
        std::array<int, 4>{2, 0, 1, 3}[weighted({45, 40, 13, 2})]); // MORTGAGE, RENT, OWN, OTHER
    // Incomes spread evenly on a log scale: many modest, few high.
    const double logIncome = uniformReal(std::log(kMinAnnualIncome), std::log(kMaxAnnualIncome));
    // Rounding to 100 can step just past either bound, so the value is clamped back into range.
    loan.annualInc = std::clamp(roundTo(std::exp(logIncome), 100.0), kMinAnnualIncome, kMaxAnnualIncome);
    // These 13 weights sum to 100 and follow the order of loanPurposes().
    loan.purpose = loanPurposes().at(weighted({55, 20, 2, 6, 1, 2, 1, 1, 1, 1, 2, 3, 5}));
    loan.addrState = stateCodes().at(uniform(0, int(stateCodes().size()) - 1));
    // One loan in four redraws among four states; the first state draw is still consumed.
    if (uniform(0, 3) == 0) // the populous states list more loans
        loan.addrState = QStringList{"CA", "NY", "TX", "FL"}.at(uniform(0, 3));
    // Six weights give 0 to kMaxDelinquencies; the ten weights on the next line give 0 to
    // kMaxInquiries.
    loan.delinq2Yrs = weighted({75, 12, 6, 3, 2, 2});
    loan.inqLast6Mths = weighted({40, 25, 14, 8, 5, 3, 2, 1, 1, 1});
    loan.listD = listD.toUTC();
    loan.expD = loan.listD.addDays(kListingDays);
    loan.isIncV = QStringList{"VERIFIED", "SOURCE_VERIFIED", "NOT_VERIFIED"}.at(weighted({35, 35, 30}));
    loan.dti = roundTo(uniformReal(0.0, kMaxDti), 0.01);
    // The instalment is worked out on the full amount, not on the funded part.
    loan.installment = monthlyInstallment(loan.loanAmount, loan.intRate, loan.term);
    loan.reviewStatus = "APPROVED";

    // Other investors have often bought part of a loan by the time it is seen.
    if (uniform(0, 9) >= 4)
        loan.fundedAmount = int(loan.loanAmount * uniformReal(0.0, 0.8)) / kNoteStep * kNoteStep;
    // About 4 loans in 10 keep fundedAmount at 0. For the others it is below 80% of the amount,
    // rounded down to a note step; for example, 10000 * 0.4137 gives 4137, which becomes 4125.
    return loan;
}

} // namespace market
