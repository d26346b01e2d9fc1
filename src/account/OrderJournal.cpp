// Writing and reading the order journal's lines.
#include "OrderJournal.h"

#include "platform/AppError.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr int kVersion = 1;

// The service gives rates with two decimals; one that went through arithmetic on its way here (a market
// that rounds by multiplying) carries a binary tail, written out as 23.580000000000002. Rounded to four
// decimals, the double is the one nearest the service's own digits and is written with them alone.
QJsonValue rateValue(const std::optional<double> &rate)
{
    constexpr double kRateScale = 1e4;
    return rate ? QJsonValue(std::round(*rate * kRateScale) / kRateScale) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalText(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString timeText(const QDateTime &time)
{
    // Local time with its offset, so that a reader in another zone or season sees the same instant.
    // Written out by hand: Qt writes a zero offset as "Z", and readers expect "+00:00".
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray lineOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The ranges the tools read the service's answers in; a line holding a number beyond them was not
// written by a buyer, and reading it on would turn it into an integer it does not fit.
constexpr double kLargestId = 9007199254740992.0; // 2^53: every whole number up to it is exact in a double
constexpr double kLargestAmount = 1e12;           // dollars
constexpr double kLargestRate = 100;              // percent a year
constexpr double kLargestTerm = std::numeric_limits<int>::max();

// A number of the line within [low, high], whole where it must be; nothing when it is anything else.
std::optional<double> numberIn(const QJsonValue &value, double low, double high, bool whole = false)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= low && number <= high) || (whole && number != std::floor(number)))
        return std::nullopt;
    return number;
}

std::optional<qint64> idIn(const QJsonValue &value, double low)
{
    const std::optional<double> id = numberIn(value, low, kLargestId, true);
    return id ? std::optional<qint64>(qint64(*id)) : std::nullopt;
}

std::optional<double> amount(const QJsonValue &value)
{
    return numberIn(value, 0, kLargestAmount);
}

// A field the line may leave unknown (null or absent). Anything else must be a number in range, or the
// whole line is refused: a damaged value is not taken for an unknown one.
template <typename T>
bool readOptional(const QJsonValue &value, std::optional<T> (*read)(const QJsonValue &),
                  std::optional<T> &into)
{
    if (value.isNull() || value.isUndefined())
        return true;
    into = read(value);
    return into.has_value();
}

std::optional<qint64> orderId(const QJsonValue &value)
{
    return idIn(value, 0);
}

std::optional<double> rate(const QJsonValue &value)
{
    return numberIn(value, 0, kLargestRate);
}

std::optional<int> term(const QJsonValue &value)
{
    const std::optional<double> months = numberIn(value, 0, kLargestTerm, true);
    return months ? std::optional<int>(int(*months)) : std::nullopt;
}

QString textOrEmpty(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

std::optional<JournalOrder> orderOf(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const std::optional<qint64> loanId = idIn(object.value(QLatin1String("loanId")), 1);
    const std::optional<double> requested = amount(object.value(QLatin1String("requestedAmount")));
    if (!loanId || !requested)
        return std::nullopt;
    JournalOrder order;
    order.loanId = *loanId;
    order.requestedAmount = *requested;
    order.grade = textOrEmpty(object.value(QLatin1String("grade")));
    order.subGrade = textOrEmpty(object.value(QLatin1String("subGrade")));
    order.purpose = textOrEmpty(object.value(QLatin1String("purpose")));
    if (!readOptional(object.value(QLatin1String("intRate")), rate, order.intRate) ||
        !readOptional(object.value(QLatin1String("term")), term, order.term))
        return std::nullopt;
    return order;
}

std::optional<JournalConfirmation> confirmationOf(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    // The order answer's ids, which the tools read from 0 on.
    const std::optional<qint64> loanId = idIn(object.value(QLatin1String("loanId")), 0);
    const std::optional<double> requested = amount(object.value(QLatin1String("requestedAmount")));
    const std::optional<double> invested = amount(object.value(QLatin1String("investedAmount")));
    if (!loanId || !requested || !invested)
        return std::nullopt;
    JournalConfirmation confirmation{*loanId, *requested, *invested, {}};
    confirmation.heldBefore = object.value(QLatin1String("heldBefore")).toBool();
    for (const QJsonValue &status : object.value(QLatin1String("executionStatus")).toArray())
        confirmation.executionStatus << status.toString();
    return confirmation;
}

bool knownStatus(const QString &status)
{
    return status == JournalStatus::answered || status == JournalStatus::failed ||
           status == JournalStatus::unknown || status == JournalStatus::settled ||
           status == JournalStatus::left || status == JournalStatus::pending;
}

// Fills entry from an intent line; false when the line is not one.
bool readIntent(const QJsonObject &object, JournalEntry &entry)
{
    const QJsonValue orders = object.value(QLatin1String("orders"));
    if (!orders.isArray())
        return false;
    for (const QJsonValue &value : orders.toArray()) {
        const std::optional<JournalOrder> order = orderOf(value);
        if (!order)
            return false;
        entry.orders << *order;
    }
    entry.account = textOrEmpty(object.value(QLatin1String("account")));
    entry.service = textOrEmpty(object.value(QLatin1String("service")));
    return readOptional(object.value(QLatin1String("portfolioId")), orderId, entry.portfolioId);
}

// Applies an outcome line to its entry, replacing an earlier outcome; false when the line is not one.
bool readOutcome(const QJsonObject &object, const QDateTime &time, JournalEntry &entry)
{
    const QString status = textOrEmpty(object.value(QLatin1String("status")));
    if (!knownStatus(status))
        return false;
    QList<JournalConfirmation> confirmations;
    for (const QJsonValue &value : object.value(QLatin1String("confirmations")).toArray()) {
        const std::optional<JournalConfirmation> confirmation = confirmationOf(value);
        if (!confirmation)
            return false;
        confirmations << *confirmation;
    }
    std::optional<qint64> instructId;
    if (!readOptional(object.value(QLatin1String("orderInstructId")), orderId, instructId))
        return false;
    const QJsonValue name = object.value(QLatin1String("orderId"));
    if (!name.isUndefined() && !(name.isString() && isJournalOrderId(name.toString())))
        return false;
    if (status == JournalStatus::pending && !name.isString())
        return false; // a pending order is settled by its name; without one it would be lost
    if (name.isString())
        entry.orderId = name.toString();
    entry.status = status;
    entry.confirmations = confirmations;
    entry.orderInstructId = instructId;
    entry.error = textOrEmpty(object.value(QLatin1String("error")));
    entry.outcomeTime = time;
    return true;
}

} // namespace

bool JournalEntry::settled() const
{
    return !status.isEmpty() && status != JournalStatus::unknown && status != JournalStatus::pending;
}

bool isJournalOrderId(const QString &text)
{
    if (text.isEmpty() || text.size() > 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    });
}

QList<JournalEntry> readOrderJournal(const QByteArray &bytes)
{
    QList<JournalEntry> entries;
    QHash<QString, qsizetype> byKey;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            break; // a last line without its LF was cut short while being written
        const QByteArray line = bytes.mid(start, end - start);
        start = end + 1;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            continue;
        const QJsonObject object = document.object();
        const QString key = textOrEmpty(object.value(QLatin1String("key")));
        const QString type = textOrEmpty(object.value(QLatin1String("type")));
        if (!numberIn(object.value(QLatin1String("v")), kVersion, kVersion) || key.isEmpty())
            continue;
        const QDateTime time =
            QDateTime::fromString(textOrEmpty(object.value(QLatin1String("time"))), Qt::ISODateWithMs);
        if (type == QLatin1String("intent")) {
            if (byKey.contains(key))
                continue; // a key names one order; a second intent for it is not trusted
            JournalEntry entry;
            entry.key = key;
            entry.time = time;
            if (!readIntent(object, entry))
                continue;
            byKey.insert(key, entries.size());
            entries << entry;
        } else if (type == QLatin1String("outcome")) {
            const auto found = byKey.constFind(key);
            if (found != byKey.constEnd())
                readOutcome(object, time, entries[*found]);
        }
    }
    return entries;
}

QList<JournalEntry> readOrderJournalFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    return readOrderJournal(readWholeFile(path, FileErrors::Stream, kOrderJournalMaxBytes));
}

QList<JournalEntry> readOrderJournalTail(const QString &path, qint64 bytes)
{
    QFile file(path);
    // Only a plain file is opened: a FIFO of that name would wait for a writer.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) ||
        !file.seek(qMax<qint64>(0, file.size() - bytes)))
        throw AppError::cannotOpenFile(path);
    const bool whole = file.pos() == 0;
    QByteArray tail = file.read(bytes);
    if (!whole)
        tail.remove(0, tail.indexOf('\n') + 1); // its first line is cut
    return readOrderJournal(tail);
}

namespace {

constexpr qint64 kRecentChunkBytes = qint64(256) << 10;
constexpr int kRecentSlackDays = 1; // an intent may follow one written a little later (the clock set back)

// The time of the first whole intent line in the region (its first line may be cut), if there is one.
std::optional<QDateTime> firstIntentTime(const QByteArray &region)
{
    qsizetype start = region.indexOf('\n') + 1;
    while (start > 0 && start < region.size()) {
        const qsizetype end = region.indexOf('\n', start);
        if (end < 0)
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(region.mid(start, end - start));
        const QJsonObject object = document.object();
        if (object.value(QLatin1String("type")).toString() == QLatin1String("intent")) {
            const QDateTime time =
                QDateTime::fromString(object.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
            if (time.isValid())
                return time;
        }
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

QList<JournalEntry> readRecentOrderJournal(const QString &path, const QDateTime &since)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile file(path);
    // Only a plain file is opened: a FIFO of that name would wait for a writer.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw AppError::cannotOpenFile(path);
    const QDateTime horizon = since.addDays(-kRecentSlackDays);
    qint64 start = file.size();
    QList<QByteArray> chunks; // newest first
    while (start > 0) {
        const qint64 length = qMin(start, kRecentChunkBytes);
        start -= length;
        if (!file.seek(start))
            throw AppError::cannotOpenFile(path);
        const QByteArray bytes = file.read(length);
        if (bytes.size() != length)
            throw AppError::streamReadError();
        // The first whole line of this chunk may end in the one after it.
        const QByteArray after =
            chunks.isEmpty() ? QByteArray() : chunks.last().left(chunks.last().indexOf('\n') + 1);
        chunks << bytes;
        if (start > 0) {
            const std::optional<QDateTime> first = firstIntentTime(bytes + after);
            if (first && *first < horizon)
                break;
        }
    }
    QByteArray region;
    for (auto it = chunks.crbegin(); it != chunks.crend(); ++it)
        region += *it;
    if (start > 0)
        region.remove(0, region.indexOf('\n') + 1); // its first line is cut
    QList<JournalEntry> recent;
    for (const JournalEntry &entry : readOrderJournal(region)) {
        if (!entry.time.isValid() || entry.time >= since)
            recent << entry;
    }
    return recent;
}

namespace {

// Any outcome line: the fields each status writes, from what the caller gives.
QByteArray outcomeLine(const QString &key, const QDateTime &time, const QString &status,
                       std::optional<qint64> orderInstructId, const QList<JournalConfirmation> &confirmations,
                       const QString &error, const QString &orderId, const QString &settledFrom)
{
    QJsonObject object{{QStringLiteral("v"), kVersion},
                       {QStringLiteral("type"), QStringLiteral("outcome")},
                       {QStringLiteral("time"), timeText(time)},
                       {QStringLiteral("key"), key},
                       {QStringLiteral("status"), status}};
    if (status == JournalStatus::answered) {
        object.insert(QStringLiteral("orderInstructId"),
                      orderInstructId ? QJsonValue(*orderInstructId) : QJsonValue(QJsonValue::Null));
    }
    if (!orderId.isEmpty())
        object.insert(QStringLiteral("orderId"), orderId);
    if (status == JournalStatus::answered || status == JournalStatus::settled ||
        status == JournalStatus::pending) {
        QJsonArray list;
        for (const JournalConfirmation &c : confirmations) {
            QJsonObject line{
                {QStringLiteral("loanId"), c.loanId},
                {QStringLiteral("requestedAmount"), c.requestedAmount},
                {QStringLiteral("investedAmount"), c.investedAmount},
                {QStringLiteral("executionStatus"), QJsonArray::fromStringList(c.executionStatus)}};
            if (status == JournalStatus::settled)
                line.insert(QStringLiteral("heldBefore"), c.heldBefore);
            list.append(line);
        }
        object.insert(QStringLiteral("confirmations"), list);
    }
    if (status == JournalStatus::settled)
        object.insert(QStringLiteral("settledFrom"),
                      settledFrom.isEmpty() ? QStringLiteral("notes") : settledFrom);
    if (status == JournalStatus::failed || status == JournalStatus::unknown) {
        QString oneLine = error;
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
    return QStringLiteral("notes");
}

} // namespace

QByteArray journalLine(const JournalIntent &intent)
{
    QJsonArray list;
    for (const JournalOrder &order : intent.orders) {
        list.append(QJsonObject{
            {QStringLiteral("loanId"), order.loanId},
            {QStringLiteral("requestedAmount"), order.requestedAmount},
            {QStringLiteral("grade"), optionalText(order.grade)},
            {QStringLiteral("subGrade"), optionalText(order.subGrade)},
            {QStringLiteral("intRate"), rateValue(order.intRate)},
            {QStringLiteral("purpose"), optionalText(order.purpose)},
            {QStringLiteral("term"), order.term ? QJsonValue(*order.term) : QJsonValue(QJsonValue::Null)}});
    }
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
    return outcomeLine(leaving.key, leaving.time, JournalStatus::left, {}, {}, {}, {}, {});
}

void OrderJournalWriter::intent(const JournalIntent &record) const
{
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
    return journalLine(JournalIntent{key, time, account, service, portfolioId, orders});
}

QByteArray journalOutcomeLine(const QString &key, const QDateTime &time, const QString &status,
                              std::optional<qint64> orderInstructId,
                              const QList<JournalConfirmation> &confirmations, const QString &error,
                              const QString &orderId, const QString &settledFrom)
{
    return outcomeLine(key, time, status, orderInstructId, confirmations, error, orderId, settledFrom);
}

QString newOrderKey(const QDateTime &utcNow, qint64 pid)
{
    return utcNow.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz")) + QLatin1Char('-') +
           QString::number(pid);
}

void appendJournalLine(const QString &path, const QByteArray &line)
{
    // One write: the line lands whole after every earlier one, or (power cut) torn at the end, where
    // readers skip it; a line torn so before is ended first, so that it stays one bad line instead of
    // swallowing this one.
    const DurableAppend appended = appendDurably(path, line, AppendStart::OnNewLine);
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
    throw AppError(
        QStringLiteral("Cannot write to the order journal %1: %2")
            .arg(path, appended.error != 0 ? qt_error_string(appended.error) : QStringLiteral("disk full")));
}
