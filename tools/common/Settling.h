// The buyer's settle step: what became of the open orders of earlier runs, written to the journal and said
// in the result.
#pragma once

#include "BuyerJournal.h"
#include "ToolRun.h"
#include "account/OrderJournal.h"

#include <QList>
#include <QSet>

// Settle: what became of the open orders of earlier runs, as the service learns it, each finding written
// to the journal and said in the result. Returns the loans this run must not order.
QSet<qint64> settleEarlierOrders(ToolContext &context, const BuyerJournal &journal,
                                 const QList<JournalEntry> &recent);
