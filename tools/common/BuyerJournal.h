// The real buyer's journals: its program folder's order journal, and its account's journal in the user's
// state folder (account/AccountJournal.h), which every folder buying for the account reads and writes.
#pragma once

#include "account/OrderJournal.h"

#include <QList>
#include <QSet>
#include <QString>

// The recent orders of both journals, in the order of their intents (oldest first). An order both hold
// is taken from the one that knows more of it: a settled outcome over an open one, the later outcome
// over the earlier.
QList<JournalEntry> mergeRecentOrders(const QList<JournalEntry> &folder, const QList<JournalEntry> &account);

class BuyerJournal
{
public:
    BuyerJournal(const QString &folderPath, const QString &accountPath)
        : folder_(folderPath), account_(accountPath)
    {
    }
    const QString &folderPath() const { return folder_.path(); }
    const QString &accountPath() const { return account_.path(); }

    // The orders of both since `since`; remembers which journal holds which. Throws an
    // AppError naming the file that cannot be read.
    QList<JournalEntry> readRecent(const QDateTime &since);

    // An order of this run, written to both before it is sent: when either cannot take it, the order is
    // not sent, and the one that took it is told so by a "failed" line. Throws an AppError.
    void intent(const JournalIntent &record);
    // The outcomes of an order go to each journal that holds its intent. Each throws an AppError when a line
    // could not be written (after trying both).
    void pending(const JournalPending &record) const;
    void answered(const JournalAnswer &record) const;
    void failed(const JournalFailure &record) const;
    void settled(const JournalSettling &record) const;
    void left(const JournalLeaving &record) const;

private:
    template <typename Record>
    void outcome(const Record &record, void (OrderJournalWriter::*write)(const Record &) const) const;

    OrderJournalWriter folder_;
    OrderJournalWriter account_;
    QSet<QString> folderKeys_;
    QSet<QString> accountKeys_;
};
