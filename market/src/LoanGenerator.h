// A seeded source of realistic loans for the marketplace's releases.
#pragma once

#include "Loan.h"

#include <QList>
#include <QStringList>

#include <random>

namespace market {

// The values the generator draws from; the buying filter's vocabularies use the same ones.
const QStringList &stateCodes();
const QStringList &loanPurposes();
const QStringList &homeOwnerships();

// Rates lie inside the band of their grade; the bands together span 5.00 to 28.50.
struct RateBand
{
    double low;
    double high;
};
RateBand rateBand(QChar grade);

// The monthly payment of a loan paid off in equal instalments, to the cent; the rate in percent a year.
double monthlyInstallment(double principal, double yearlyRate, int months);

constexpr int kMinLoanAmount = 1000;
constexpr int kMaxLoanAmount = 35000;
constexpr double kMinAnnualIncome = 10000.0;
constexpr double kMaxAnnualIncome = 200000.0;
constexpr int kMaxEmploymentYears = 10;
constexpr int kMaxDelinquencies = 5;
constexpr int kMaxInquiries = 9;
constexpr int kListingDays = 14;

class LoanGenerator
{
public:
    explicit LoanGenerator(quint64 seed);

    // `count` loans with ids from `firstId` on, all listed at `listD`.
    QList<Loan> generate(int count, qint64 firstId, const QDateTime &listD);

private:
    Loan makeLoan(qint64 id, const QDateTime &listD);
    int uniform(int low, int high);
    double uniformReal(double low, double high);
    int weighted(std::initializer_list<int> weights);

    std::mt19937_64 engine_;
};

} // namespace market
