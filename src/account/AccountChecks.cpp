// Judging the account checks' results.
#include "AccountChecks.h"

#include "MoneyAmount.h"

#include "platform/Text.h"
#include "platform/TextFile.h"

#include <algorithm>

namespace {

const QString kAmountPerNote = QStringLiteral("Amount per note");
const QString kMaximumAmount = QStringLiteral("Maximum amount per session");

} // namespace

bool summaryPasses(const QByteArray &summaryText)
{
    // Plain byte search: the name may sit anywhere in the text, even inside a longer word, and a
    // differently cased "AvailableCash" does not count.
    return summaryText.contains("availableCash");
}

bool judgeSummary(const QByteArray &summaryText, bool resultIsNew)
{
    // An old result fails without being read, whatever it holds.
    return resultIsNew && summaryPasses(summaryText);
}

SummaryOutcome judgeSummary(ServiceKind service, const QByteArray &summaryText, bool resultIsNew)
{
    const bool ok = judgeSummary(summaryText, resultIsNew);
    // The account indicator takes the plain verdict for every service, while the key indicator
    // also needs LendingClub, so with Prosper a passing summary gives {false, true}.
    return {service == ServiceKind::LendingClub && ok, ok};
}

bool testBuyPasses(const QByteArray &resultText, bool resultIsNew)
{
    if (!resultIsNew)
        return false;
    // One line starting with "Error:" fails the run; a text with no lines passes, and so does an
    // "Error:" that is not at the start of a line.
    const QList<QByteArray> lines = splitAnyLineEnds(resultText);
    return std::none_of(lines.begin(), lines.end(),
                        [](const QByteArray &line) { return line.startsWith("Error:"); });
}

bool portfolioPasses(const QByteArray &portfolioNumber, const QByteArray &portfoliosText)
{
    // A field the buyer cannot read as a portfolio number fails before the list is looked at.
    const std::optional<qint64> wanted = readPortfolioNumber(portfolioNumber);
    if (!wanted)
        return false;
    for (const QByteArray &line : splitAnyLineEnds(portfoliosText)) {
        const qsizetype blank = line.indexOf(' ');
        // The number column is everything before the first space, and a line without a space is
        // taken whole. With 123 wanted, "12345 Growth" gives 12345 and does not match, while "123
        // Growth" does.
        const QByteArray number = blank < 0 ? line : line.left(blank);
        // The list's column is written by the tool as plain digits; nothing else in a line counts.
        if (!number.isEmpty() && readPortfolioNumber(number) == wanted &&
            number.trimmed().size() == number.size())
            return true;
    }
    return false;
}

AmountVerdict judgeAmount(const QByteArray &text)
{
    const MoneySetting amount = readMoneySetting(text);
    switch (amount.fault) {
    case MoneySetting::Fault::None:
        return AmountVerdict::MultipleOf25;
    case MoneySetting::Fault::NotPositiveMultiple:
        return AmountVerdict::NotMultiple;
    case MoneySetting::Fault::Empty:
    case MoneySetting::Fault::NotDecimal:
    case MoneySetting::Fault::TooLarge:
        break;
    }
    // Empty, NotDecimal and TooLarge texts, and any fault not listed above, all end here as
    // NotInteger.
    return AmountVerdict::NotInteger;
}

QString amountRefusal(const QString &setting, const QByteArray &text)
{
    const MoneySetting amount = readMoneySetting(text);
    // The verdict comes from readMoneySetting again, not from judgeAmount, so any text it does not
    // accept gets a line, NotInteger ones included: the setting's name, a space and its reason.
    return amount.accepted() ? QString() : setting + QLatin1Char(' ') + amount.reason;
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
    // Per-note is checked before the maximum, so refusals are listed in that order, at most one
    // line each.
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
    // Only LendingClub can keep portfolioOk; the amount flags and refusals stay as the first
    // overload judged them.
    outcome.portfolioOk = outcome.portfolioOk && service == ServiceKind::LendingClub;
    return outcome;
}
