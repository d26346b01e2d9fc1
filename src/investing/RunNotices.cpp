// What the desktop is told about the real buyer.
#include "RunNotices.h"

#include <cmath>

namespace {

// The buyer starts the first line of LoansBought.txt with this when its run ended in an error.
const QByteArray kErrorPrefix = QByteArrayLiteral("Error");

QString dollarsText(double value)
{
    // Tested before the conversion: a sum past what a qint64 holds must not be converted at all.
    const bool whole = std::fabs(value) < 9007199254740992.0 && value == std::floor(value);
    return QStringLiteral("$") + (whole ? QString::number(qint64(value)) : QString::number(value, 'f', 2));
}

QByteArray firstLine(const QByteArray &text)
{
    qsizetype end = text.size();
    for (char c : {'\r', '\n'}) {
        const qsizetype at = text.indexOf(c);
        if (at >= 0 && at < end)
            end = at;
    }
    return text.left(end).trimmed();
}

} // namespace

QString runNoticeText(const QList<JournalEntry> &journal, const QDateTime &runStart,
                      const QByteArray &loansBought)
{
    int notes = 0;
    double invested = 0;
    bool failed = false;
    QString journalError;
    for (const JournalEntry &entry : journal) {
        if (entry.time < runStart)
            continue;
        if (entry.status == QLatin1String("failed")) {
            failed = true;
            if (journalError.isEmpty())
                journalError = entry.error;
        }
        if (entry.status != QLatin1String("answered") && entry.status != QLatin1String("settled"))
            continue;
        for (const JournalConfirmation &confirmation : entry.confirmations) {
            if (confirmation.investedAmount > 0) {
                ++notes;
                invested += confirmation.investedAmount;
            }
        }
    }
    if (notes > 0)
        return QStringLiteral("Bought %1 %2, %3")
            .arg(notes)
            .arg(notes == 1 ? QStringLiteral("note") : QStringLiteral("notes"), dollarsText(invested));

    const QByteArray line = firstLine(loansBought);
    if (line.startsWith(kErrorPrefix))
        failed = true;
    if (!failed)
        return {};
    const QString why = line.isEmpty() ? journalError : QString::fromLocal8Bit(line);
    return QStringLiteral("Buy failed: %1").arg(why);
}

std::optional<QTime> nextTriggerTime(const TriggerValues &values, const QTime &now)
{
    std::optional<QTime> laterToday, earliest;
    for (int trigger = 1; trigger <= kTriggerCount; ++trigger) {
        const QTime time(values[hourField(trigger) - 1], values[minuteField(trigger) - 1],
                         values[secondField(trigger) - 1]);
        if (!time.isValid())
            continue;
        if (time > now && (!laterToday || time < *laterToday))
            laterToday = time;
        if (!earliest || time < *earliest)
            earliest = time;
    }
    return laterToday ? laterToday : earliest;
}
