// Judging the account checks' results.
#include "AccountChecks.h"

#include "MoneyAmount.h"

#include "platform/Text.h"
#include "platform/TextFile.h"

#include <algorithm>

namespace {

const QString kAmountPerNote = QStringLiteral("Amount per note");
const QString kMaximumAmount = QStringLiteral("Maximum amount per session");

bool plainDecimal(const QByteArray &text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool summaryPasses(const QByteArray &summaryText)
{
    return summaryText.contains("availableCash");
}

bool judgeSummary(const QByteArray &summaryText, bool resultIsNew)
{
    return resultIsNew && summaryPasses(summaryText);
}

SummaryOutcome judgeSummary(ServiceKind service, const QByteArray &summaryText, bool resultIsNew)
{
    const bool ok = judgeSummary(summaryText, resultIsNew);
    return {service == ServiceKind::LendingClub && ok, ok};
}

bool portfolioPasses(const QByteArray &portfolioNumber, const QByteArray &portfoliosText)
{
    if (!plainDecimal(portfolioNumber))
        return false;
    for (const QByteArray &line : splitAnyLineEnds(portfoliosText)) {
        const qsizetype blank = line.indexOf(' ');
        if ((blank < 0 ? line : line.left(blank)) == portfolioNumber)
            return true;
    }
    return false;
}

AmountVerdict judgeAmount(const QByteArray &text)
{
    const MoneyAmount amount = readMoneyAmount(text);
    if (amount.reading != MoneyReading::Read)
        return AmountVerdict::NotInteger;
    return amount.value % kAmountUnit == 0 ? AmountVerdict::MultipleOf25 : AmountVerdict::NotMultiple;
}

QString amountRefusal(const QString &setting, const QByteArray &text)
{
    const QString digitsOnly = QStringLiteral("write the dollars with the digits 0 to 9 only");
    switch (readMoneyAmount(text).reading) {
    case MoneyReading::Read:
        return {};
    case MoneyReading::Empty:
        return QStringLiteral("%1 is empty; %2").arg(setting, digitsOnly);
    case MoneyReading::NotDecimal:
        return QStringLiteral("%1 \"%2\" is not a plain decimal number; %3")
            .arg(setting, toUi(text), digitsOnly);
    case MoneyReading::OutOfRange:
        return QStringLiteral("%1 \"%2\" is out of range; the check reads whole dollars from -2147483648 to "
                              "2147483647")
            .arg(setting, toUi(text));
    }
    return {};
}

PortfoliosOutcome judgePortfolios(const QByteArray &portfolioNumber, const QByteArray &portfoliosText,
                                  bool resultIsNew, const QByteArray &amountPerNote,
                                  const QByteArray &maximumAmount)
{
    PortfoliosOutcome outcome;
    outcome.portfolioOk = resultIsNew && portfolioPasses(portfolioNumber, portfoliosText);
    const AmountVerdict perNote = judgeAmount(amountPerNote);
    outcome.amountPerNoteOk = perNote == AmountVerdict::MultipleOf25;
    const AmountVerdict maximum = judgeAmount(maximumAmount);
    outcome.maximumOk = maximum == AmountVerdict::MultipleOf25;
    // A maximum that is no integer at all leaves the account indicator alone.
    outcome.hideAccountIndicator =
        perNote != AmountVerdict::MultipleOf25 || maximum == AmountVerdict::NotMultiple;
    for (const auto &[setting, text] :
         {std::pair{kAmountPerNote, amountPerNote}, std::pair{kMaximumAmount, maximumAmount}}) {
        const QString refusal = amountRefusal(setting, text);
        if (!refusal.isEmpty())
            outcome.refusals << refusal;
    }
    return outcome;
}

PortfoliosOutcome judgePortfolios(ServiceKind service, const QByteArray &portfolioNumber,
                                  const QByteArray &portfoliosText, bool resultIsNew,
                                  const QByteArray &amountPerNote, const QByteArray &maximumAmount)
{
    PortfoliosOutcome outcome =
        judgePortfolios(portfolioNumber, portfoliosText, resultIsNew, amountPerNote, maximumAmount);
    outcome.portfolioOk = outcome.portfolioOk && service == ServiceKind::LendingClub;
    return outcome;
}
