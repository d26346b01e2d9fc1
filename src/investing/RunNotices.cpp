// What the desktop is told about the real buyer.
#include "RunNotices.h"

#include "DollarSum.h"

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

RunNotice runNotice(const QList<JournalEntry> &journal, const QDateTime &runStart,
                    const QByteArray &loansBought)
{
    int notes = 0;
    DollarSum invested;
    bool failed = false;
    QString journalError;
    for (const JournalEntry &entry : journal) {
        if (entry.time < runStart)
            continue;
        if (entry.status == JournalStatus::failed) {
            failed = true;
            if (journalError.isEmpty())
                journalError = entry.error;
        }
        if (entry.status != JournalStatus::answered && entry.status != JournalStatus::settled &&
            entry.status != JournalStatus::pending)
            continue;
        for (const JournalConfirmation &confirmation : entry.confirmations) {
            if (confirmation.investedAmount.isPositive()) {
                ++notes;
                invested += confirmation.investedAmount;
            }
        }
    }
    if (notes > 0)
        return {
            QStringLiteral("Bought %1 %2")
                .arg(notes)
                .arg(notes == 1 ? QStringLiteral("note") : QStringLiteral("notes")),
            QStringLiteral("%1 invested at the %2 trigger")
                .arg(dollarsText(invested.dollars()), runStart.time().toString(QStringLiteral("HH:mm:ss")))};

    QByteArray line = firstLine(loansBought);
    if (line.startsWith(kErrorPrefix)) {
        failed = true;
        // The title says that it failed; the body gives the reason alone.
        line = line.mid(kErrorPrefix.size());
        while (line.startsWith(':') || line.startsWith(' '))
            line.remove(0, 1);
    }
    if (!failed)
        return {};
    QString why = line.isEmpty() ? journalError.trimmed() : QString::fromLocal8Bit(line);
    if (why.isEmpty())
        why = QStringLiteral("The buyer gave no reason");
    return {QStringLiteral("Buy failed"), why};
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
