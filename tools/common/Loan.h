// A loan of the service's listing, as far as the buyers look at it.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

struct Loan
{
    qint64 id = 0;
    double loanAmount = 0;
    double intRate = 0;
    int term = 0;
    QByteArray grade;                   // "A".."G"
    QByteArray subGrade;                // "C1"; shown, not judged
    std::optional<int> empLengthMonths; // none: no employment
    QByteArray homeOwnership;
    double annualInc = 0;
    QByteArray purpose; // the service's words, "major_purchase" among them
    QByteArray addrState;
    int delinq2Yrs = 0;
    int inqLast6Mths = 0;
};
