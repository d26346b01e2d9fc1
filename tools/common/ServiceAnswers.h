// Reading the service's JSON answers into what the tools need; a malformed answer throws an AppError.
#pragma once

#include "Loan.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>

// The body as a JSON object, or "The service's answer could not be read: ...".
QJsonObject answerObject(const QByteArray &body);

// The summary's fields, one "name: value" line each, in the service's own names.
QList<QByteArray> summaryLines(const QJsonObject &summary);
double availableCash(const QJsonObject &summary);

// One line per portfolio: its number, a blank, its name.
QList<QByteArray> portfolioLines(const QJsonObject &answer);

QSet<qint64> ownedLoanIds(const QJsonObject &notes);
QList<Loan> listedLoans(const QJsonObject &listing);

struct OrderConfirmation
{
    qint64 loanId = 0;
    double requestedAmount = 0;
    double investedAmount = 0;
    QList<QByteArray> executionStatus;
};
QList<OrderConfirmation> orderConfirmations(const QJsonObject &answer);
qint64 orderInstructId(const QJsonObject &answer); // 0 when the service gave none

// "errors" of a refused request as "field code message; ...", empty when there are none.
QByteArray serviceErrors(const QByteArray &body);

// Amounts and rates as the result files show them: no needless decimals.
QByteArray numberText(double value);
