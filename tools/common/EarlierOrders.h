// What the buyer makes of the orders of earlier runs before it orders anything: which loans it must leave
// out, and which open orders the account's notes now settle.
#pragma once

#include "account/OrderJournal.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>

// An unsettled order whose loan the notes do not show is taken as not bought only when the notes were
// read this long after it was sent: the service's notes list lags behind its orders.
constexpr int kNotesLagSeconds = 10 * 60;

struct EarlierOrder
{
    enum class Finding {
        Settled, // the notes decide every loan of it: write `confirmations` as its settled outcome
        Open,    // not decided yet: its loans stay out, and it is looked at again by the next run
        Left,    // another account's or service's: reported once, then recorded as left to it
    };
    QString key;
    Finding finding = Finding::Open;
    QList<JournalConfirmation> confirmations; // Settled: invested at most what was requested
    QList<qint64> loans;                      // every loan it named
    QString account;
    QString service;
};

struct EarlierOrders
{
    QSet<qint64> leftOut;         // loans this run must not order
    QList<EarlierOrder> toSettle; // open orders of the journal, in the journal's order
};

// recent: the journal's orders (older ones are ignored: their loans are no longer listed); held: what the
// account's notes, read at notesReadAt, hold of each loan; account and service: the ones this run uses.
// A loan is left out when the notes show it, when a recent order of any account shows it invested, or when
// it belongs to a recent order whose outcome is not known (after the settling found here is written).
EarlierOrders judgeEarlierOrders(const QList<JournalEntry> &recent, const QHash<qint64, double> &held,
                                 const QDateTime &notesReadAt, const QString &account,
                                 const QString &service);

// The orders worth reading for that: those of the last kOrderMemoryDays days.
QDateTime orderMemoryStart(const QDateTime &now);
