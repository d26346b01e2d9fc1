// What Filter.txt means: its reading, the test of one loan and the choice of the loans to buy.
#pragma once

#include "Loan.h"
#include "platform/ServiceKind.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <optional>

// One criterion is either unrestricted or holds its bound or its list; the list criteria keep the
// service's words ("major_purchase" for the filter's "major_purpose").
struct LoanFilter
{
    QList<QByteArray> excludedStates;     // addrState
    std::optional<Decimal> minAnnualInc;  // AnnualInc
    std::optional<int> minEmpLengthYears; // EmpLength
    std::optional<int> maxDelinq2Yrs;     // Delinq2yrs
    QList<QByteArray> grades;             // Grade; empty: any
    QList<QByteArray> homeOwnerships;     // HomeOwnership
    std::optional<int> maxInqLast6Mths;   // InqLast6Mths
    std::optional<double> minIntRate;     // IntRate
    std::optional<Decimal> maxLoanAmount; // LoanAmount
    QList<QByteArray> purposes;           // Purpose
    QList<int> terms;                     // Term
};

// Reads the key and value line pairs between "{" and "}". Anything it cannot read for certain (an
// unknown key, text in a number criterion, a word outside a list's vocabulary, a broken layout)
// throws an AppError whose text names the place: a buyer never guesses with money.
LoanFilter parseFilterText(const QByteArray &data);
// The same for the given service: its list criteria take that service's words (Prosper's ratings,
// terms, mortgage words and listing categories), and only Lending Club's "major_purpose" is renamed.
LoanFilter parseFilterText(const QByteArray &data, ServiceKind service);

bool loanPasses(const LoanFilter &filter, const Loan &loan);

// The loans that pass and are not owned yet, best rate first (then lower id), at most limit of them.
QList<Loan> chooseLoans(const LoanFilter &filter, const QList<Loan> &listing, const QSet<qint64> &owned,
                        int limit);
