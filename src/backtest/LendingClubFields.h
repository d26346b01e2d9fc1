// The columns of Lending Club's loan files the backtest reads, and one row of them into a HistoryLoan.
#pragma once

#include "HistoryLoan.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

enum LcColumn {
    LcId,
    LcLoanAmnt,
    LcFundedAmnt,
    LcTerm,
    LcIntRate,
    LcGrade,
    LcEmpLength,
    LcHome,
    LcAnnualInc,
    LcIssueD,
    LcStatus,
    LcPurpose,
    LcState,
    LcDelinq,
    LcInq,
    LcTotalPymnt,
    LcRecPrncp,
    LcRecoveries,
    LcLastPymntD,
    kLcColumnCount
};

inline constexpr const char *kLcColumnNames[kLcColumnCount] = {
    "id",          "loan_amnt",       "funded_amnt",    "term",        "int_rate",
    "grade",       "emp_length",      "home_ownership", "annual_inc",  "issue_d",
    "loan_status", "purpose",         "addr_state",     "delinq_2yrs", "inq_last_6mths",
    "total_pymnt", "total_rec_prncp", "recoveries",     "last_pymnt_d"};

struct LcBadField
{
    int column;
    QString what;
};

// Reads rows into the file's loans and word lists. The first readable rate decides what a bare rate
// means for the rest of the file (a percentage, or a fraction below 1).
class LcRowReader
{
public:
    static constexpr int kCount = kLcColumnCount;
    static const char *const *names() { return kLcColumnNames; }
    static QStringList inexact()
    {
        return {QStringLiteral(
            "EmpLength: the file gives whole years, \"< 1 year\" and \"10+ years\", not months")};
    }
    LcRowReader(HistoryFile &file, bool percentSigns);
    // Appends the loan, or says which column it could not read.
    std::optional<LcBadField> read(const std::string_view (&values)[kLcColumnCount]);
    void setOutsidePolicy() { outsidePolicy_ = true; }
    HistoryKind kind() const { return kind_; }

private:
    std::optional<LcBadField> readRate(std::string_view value, HistoryLoan &loan);
    std::optional<LcBadField> readRest(const std::string_view (&values)[kLcColumnCount], HistoryLoan &loan);
    std::optional<LcBadField> readWords(const std::string_view (&values)[kLcColumnCount], HistoryLoan &loan);

    HistoryFile &file_;
    HistoryKind kind_;
    bool kindKnown_;
    bool outsidePolicy_ = false;
};

// Field forms, exposed for the tests of their tables. Empty optionals for text that is no such value.
namespace lcfield {
std::optional<int> term(std::string_view value);      // "36", " 36 months"
std::optional<quint32> month(std::string_view value); // "Dec-2011", "2011-12-01": year * 12 + month - 1
std::optional<int> empLengthMonths(std::string_view value, bool &unknown); // "10+ years", "< 1 year", "n/a"
std::optional<qint64> cents(std::string_view value);                       // "1234.5", "22583.2667671403"
} // namespace lcfield
