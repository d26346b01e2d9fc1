// How the account checks judge the companion tools' results and the two amount settings.
#pragma once

#include "MoneyAmount.h"

#include "platform/ServiceKind.h"

#include <QByteArray>
#include <QStringList>

constexpr int kAmountUnit = kNoteStep; // amounts are invested in multiples of 25

// The summary works when the service's own field name appears, exact case.
bool summaryPasses(const QByteArray &summaryText);

// The summary check's verdict: a result this run did not write is not judged at all.
bool judgeSummary(const QByteArray &summaryText, bool resultIsNew);

// The summary check's verdict per indicator. With Prosper the API key is not used, so its indicator
// never says OK, and the account indicator tells that the sign-in worked.
struct SummaryOutcome
{
    bool keyOk = false;     // indicator 1
    bool accountOk = false; // indicator 2
};
SummaryOutcome judgeSummary(ServiceKind service, const QByteArray &summaryText, bool resultIsNew);

// The test buy worked when this run wrote its result and the tool said no error: it then read Filter.txt
// and, as far as the account allowed, asked the service with it. A failure puts "Error: " first.
bool testBuyPasses(const QByteArray &resultText, bool resultIsNew);

// The portfolio number is read as the buyer reads it (readPortfolioNumber) and is the number column of
// one of the list's lines ("<number> <name>"): neither a part of a longer number nor digits in a name
// pass. An empty field never passes.
bool portfolioPasses(const QByteArray &portfolioNumber, const QByteArray &portfoliosText);

// An amount is judged by the buyers' own rule (readMoneySetting). "Not an integer" is a text that holds
// no whole number of dollars at all; a number the buyers refuse (0, negative, no multiple of 25) is
// NotMultiple.
enum class AmountVerdict { MultipleOf25, NotMultiple, NotInteger };
AmountVerdict judgeAmount(const QByteArray &text);

// The line that says why the buyers would refuse a money setting's text, naming the setting; empty when
// they take it.
QString amountRefusal(const QString &setting, const QByteArray &text);

struct PortfoliosOutcome
{
    bool portfolioOk = false;          // indicator 3
    bool amountPerNoteOk = false;      // indicator 4
    bool maximumOk = false;            // indicator 6
    bool hideAccountIndicator = false; // indicator 2 is hidden, nothing else of it changes
    QStringList refusals;              // shown below the result, per refused amount
};

// The portfolio is judged only on a result this run wrote; the amounts always, from the fields.
PortfoliosOutcome judgePortfolios(const QByteArray &portfolioNumber, const QByteArray &portfoliosText,
                                  bool resultIsNew, const QByteArray &amountPerNote,
                                  const QByteArray &maximumAmount);

// With Prosper there are no portfolios: the portfolio indicator never says OK; the amounts as above.
PortfoliosOutcome judgePortfolios(ServiceKind service, const QByteArray &portfolioNumber,
                                  const QByteArray &portfoliosText, bool resultIsNew,
                                  const QByteArray &amountPerNote, const QByteArray &maximumAmount);
