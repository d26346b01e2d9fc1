// Writing the order journal's lines, and appending them durably.
#include "OrderJournal.h"

#include "platform/AppError.h"
#include "platform/FileSystem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdlib>

namespace {

// The reader in JournalRecord.cpp accepts only a "v" equal to its own kVersion, which is also 1.
constexpr int kVersion = 1;

// The service gives rates with two decimals; one that went through arithmetic on its way here (a market
// that rounds by multiplying) carries a binary tail, written out as 23.580000000000002. Rounded to four
// decimals, the double is the one nearest the service's own digits and is written with them alone.
QJsonValue rateValue(const std::optional<double> &rate)
{
    constexpr double kRateScale = 1e4;
    // 23.580000000000002 times 1e4 is 235800.00000000002, rounds to 235800, and divides back to
    // 23.58; an unknown rate is written as null, which the reader accepts.
    return rate ? QJsonValue(std::round(*rate * kRateScale) / kRateScale) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalText(const QString &text)
{
    // Empty texts are written as null, which the reader reads back as empty.
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString timeText(const QDateTime &time)
{
    // Local time with its offset, so that a reader in another zone or season sees the same instant.
    // Written out by hand: Qt writes a zero offset as "Z", and readers expect "+00:00".
    const QDateTime local = time.toLocalTime();
    // Seconds east of UTC: -28800 gives 480 minutes and the suffix "-08:00", and 0 gives "+00:00";
    // the whole text is the 29-character shape that journalTime reads without Qt.
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray lineOf(const QJsonObject &object)
{
    // Compact JSON, with a newline after it, keeps one record to a line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Any outcome line: the fields each status writes, from what the caller gives.
QByteArray outcomeLine(const QString &key, const QDateTime &time, const QString &status,
                       std::optional<qint64> orderInstructId, const QList<JournalConfirmation> &confirmations,
                       const QString &error, const QString &orderId, const QString &settledFrom)
{
    // Every outcome line has these five fields; the rest depend on the status.
    QJsonObject object{{QStringLiteral("v"), kVersion},
                       {QStringLiteral("type"), QStringLiteral("outcome")},
                       {QStringLiteral("time"), timeText(time)},
                       {QStringLiteral("key"), key},
                       {QStringLiteral("status"), status}};
    if (status == JournalStatus::answered) {
        // Only answered lines carry orderInstructId, as null when it is unknown, which the reader
        // accepts.
        object.insert(QStringLiteral("orderInstructId"),
                      orderInstructId ? QJsonValue(*orderInstructId) : QJsonValue(QJsonValue::Null));
    }
    // Omitted when empty, never written as null: the reader refuses a null orderId but accepts an
    // absent one.
    if (!orderId.isEmpty())
        object.insert(QStringLiteral("orderId"), orderId);
    // Confirmations are written for these three statuses only, even when the list passed in is
    // empty.
    if (status == JournalStatus::answered || status == JournalStatus::settled ||
        status == JournalStatus::pending) {
        QJsonArray list;
        for (const JournalConfirmation &c : confirmations) {
            QJsonObject line{
                {QStringLiteral("loanId"), c.loanId},
                {QStringLiteral("requestedAmount"), c.requestedAmount.toDouble()},
                {QStringLiteral("investedAmount"), c.investedAmount.toDouble()},
                {QStringLiteral("executionStatus"), QJsonArray::fromStringList(c.executionStatus)}};
            // heldBefore appears only on settled lines; the reader takes its absence as false.
            if (status == JournalStatus::settled)
                line.insert(QStringLiteral("heldBefore"), c.heldBefore);
            list.append(line);
        }
        object.insert(QStringLiteral("confirmations"), list);
    }
    // An empty settledFrom is written as "notes", the same as settledFromText's fallback.
    if (status == JournalStatus::settled)
        object.insert(QStringLiteral("settledFrom"),
                      settledFrom.isEmpty() ? QStringLiteral("notes") : settledFrom);
    if (status == JournalStatus::failed || status == JournalStatus::unknown) {
        QString oneLine = error;
        // Carriage returns and newlines become spaces, so the stored error is a single line of
        // text.
        oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        object.insert(QStringLiteral("error"), oneLine);
    }
    return lineOf(object);
}

QString settledFromText(SettledFrom from)
{
    switch (from) {
    case SettledFrom::Notes:
        return QStringLiteral("notes");
    case SettledFrom::Order:
        return QStringLiteral("order");
    case SettledFrom::Orders:
        return QStringLiteral("orders");
    }
    // Reached only for a value outside the enum's three cases.
    return QStringLiteral("notes");
}

} // namespace

QByteArray journalLine(const JournalIntent &intent)
{
    QJsonArray list;
    for (const JournalOrder &order : intent.orders) {
        // Amounts go out as doubles; the reader rounds them back to Decimal units.
        list.append(QJsonObject{
            {QStringLiteral("loanId"), order.loanId},
            {QStringLiteral("requestedAmount"), order.requestedAmount.toDouble()},
            {QStringLiteral("grade"), optionalText(order.grade)},
            {QStringLiteral("subGrade"), optionalText(order.subGrade)},
            {QStringLiteral("intRate"), rateValue(order.intRate)},
            {QStringLiteral("purpose"), optionalText(order.purpose)},
            {QStringLiteral("term"), order.term ? QJsonValue(*order.term) : QJsonValue(QJsonValue::Null)}});
    }
    // The account is written as given, an empty one as "", while an empty service is written as
    // null.
    return lineOf({{QStringLiteral("v"), kVersion},
                   {QStringLiteral("type"), QStringLiteral("intent")},
                   {QStringLiteral("time"), timeText(intent.time)},
                   {QStringLiteral("key"), intent.key},
                   {QStringLiteral("account"), intent.account},
                   {QStringLiteral("service"), optionalText(intent.service)},
                   {QStringLiteral("portfolioId"),
                    intent.portfolioId ? QJsonValue(*intent.portfolioId) : QJsonValue(QJsonValue::Null)},
                   {QStringLiteral("orders"), list}});
}

QByteArray journalLine(const JournalPending &pending)
{
    // The reader accepts a pending line only when it carries an orderId, so pending.orderId is
    // expected to be non-empty.
    return outcomeLine(pending.key, pending.time, JournalStatus::pending, {}, pending.confirmations, {},
                       pending.orderId, {});
}

QByteArray journalLine(const JournalAnswer &answer)
{
    return outcomeLine(answer.key, answer.time, JournalStatus::answered, answer.orderInstructId,
                       answer.confirmations, {}, answer.orderId, {});
}

QByteArray journalLine(const JournalFailure &failure)
{
    // mayHaveExecuted picks "unknown" over "failed"; only these two statuses carry the error text.
    return outcomeLine(failure.key, failure.time,
                       failure.mayHaveExecuted ? JournalStatus::unknown : JournalStatus::failed, {}, {},
                       failure.error, {}, {});
}

QByteArray journalLine(const JournalSettling &settling)
{
    return outcomeLine(settling.key, settling.time, JournalStatus::settled, {}, settling.confirmations, {},
                       settling.orderId, settledFromText(settling.from));
}

QByteArray journalLine(const JournalLeaving &leaving)
{
    // A left line carries only the five common fields.
    return outcomeLine(leaving.key, leaving.time, JournalStatus::left, {}, {}, {}, {}, {});
}

void OrderJournalWriter::intent(const JournalIntent &record) const
{
    // Each writer method appends one whole line to path_ through appendJournalLine, which throws
    // AppError when it cannot.
    appendJournalLine(path_, journalLine(record));
}

void OrderJournalWriter::pending(const JournalPending &record) const
{
    appendJournalLine(path_, journalLine(record));
}

void OrderJournalWriter::answered(const JournalAnswer &record) const
{
    appendJournalLine(path_, journalLine(record));
}

void OrderJournalWriter::failed(const JournalFailure &record) const
{
    appendJournalLine(path_, journalLine(record));
}

void OrderJournalWriter::settled(const JournalSettling &record) const
{
    appendJournalLine(path_, journalLine(record));
}

void OrderJournalWriter::left(const JournalLeaving &record) const
{
    appendJournalLine(path_, journalLine(record));
}

QByteArray journalIntentLine(const QString &key, const QDateTime &time, const QString &account,
                             std::optional<qint64> portfolioId, const QList<JournalOrder> &orders,
                             const QString &service)
{
    // The arguments are reordered into JournalIntent's field order, where service comes before
    // portfolioId and orders.
    return journalLine(JournalIntent{key, time, account, service, portfolioId, orders});
}

QByteArray journalOutcomeLine(const QString &key, const QDateTime &time, const QString &status,
                              std::optional<qint64> orderInstructId,
                              const QList<JournalConfirmation> &confirmations, const QString &error,
                              const QString &orderId, const QString &settledFrom)
{
    // Passes any status through unchecked; a status outside the six writes only the common fields
    // plus orderId when given.
    return outcomeLine(key, time, status, orderInstructId, confirmations, error, orderId, settledFrom);
}

QString newOrderKey(const QDateTime &utcNow, qint64 pid)
{
    // UTC time to the millisecond followed by "-" and the process id, so two processes starting in
    // the same millisecond still get different keys.
    return utcNow.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz")) + QLatin1Char('-') +
           QString::number(pid);
}

void appendJournalLine(const QString &path, const QByteArray &line)
{
    // One write: the line lands whole after every earlier one, or (power cut) torn at the end, where
    // readers skip it; a line torn so before is ended first, so that it stays one bad line instead of
    // swallowing this one.
    const DurableAppend appended = appendDurably(path, line, AppendStart::OnNewLine);
    // An open failure has its own message; write and sync failures share the one below.
    switch (appended.failure) {
    case DurableAppend::Failure::None:
        return;
    case DurableAppend::Failure::Open:
        throw AppError(QStringLiteral("Cannot open the order journal %1: %2")
                           .arg(path, qt_error_string(appended.error)));
    case DurableAppend::Failure::Write:
    case DurableAppend::Failure::Sync:
        break;
    }
    // An error code of 0 after a write or sync failure is reported as a full disk.
    throw AppError(
        QStringLiteral("Cannot write to the order journal %1: %2")
            .arg(path, appended.error != 0 ? qt_error_string(appended.error) : QStringLiteral("disk full")));
}
