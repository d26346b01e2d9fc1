// Judging the account checks' results.
#include "AccountChecks.h"

#include "platform/IntegerRule.h"

bool summaryPasses(const QByteArray &summaryText)
{
    return summaryText.contains("availableCash");
}

bool portfolioPasses(const QByteArray &portfolioNumber, const QByteArray &portfoliosText)
{
    return !portfolioNumber.isEmpty() && portfoliosText.contains(portfolioNumber);
}

AmountVerdict judgeAmount(const QByteArray &text)
{
    const std::optional<qint32> value = parseInteger(text);
    if (!value)
        return AmountVerdict::NotInteger;
    return *value % kAmountUnit == 0 ? AmountVerdict::MultipleOf25 : AmountVerdict::NotMultiple;
}

PortfoliosOutcome judgePortfolios(const QByteArray &portfolioNumber, const QByteArray &portfoliosText,
                                  const QByteArray &amountPerNote, const QByteArray &maximumAmount)
{
    PortfoliosOutcome outcome;
    outcome.portfolioOk = portfolioPasses(portfolioNumber, portfoliosText);
    const AmountVerdict perNote = judgeAmount(amountPerNote);
    outcome.amountPerNoteOk = perNote == AmountVerdict::MultipleOf25;
    const AmountVerdict maximum = judgeAmount(maximumAmount);
    outcome.maximumOk = maximum == AmountVerdict::MultipleOf25;
    // A maximum that is no integer at all leaves the account indicator alone.
    outcome.hideAccountIndicator =
        perNote != AmountVerdict::MultipleOf25 || maximum == AmountVerdict::NotMultiple;
    return outcome;
}
