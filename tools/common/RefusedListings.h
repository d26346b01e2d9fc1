// Listings the service refused a whole order for, as ones that cannot take bids now, are not chosen again
// for an hour by any folder of the account: the journals' "failed" lines keep the refusal's text, its
// time and the order's loans, so nothing else needs keeping.
#pragma once

#include "ToolRun.h"
#include "account/OrderJournal.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

constexpr qint64 kRefusedListingHoldSecs = 60 * 60;

// The loans named by the "failed" lines (surely not executed) among `recent` that went to `service` and
// were written less than kRefusedListingHoldSecs before or after `now`: a clock stepped back keeps a loan
// out no longer than that from the line's time, one stepped forward lets it go early (the service only
// refuses it again). refusedIn reads the loan a failure's text names; a loan the order did not hold is
// not taken, nor one of a line whose time cannot be read.
QSet<qint64> refusedWithinTheHour(const QList<JournalEntry> &recent, const QDateTime &now,
                                  const QString &service,
                                  const std::function<std::optional<qint64>(const QString &)> &refusedIn);

// Those of this run's service and clock, named in the result when there are any.
QSet<qint64> leaveOutRefused(ToolContext &context, const QList<JournalEntry> &recent);
