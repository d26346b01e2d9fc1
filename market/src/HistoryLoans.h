// Real loans of a marketplace's loan history, listed in issue order in place of generated ones.
#pragma once

#include "Loan.h"
#include "backtest/HistoryLoan.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace market {

// A history loan as the store keeps a listed loan, in Lending Club's words as the generated loans are
// (so that Prosper's face lists it as it lists those); empty when the history lacks a value the listing
// always carries (grade, term, state, income, home ownership, purpose, delinquencies, inquiries).
std::optional<Loan> listedLoanOf(const HistoryFile &file, const HistoryLoan &loan);

class HistoryLoans
{
public:
    // Reads a history file of any kind the backtest reads, gzip too. Empty with `error` set when it
    // cannot be read or holds no loan that can be listed.
    static std::optional<HistoryLoans> load(const QString &path, QString *error);
    explicit HistoryLoans(HistoryFile file);

    qint64 size() const { return qint64(order_.size()); }
    qint64 passedOver() const { return qint64(file_.loans.size()) - size(); }

    // `count` loans from the `first` in issue order on, starting again at the oldest after the newest;
    // ids from `firstId` on, all listed at `listD`.
    QList<Loan> take(qint64 first, int count, qint64 firstId, const QDateTime &listD) const;

private:
    HistoryFile file_;
    std::vector<quint32> order_; // the listable loans' indexes, by issue month, then id
};

} // namespace market
