// The order journal: one JSON line per order sent (the intent) and per answer (the outcome), appended
// beside the tools and never rewritten, so that a crash between two steps still leaves what was sent.
// docs/order-journal.md describes the lines.
#pragma once

#include "platform/Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

inline const QString kOrderJournalFileName = QStringLiteral("OrderJournal.jsonl");
constexpr qint64 kOrderJournalMaxBytes = qint64(256) << 20; // decades of nightly orders
// A loan is listed for at most this long, so an order older than this cannot meet its loan again.
constexpr int kOrderMemoryDays = 14;

namespace JournalStatus {
inline const QString answered = QStringLiteral("answered"); // the service answered the order
inline const QString failed = QStringLiteral("failed");     // surely not executed
inline const QString unknown = QStringLiteral("unknown");   // sent, no readable answer
inline const QString settled = QStringLiteral("settled");   // a later run looked at the account's notes
inline const QString left =
    QStringLiteral("left"); // another account's or service's order: not ours to settle
// The service took the order (it names it by `orderId`) and settles its lines later; not settled yet.
inline const QString pending = QStringLiteral("pending");
} // namespace JournalStatus

struct JournalOrder
{
    qint64 loanId = 0;
    Decimal requestedAmount;
    QString grade, subGrade, purpose; // empty when the listing did not say
    std::optional<double> intRate;
    std::optional<int> term;
};

struct JournalConfirmation
{
    qint64 loanId = 0;
    Decimal requestedAmount;
    Decimal investedAmount; // more than 0: the note was bought
    QStringList executionStatus;
    bool heldBefore = false; // settled: the account held more of the loan than this order asked for
};

struct JournalEntry
{
    QString key;
    QDateTime time;
    QString account;
    QString service; // the service root the order went to; empty in lines written before it was kept
    std::optional<qint64> portfolioId;
    QList<JournalOrder> orders; // from the intent
    QString status;             // "" (no outcome yet) or one of JournalStatus
    std::optional<qint64> orderInstructId;
    QString orderId; // the service's name for the order where it is text; kept from any outcome that gave it
    QList<JournalConfirmation> confirmations;
    QString error;
    QDateTime outcomeTime;

    // False while the order may or may not stand on the account: no outcome, "unknown" or "pending".
    bool settled() const;
};

// Held by value in long lists: moved as bytes when a list grows.
Q_DECLARE_TYPEINFO(JournalOrder, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(JournalConfirmation, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(JournalEntry, Q_RELOCATABLE_TYPE);

// The orders in the order of their intents; an outcome applies to the intent of its key and the last
// one wins. A line that does not parse, lacks a field it needs or is not ended by LF (torn by a power
// cut) is skipped; so is an outcome without its intent.
QList<JournalEntry> readOrderJournal(const QByteArray &bytes);
// A missing file reads as empty; one that cannot be read or is larger than kOrderJournalMaxBytes throws
// an AppError.
QList<JournalEntry> readOrderJournalFile(const QString &path);
// The orders whose intents lie in the file's last `bytes` bytes (the newest), read in a moment however
// long the journal has grown. Intents come before their outcomes, so each of them is whole. Throws an
// AppError when the file cannot be read.
QList<JournalEntry> readOrderJournalTail(const QString &path, qint64 bytes);

// The orders whose intents were written at or after `since` (and those whose time cannot be read), in
// a moment however long the journal has grown: the file is read from its end back to the first intent
// a day older than that. A missing file reads as empty; one that cannot be read throws an AppError.
QList<JournalEntry> readRecentOrderJournal(const QString &path, const QDateTime &since);

// The records of the journal's steps, one line each. Every line also carries its key (the order's, see
// newOrderKey) and the time it was written.
enum class SettledFrom {
    Notes,  // the account's notes
    Order,  // the order, read by the name the service gave it
    Orders, // the account's recent orders, searched for the order's loans
};

// Before the order is sent.
struct JournalIntent
{
    QString key;
    QDateTime time;
    QString account;
    QString service; // the service root; none is written when empty
    std::optional<qint64> portfolioId;
    QList<JournalOrder> orders;
};

// The service took the order (`orderId`, its name for it) and settles its lines later.
struct JournalPending
{
    QString key;
    QDateTime time;
    QString orderId;
    QList<JournalConfirmation> confirmations;
};

// The service answered the order.
struct JournalAnswer
{
    QString key;
    QDateTime time;
    std::optional<qint64> orderInstructId;
    QString orderId; // where the service names its orders by text
    QList<JournalConfirmation> confirmations;
};

// The order failed: "unknown" when it may have executed all the same, "failed" when it surely did not.
struct JournalFailure
{
    QString key;
    QDateTime time;
    QString error; // one line is written
    bool mayHaveExecuted = false;
};

// A later run learned the outcome of an order that had none, or only "unknown" or "pending".
struct JournalSettling
{
    QString key;
    QDateTime time;
    QList<JournalConfirmation> confirmations; // heldBefore is written with each
    SettledFrom from = SettledFrom::Notes;
    QString orderId; // the service's name for the order, where it gave one
};

// Another account's or service's open order: left to it.
struct JournalLeaving
{
    QString key;
    QDateTime time;
};

// One compact JSON object each, LF-terminated. Time is written as local time with its offset.
QByteArray journalLine(const JournalIntent &intent);
QByteArray journalLine(const JournalPending &pending);
QByteArray journalLine(const JournalAnswer &answer);
QByteArray journalLine(const JournalFailure &failure);
QByteArray journalLine(const JournalSettling &settling);
QByteArray journalLine(const JournalLeaving &leaving);

// The buyer's steps, each appended to the journal at `path` as one line (see appendJournalLine); each
// throws an AppError naming the file when its line cannot be written.
class OrderJournalWriter
{
public:
    explicit OrderJournalWriter(const QString &path) : path_(path) {}
    const QString &path() const { return path_; }

    void intent(const JournalIntent &record) const;
    void pending(const JournalPending &record) const;
    void answered(const JournalAnswer &record) const;
    void failed(const JournalFailure &record) const;
    void settled(const JournalSettling &record) const;
    void left(const JournalLeaving &record) const;

private:
    QString path_;
};

// The same lines by position, for tests that make journals of any content: the intent, and an outcome of
// any status with the fields that status writes. settledFrom: "notes" when empty.
QByteArray journalIntentLine(const QString &key, const QDateTime &time, const QString &account,
                             std::optional<qint64> portfolioId, const QList<JournalOrder> &orders,
                             const QString &service = {});
QByteArray journalOutcomeLine(const QString &key, const QDateTime &time, const QString &status,
                              std::optional<qint64> orderInstructId,
                              const QList<JournalConfirmation> &confirmations, const QString &error = {},
                              const QString &orderId = {}, const QString &settledFrom = {});
// An order name a service may give: letters, digits and dashes, 1 to 64 of them.
bool isJournalOrderId(const QString &text);

// A new order key: the UTC time to the millisecond and the process id, unique per order.
QString newOrderKey(const QDateTime &utcNow, qint64 pid);

// Appends one line in a single write with O_APPEND and waits until it is on the disk (fsync; the folder
// too when the file was new). Throws an AppError naming the file when any of it fails.
void appendJournalLine(const QString &path, const QByteArray &line);
