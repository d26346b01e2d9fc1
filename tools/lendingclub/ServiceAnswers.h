// Reading Lending Club's JSON answers into what the tools need; a malformed answer throws an AppError.
#pragma once

#include "common/ServiceResults.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <optional>

// The summary's fields, one "name: value" line each, in the service's own names.
QList<QByteArray> summaryLines(const QJsonObject &summary);
Decimal availableCash(const QJsonObject &summary);

// One line per portfolio: its number, a blank, its name, or kUnknownPortfolioName where the service
// gives none (null, "NULL" or no field).
inline const QByteArray kUnknownPortfolioName = QByteArrayLiteral("(name unknown)");
QList<QByteArray> portfolioLines(const QJsonObject &answer);

// The numbers of the account's portfolios; their names may be anything.
QSet<qint64> portfolioIds(const QJsonObject &answer);

// What the account holds of each loan: the sum of its notes' noteAmount. An answer without its list
// of notes throws: it cannot tell which loans the account owns.
QHash<qint64, Decimal> noteAmountsByLoan(const QJsonObject &notes);

// The loans of a listing. One loan that cannot be read (a field of the wrong type, a number outside its
// field's range, no id) is left out and named in skipped; an answer without a list of loans throws.
Listing listedLoans(const QJsonObject &listing);

QList<OrderConfirmation> orderConfirmations(const QJsonObject &answer);
// None when the service gave null (its answer when no line was executed) or no number at all.
std::optional<qint64> orderInstructId(const QJsonObject &answer);

// "errors" of a refused request as "field code message; ...", empty when there are none.
QByteArray serviceErrors(const QByteArray &body);
