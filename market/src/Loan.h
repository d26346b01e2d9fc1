// A listed loan as the marketplace stores it and lists it.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace market {

// Notes are sold in these steps; loan amounts and fundings are always multiples of it.
constexpr int kNoteStep = 25;

struct Loan
{
    qint64 id = 0;
    qint64 memberId = 0;
    int loanAmount = 0;   // whole dollars
    int fundedAmount = 0; // whole dollars, a multiple of kNoteStep
    int term = 36;
    double intRate = 0.0;
    QString grade;
    QString subGrade;
    std::optional<int> empLength; // months; empty when the borrower has no employment
    QString homeOwnership;
    double annualInc = 0.0;
    QString purpose;
    QString addrState;
    int delinq2Yrs = 0;
    int inqLast6Mths = 0;
    QDateTime listD;
    QDateTime expD;
    QString isIncV;
    double dti = 0.0;
    double installment = 0.0;
    QString reviewStatus;
};

// The service's JSON form of a loan in the listing. Unknown values (no employment, and the fields the
// marketplace does not keep) are written as the service has written them: null, or "NULL" for loans of
// an even id.
QJsonObject loanToJson(const Loan &loan);

// The service writes times in US Pacific time with milliseconds and the offset.
QString serviceTime(const QDateTime &when);

} // namespace market
