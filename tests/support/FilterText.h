// A Filter.txt as the program writes it: the eleven criteria in the program's order, each a key line and
// a value line, every line ending in CR LF.
#pragma once

#include <QByteArray>
#include <QHash>

// Every criterion empty (a blank value line) but those given, by key ("EmpLength" -> "\"2\",").
inline QByteArray filterWith(const QHash<QByteArray, QByteArray> &valueLines)
{
    QByteArray text = "{\r\n";
    for (const char *key : {"addrState", "AnnualInc", "EmpLength", "Delinq2yrs", "Grade", "HomeOwnership",
                            "InqLast6Mths", "IntRate", "LoanAmount", "Purpose", "Term"})
        text += "\"" + QByteArray(key) + "\":\r\n" + valueLines.value(key, " ") + "\r\n";
    return text + "}\r\n";
}

// Every criterion empty: every listed loan passes.
inline QByteArray openFilter()
{
    return filterWith({});
}
