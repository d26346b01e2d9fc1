// How the account checks judge the companion tools' results and the two amount settings.
#pragma once

#include <QByteArray>

constexpr int kAmountUnit = 25; // amounts are invested in multiples of 25

// The summary works when the service's own field name appears, exact case.
bool summaryPasses(const QByteArray &summaryText);

// The portfolio number occurs as a plain substring; an empty field never occurs.
bool portfolioPasses(const QByteArray &portfolioNumber, const QByteArray &portfoliosText);

enum class AmountVerdict { MultipleOf25, NotMultiple, NotInteger };
AmountVerdict judgeAmount(const QByteArray &text);

struct PortfoliosOutcome
{
    bool portfolioOk = false;          // indicator 3
    bool amountPerNoteOk = false;      // indicator 4
    bool maximumOk = false;            // indicator 6
    bool hideAccountIndicator = false; // indicator 2 is hidden, nothing else of it changes
};

PortfoliosOutcome judgePortfolios(const QByteArray &portfolioNumber, const QByteArray &portfoliosText,
                                  const QByteArray &amountPerNote, const QByteArray &maximumAmount);
