// The buyer's settle step: what became of the open orders of earlier runs, written to the journal and said
// in the result.
#pragma once

#include "BuyerJournal.h"
#include "ToolRun.h"
#include "account/OrderJournal.h"

#include <QList>
#include <QSet>

// The run's account and service as the journal's lines name them.
SettlingRun settlingRun(const ToolContext &context);

// Settle: what became of the open orders of earlier runs, as the service learns it, each finding written
// to the journal and said in the result. Returns the loans this run must not order. placedSince: the
// service's names of orders this run placed before it settles.
QSet<qint64> settleEarlierOrders(ToolContext &context, const BuyerJournal &journal,
                                 const QList<JournalEntry> &recent, const QSet<QString> &placedSince = {});
