// Prosper's words for the list criteria, as the grid offers them and Filter.txt holds them with
// service=prosper. One word each (the filter's lists are blank-separated), so the listing categories
// go by their names in lower case with underscores.
#pragma once

#include <QByteArray>
#include <QList>

// AA is the best rating, HR (high risk) the worst; "N/A" of old loans is never offered.
inline const QList<QByteArray> kProsperRatings{"AA", "A", "B", "C", "D", "E", "HR"};
inline const QList<QByteArray> kProsperTerms{"24", "36", "48", "60"};
// Prosper says only whether the borrower has a mortgage.
inline const QList<QByteArray> kProsperHomeOwnership{"MORTGAGE", "NO_MORTGAGE"};

// listing_category_id 1..21; 0 ("Not Available") and any other id read as an unknown purpose.
inline const QList<QByteArray> kProsperCategories{"debt_consolidation",
                                                  "home_improvement",
                                                  "business",
                                                  "personal_loan",
                                                  "student_use",
                                                  "auto",
                                                  "other",
                                                  "baby_adoption",
                                                  "boat",
                                                  "cosmetic_procedures",
                                                  "engagement_ring",
                                                  "green_loans",
                                                  "household_expenses",
                                                  "large_purchases",
                                                  "medical_dental",
                                                  "motorcycle",
                                                  "rv",
                                                  "taxes",
                                                  "vacation",
                                                  "wedding_loans",
                                                  "special_occasion"};

// The category's word, or an empty array for an id outside 1..21.
inline QByteArray prosperCategoryWord(qint64 id)
{
    return id >= 1 && id <= kProsperCategories.size() ? kProsperCategories.at(int(id - 1)) : QByteArray();
}
