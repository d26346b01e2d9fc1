// What every service's answers become for the buyers: a listing's loans, an order's outcome per loan, and
// the numbers as the result files show them.
#pragma once

#include "loanfilter/Loan.h"
#include "platform/Decimal.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>

// The body as a JSON object, or "The service's answer could not be read: ...".
QJsonObject answerObject(const QByteArray &body);

// The loans of a listing, and the ones that could not be read.
struct Listing
{
    QList<Loan> loans;
    QList<QByteArray> skipped;      // "loan 123: ..." or "entry 4: ...", one per loan that could not be read
    QList<QByteArray> notOrderable; // "listing 123: it is full ...", read but not open to this account's bids
    qsizetype entries = 0;          // loans listed, the skipped ones included
};

// What became of one loan of an order.
struct OrderConfirmation
{
    qint64 loanId = 0;
    Decimal requestedAmount;
    Decimal investedAmount;
    QList<QByteArray> executionStatus;
};

// Amounts and rates as the result files show them: no needless decimals.
QByteArray numberText(double value);

// The services' ways of saying they do not know a value: "NULL" (Lending Club's listings until 2015),
// null, or no field at all.
bool isUnknownValue(const QJsonValue &value);

// Throws "The service's answer could not be read: <what>".
[[noreturn]] void malformedAnswer(const QString &what);

// How a service's texts become bytes: Lending Club's answers are read as Latin-1, Prosper's as UTF-8.
enum class AnswerText { Latin1, Utf8 };
// A JSON value as the errors show it: a number as above, a text as written, anything else as compact JSON.
QByteArray jsonValueText(const QJsonValue &value, AnswerText encoding);
// The same, cut after 40 characters.
QString shownJsonValue(const QJsonValue &value, AnswerText encoding);
