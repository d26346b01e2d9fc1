// The columns of Prosper's 81-column loan file the backtest reads, and one row of them into a HistoryLoan.
#pragma once

#include "LendingClubFields.h"

#include <QSet>

// Each enumerator indexes the row's values array, and kPrColumnNames at the same position gives
// its heading. kPrColumnCount sizes both, so a new column needs an entry in each at the same
// place.
enum PrColumn {
    PrListingKey,
    PrListingNumber,
    PrTerm,
    PrStatus,
    PrClosedDate,
    PrRate,
    PrRating,
    PrCreditGrade,
    PrCategory,
    PrState,
    PrEmployment,
    PrHomeowner,
    PrInquiries,
    PrDelinquencies,
    PrMonthlyIncome,
    PrAmount,
    PrOriginated,
    PrPayments,
    PrPrincipalPayments,
    PrGrossLoss,
    PrNetLoss,
    PrNonPrincipalRecoveries,
    kPrColumnCount
};

inline constexpr const char *kPrColumnNames[kPrColumnCount] = {"ListingKey",
                                                               "ListingNumber",
                                                               "Term",
                                                               "LoanStatus",
                                                               "ClosedDate",
                                                               "BorrowerRate",
                                                               "ProsperRating (Alpha)",
                                                               "CreditGrade",
                                                               "ListingCategory (numeric)",
                                                               "BorrowerState",
                                                               "EmploymentStatusDuration",
                                                               "IsBorrowerHomeowner",
                                                               "InquiriesLast6Months",
                                                               "DelinquenciesLast7Years",
                                                               "StatedMonthlyIncome",
                                                               "LoanOriginalAmount",
                                                               "LoanOriginationDate",
                                                               "LP_CustomerPayments",
                                                               "LP_CustomerPrincipalPayments",
                                                               "LP_GrossPrincipalLoss",
                                                               "LP_NetPrincipalLoss",
                                                               "LP_NonPrincipalRecoverypayments"};

// Reads rows of prosperLoanData.csv. A listing key seen before and a cancelled loan are passed over.
class PrRowReader
{
public:
    // These mirror LcRowReader's members in name and shape.
    static constexpr int kCount = kPrColumnCount;
    static const char *const *names() { return kPrColumnNames; }
    // The bool is ignored: Prosper rates are always fractions, and kind() is always Prosper.
    PrRowReader(HistoryFile &file, bool) : file_(file) {}
    std::optional<LcBadField> read(const std::string_view (&values)[kPrColumnCount]);
    // Does nothing; Prosper rows carry no outside-policy mark.
    void setOutsidePolicy() {}
    HistoryKind kind() const { return HistoryKind::Prosper; }
    static QStringList inexact();

private:
    std::optional<LcBadField> readRest(const std::string_view (&values)[kPrColumnCount], HistoryLoan &loan);

    // The file is referenced, not owned, and must outlive the reader. Accepted loans and the
    // otherLines count go into it.
    HistoryFile &file_;
    // Holds the listing keys of each row that passed read's checks, for this reader only, so
    // repeats are found only among the rows it has read.
    QSet<QByteArray> keys_;
};
