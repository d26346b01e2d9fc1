// The JSON form of a loan and the service's time format.
#include "Loan.h"

#include "ReleaseSchedule.h"

namespace market {

namespace {

// The service has said "unknown" in two ways: the string "NULL" in its listings up to 2015, JSON null
// since. Loans of an even id are listed the older way, so that buyers meet both.
QJsonValue unknownValue(const Loan &loan)
{
    return loan.id % 2 == 0 ? QJsonValue(QStringLiteral("NULL")) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString serviceTime(const QDateTime &when)
{
    return when.toTimeZone(pacificZone()).toString(Qt::ISODateWithMs);
}

QJsonObject loanToJson(const Loan &loan)
{
    QJsonObject o;
    o["id"] = loan.id;
    o["memberId"] = loan.memberId;
    o["loanAmount"] = double(loan.loanAmount);
    o["fundedAmount"] = double(loan.fundedAmount);
    o["term"] = loan.term;
    o["intRate"] = loan.intRate;
    o["grade"] = loan.grade;
    o["subGrade"] = loan.subGrade;
    o["empLength"] = loan.empLength ? QJsonValue(*loan.empLength) : unknownValue(loan);
    o["homeOwnership"] = loan.homeOwnership;
    o["annualInc"] = loan.annualInc;
    o["purpose"] = loan.purpose;
    o["addrState"] = loan.addrState;
    o["delinq2Yrs"] = loan.delinq2Yrs;
    o["inqLast6Mths"] = loan.inqLast6Mths;
    o["listD"] = serviceTime(loan.listD);
    o["expD"] = serviceTime(loan.expD);
    o["isIncV"] = loan.isIncV;
    o["dti"] = loan.dti;
    o["installment"] = loan.installment;
    o["reviewStatus"] = loan.reviewStatus;
    // Never known in the service's listings either.
    o["desc"] = unknownValue(loan);
    o["investorCount"] = unknownValue(loan);
    return o;
}

} // namespace market
