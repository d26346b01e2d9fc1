// Filters drawn at random from the grid's own value lists, as Filter.txt texts.
#pragma once

#include "FilterText.h"
#include "filter/CriteriaColumns.h"

#include <QRandomGenerator>

// Each criterion is set with even odds: a list criterion to a random non-empty subset of its words, a
// number criterion to one of its values.
inline QByteArray randomFilterText(QRandomGenerator &random, ServiceKind service = ServiceKind::LendingClub)
{
    static const char *const keys[] = {"addrState",  "AnnualInc",     "EmpLength",    "Delinq2yrs",
                                       "Grade",      "HomeOwnership", "InqLast6Mths", "IntRate",
                                       "LoanAmount", "Purpose",       "Term"};
    QHash<QByteArray, QByteArray> values;
    const QList<CriteriaColumn> &columns = criteriaColumns(service);
    for (int c = 0; c < columns.size(); ++c) {
        if (random.bounded(2) == 0)
            continue;
        QList<QByteArray> items = columns.at(c).items.mid(1); // without "blank"
        items.removeAll(QByteArray());
        QByteArray value;
        if (columns.at(c).kind == EditorKind::CheckList) {
            for (const QByteArray &item : items) {
                if (random.bounded(3) == 0)
                    value += item + ' ';
            }
            if (value.isEmpty())
                value = items.at(random.bounded(int(items.size())));
        } else {
            value = items.at(random.bounded(int(items.size())));
        }
        values.insert(keys[c], "\"" + value.trimmed() + "\",");
    }
    return filterWith(values);
}

// One criterion set, the others empty.
inline QByteArray filterOf(const char *key, const QByteArray &value)
{
    return filterWith({{key, "\"" + value + "\","}});
}
