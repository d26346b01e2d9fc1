// What the buyer makes of the orders of earlier runs before it orders anything, whichever service tells it:
// which loans it must leave out, and what each open order is found to be. Judging them by the account's
// notes is here too: a service without a record of its orders has nothing else.
#pragma once

#include "account/OrderJournal.h"
#include "platform/Decimal.h"
#include "platform/Seams.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

struct EarlierOrder
{
    enum class Finding {
        Settled, // the outcome is known: write `confirmations` as its settled outcome
        Open,    // not decided yet: its loans stay out, and it is looked at again by the next run
        Left,    // another account's or service's: reported once, then recorded as left to it
    };
    QString key;
    Finding finding = Finding::Open;
    QList<JournalConfirmation> confirmations; // Settled: invested at most what was requested
    QList<qint64> loans;                      // every loan it named
    QString account;
    QString service;
    QDateTime at;                          // when it was found so: the time of its journal line
    SettledFrom from = SettledFrom::Notes; // where its outcome is learned
    QString orderId;                       // the service's name for it, where the service gave one
    bool pending = false;                  // Open: the service took it and still settles some of its lines
    bool journaledPending = false;         // and the journal says so already
    QString error;                         // Open: why the service could not say what became of it
    bool correction = false;               // Settled again: the notes now show more of its loans
};

struct EarlierOrders
{
    QSet<qint64> leftOut;         // loans this run must not order
    QList<EarlierOrder> toSettle; // open orders of the journal, in the journal's order
};

// recent: the journal's orders (older ones are ignored: their loans are no longer listed); held: what the
// account's notes, read at notesReadAt, hold of each loan; account and service: the ones this run uses.
// A loan is left out when the notes show it, when a recent order of any account shows it invested, or when
// it belongs to a recent order that the service did not answer: one whose outcome is not known, or was
// learned from the notes (which may show more of it later). Absence from the notes settles nothing.
EarlierOrders judgeEarlierOrders(const QList<JournalEntry> &recent, const QHash<qint64, Decimal> &held,
                                 const QDateTime &notesReadAt, const QString &account,
                                 const QString &service);

// The orders worth reading for that: those of the last kOrderMemoryDays days.
QDateTime orderMemoryStart(const QDateTime &now);

// The run that settles: its account and service, and its clock.
struct SettlingRun
{
    QString account;
    QString service;
    const WallClock &clock;
    QString formerAccount = {};     // the name the account's orders had before, where it had another
    QSet<QString> placedSince = {}; // the service's names of orders this run placed, after all of them
};

// Whether the order went to this run's account and service. Lines written before the service was kept
// went to the one of their time: this one.
bool isOurs(const JournalEntry &entry, const QString &account, const QString &service);
bool isOurs(const JournalEntry &entry, const SettlingRun &run);
// An open order as found at `at`, before anything is known of it.
EarlierOrder openOrder(const JournalEntry &entry, const QDateTime &at);
// Every loan the order named.
QList<qint64> loansOf(const JournalEntry &entry);
// The loans the account's notes show.
QSet<qint64> heldLoans(const QHash<qint64, Decimal> &held);
