// One account's orders known to every folder that buys for it.
#include "BuyerJournal.h"

#include "platform/AppError.h"

#include <QHash>
#include <algorithm>

namespace {

// Ranks how far an entry has gone: 2 when settled, 1 when it has any other status, 0 when it has
// none.
int knowledge(const JournalEntry &entry)
{
    if (entry.settled())
        return 2;
    return entry.status.isEmpty() ? 0 : 1;
}

// Whether `other` says more of the same order than `kept`.
bool knowsMore(const JournalEntry &other, const JournalEntry &kept)
{
    // A higher rank always wins. On equal ranks, only entries past rank 0 with both outcome times
    // valid are compared by time. For example, two settled entries at 10:05 and 10:00 give the
    // 10:05 one. Any other tie keeps `kept`.
    const int a = knowledge(other);
    const int b = knowledge(kept);
    if (a != b)
        return a > b;
    return a > 0 && other.outcomeTime.isValid() && kept.outcomeTime.isValid() &&
           other.outcomeTime > kept.outcomeTime;
}

} // namespace

QList<JournalEntry> mergeRecentOrders(const QList<JournalEntry> &folder, const QList<JournalEntry> &account)
{
    // Starting from the folder's list means the folder's copy stays whenever the account's copy
    // does not know more.
    QList<JournalEntry> merged = folder;
    // Maps each key to its index in `merged`; if the folder repeats a key, the later index is
    // kept.
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < merged.size(); ++i)
        at.insert(merged.at(i).key, i);
    bool added = false;
    for (const JournalEntry &entry : account) {
        const auto found = at.constFind(entry.key);
        if (found == at.constEnd()) {
            // Indexing the appended entry means a repeat of the key later in `account` is compared
            // with it, not appended again.
            at.insert(entry.key, merged.size());
            merged << entry;
            added = true;
        } else if (knowsMore(entry, merged.at(*found))) {
            merged[*found] = entry;
        }
    }
    // When nothing was appended, the folder's own order is returned untouched; the stable sort
    // keeps entries with equal times in their input order.
    if (added) {
        // An intent whose time cannot be read stays first: it may be the oldest.
        std::stable_sort(merged.begin(), merged.end(), [](const JournalEntry &a, const JournalEntry &b) {
            // Two unreadable times compare equal, so they keep their relative order.
            if (!a.time.isValid() || !b.time.isValid())
                return !a.time.isValid() && b.time.isValid();
            return a.time < b.time;
        });
    }
    return merged;
}

QList<JournalEntry> BuyerJournal::readRecent(const QDateTime &since)
{
    const QList<JournalEntry> ours = readRecentOrderJournal(folder_.path(), since);
    const QList<JournalEntry> account = readRecentOrderJournal(account_.path(), since);
    // Both sets are rebuilt from this read alone, so later outcomes go only to the journals
    // holding an intent since `since`.
    folderKeys_.clear();
    accountKeys_.clear();
    for (const JournalEntry &entry : ours)
        folderKeys_.insert(entry.key);
    for (const JournalEntry &entry : account)
        accountKeys_.insert(entry.key);
    return mergeRecentOrders(ours, account);
}

void BuyerJournal::intent(const JournalIntent &record)
{
    // If the folder's write throws, nothing reaches the account and neither key set changes.
    folder_.intent(record);
    folderKeys_.insert(record.key);
    try {
        account_.intent(record);
        accountKeys_.insert(record.key);
    } catch (const AppError &) {
        try {
            // The key stays in `folderKeys_`, so later outcomes for it still go to the folder.
            folder_.failed({record.key, record.time,
                            QStringLiteral("not sent: the account's journal "
                                           "could not be written"),
                            false});
        } catch (const AppError &) {
            // The order stays open in the folder's journal: its loans are left out until it is settled.
        }
        throw;
    }
}

template <typename Record>
void BuyerJournal::outcome(const Record &record,
                           void (OrderJournalWriter::*write)(const Record &) const) const
{
    // Both journals are tried even after one fails, and only the last error is kept, so the
    // account's error wins when both fail. A key in neither set writes nothing and throws nothing.
    std::optional<AppError> failure;
    if (folderKeys_.contains(record.key)) {
        try {
            (folder_.*write)(record);
        } catch (const AppError &error) {
            failure = error;
        }
    }
    if (accountKeys_.contains(record.key)) {
        try {
            (account_.*write)(record);
        } catch (const AppError &error) {
            failure = error;
        }
    }
    if (failure)
        throw *failure;
}

void BuyerJournal::pending(const JournalPending &record) const
{
    outcome(record, &OrderJournalWriter::pending);
}

void BuyerJournal::answered(const JournalAnswer &record) const
{
    outcome(record, &OrderJournalWriter::answered);
}

void BuyerJournal::failed(const JournalFailure &record) const
{
    outcome(record, &OrderJournalWriter::failed);
}

void BuyerJournal::settled(const JournalSettling &record) const
{
    outcome(record, &OrderJournalWriter::settled);
}

void BuyerJournal::left(const JournalLeaving &record) const
{
    outcome(record, &OrderJournalWriter::left);
}
