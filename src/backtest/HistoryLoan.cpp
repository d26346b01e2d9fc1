// The word lists of a history file and the names of its kinds.
#include "HistoryLoan.h"

// A linear search. Slot 0 holds the constructor's empty word, so a non-empty word is never found
// there, and at most 254 words fit beside it.
int WordList::indexOf(const QByteArray &word)
{
    if (word.isEmpty())
        return 0;
    const qsizetype found = words_.indexOf(word);
    if (found >= 0)
        return int(found);
    if (words_.size() >= kMaxWords)
        return -1;
    words_ << word;
    return int(words_.size() - 1);
}

QString historyKindTitle(HistoryKind kind)
{
    switch (kind) {
    case HistoryKind::LendingClubDownload:
        return QStringLiteral("Lending Club download (LoanStats)");
    case HistoryKind::LendingClubPlain:
        return QStringLiteral("Lending Club whole history (loan.csv)");
    case HistoryKind::LendingClubFraction:
        return QStringLiteral("Lending Club, rate as a fraction");
    case HistoryKind::Prosper:
        return QStringLiteral("Prosper loan data (81 columns)");
    }
    // Reached only for a value outside the enum's four names, giving an empty title.
    return {};
}
