// Listings refused within the hour, read back from the journals.
#include "RefusedListings.h"

#include <algorithm>

QSet<qint64> refusedWithinTheHour(const QList<JournalEntry> &recent, const QDateTime &now,
                                  const QString &service,
                                  const std::function<std::optional<qint64>(const QString &)> &refusedIn)
{
    QSet<qint64> refused;
    for (const JournalEntry &entry : recent) {
        // Only failed lines count, and only those with a readable time less than 3600 seconds from
        // now on either side and of this service; a line naming no service counts for any service.
        if (entry.status != JournalStatus::failed || !entry.outcomeTime.isValid() ||
            qAbs(entry.outcomeTime.secsTo(now)) >= kRefusedListingHoldSecs ||
            (!entry.service.isEmpty() && entry.service != service))
            continue;
        const std::optional<qint64> loan = refusedIn(entry.error);
        // The named loan counts only if this order held it, so a failure text naming some other
        // number keeps nothing out.
        if (loan && std::any_of(entry.orders.begin(), entry.orders.end(),
                                [&](const JournalOrder &order) { return order.loanId == *loan; }))
            refused.insert(*loan);
    }
    return refused;
}

QSet<qint64> leaveOutRefused(ToolContext &context, const QList<JournalEntry> &recent)
{
    const QSet<qint64> refused =
        refusedWithinTheHour(recent, context.clock.now(), context.service,
                             [&](const QString &text) { return context.market.refusedLoanIn(text); });
    // Nothing refused, so no result line is written.
    if (refused.isEmpty())
        return refused;
    // Sorted so that the result line names the loans in ascending order rather than in the set's
    // own order.
    QList<qint64> sorted(refused.begin(), refused.end());
    std::sort(sorted.begin(), sorted.end());
    QList<QByteArray> named;
    for (qint64 loan : sorted)
        named << QByteArray::number(loan);
    context.lines << "Left out, " + serviceKindTitle(context.market.kind()).toLatin1() +
                         " refused a bid on them within the hour: " + named.join(", ");
    return refused;
}
