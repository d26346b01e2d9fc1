// Reading one journal line: the ranges and fields of docs/order-journal.md, for either JSON reader.
#include "JournalRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {

// The only version read: record() accepts a line only when its "v" is a number equal to this, so 1
// and 1.0 both pass and 2 or "1" make the line skipped.
constexpr int kVersion = 1;

// The ranges the tools read the service's answers in; a line holding a number beyond them was not
// written by a buyer, and reading it on would turn it into an integer it does not fit.
constexpr double kLargestId = 9007199254740992.0; // 2^53: every whole number up to it is exact in a double
// Amounts above this are refused by amount(), which keeps the product with Decimal::kPerUnit
// inside what llround and a qint64 can hold.
constexpr double kLargestAmount = 1e12;           // dollars
constexpr double kLargestRate = 100;              // percent a year
// Terms are read as whole numbers up to the largest int, so the int(*months) cast in termOf never
// overflows.
constexpr double kLargestTerm = std::numeric_limits<int>::max();

// QJsonValue and JsonLineValue are read alike but for these.
QJsonValue member(const QJsonValue &value, const char *name)
{
    // QJsonValue::toObject gives an empty object for a non-object, so asking a number or a missing
    // value for a member yields an undefined value rather than failing.
    return value.toObject().value(QLatin1String(name));
}

JsonLineValue member(const JsonLineValue &value, const char *name)
{
    // JsonLineValue::value returns an empty value both for a non-object and for a name it does not
    // hold, which the is*() tests all answer false for.
    return value.value(QLatin1String(name));
}

QJsonArray elementsOf(const QJsonValue &value)
{
    // A non-array gives an empty array, so loops over a missing or wrong-typed list run zero times
    // instead of refusing the line.
    return value.toArray();
}

QList<JsonLineValue> elementsOf(const JsonLineValue &value)
{
    return value.elements();
}

template <typename V> QString textOrEmpty(const V &value)
{
    // Numbers, null, missing and nested values all read as an empty text, never as their JSON
    // spelling.
    return value.isString() ? value.toString() : QString();
}

QDateTime timeOf(const QJsonValue &value)
{
    // A non-string gives an empty text here, which Qt parses to an invalid QDateTime.
    return QDateTime::fromString(textOrEmpty(value), Qt::ISODateWithMs);
}

QDateTime timeOf(const JsonLineValue &value)
{
    // An unescaped string is handed to journalTime as the line's own bytes, with no QString built
    // first; escaped strings and non-strings take the Qt parse of their decoded text, and a
    // non-string decodes to empty and so reads as invalid.
    QByteArrayView raw;
    if (value.rawText(raw))
        return journalTime(raw);
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// A number of the line within [low, high], whole where it must be; nothing when it is anything else.
template <typename V>
std::optional<double> numberIn(const V &value, double low, double high, bool whole = false)
{
    // Strings, booleans, null and missing values are refused, so a quoted number never counts as a
    // number.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused as
    // well; with whole set, 12.5 is refused because floor gives 12.
    if (!(number >= low && number <= high) || (whole && number != std::floor(number)))
        return std::nullopt;
    return number;
}

template <typename V> std::optional<qint64> idIn(const V &value, double low)
{
    // Whole numbers from low up to 2^53, where the double is exact, so the qint64 conversion loses
    // nothing; with low 1, an id of 0 is refused.
    const std::optional<double> id = numberIn(value, low, kLargestId, true);
    return id ? std::optional<qint64>(qint64(*id)) : std::nullopt;
}

// Dollars to the nearest millionth: the buyers write whole cents, so this is the amount as written. Any
// other number of the range is read as well, and one above 0 stays above 0: a sliver of a dollar still
// counts as a note bought.
template <typename V> std::optional<Decimal> amount(const V &value)
{
    // Fractions are allowed here; negative amounts and amounts above kLargestAmount make the field
    // unreadable.
    const std::optional<double> dollars = numberIn(value, 0, kLargestAmount);
    if (!dollars)
        return std::nullopt;
    // Within the range: 1e12 dollars are 1e18 millionths, which a qint64 holds.
    const Decimal read{std::llround(*dollars * double(Decimal::kPerUnit))};
    // When a positive amount rounds to zero units, Decimal{1} is returned, so a positive amount
    // never reads as zero.
    return *dollars > 0 && !read.isPositive() ? Decimal{1} : read;
}

template <typename V> std::optional<qint64> orderIdOf(const V &value)
{
    // Order ids start at 0, unlike the loan ids of an order, which start at 1.
    return idIn(value, 0);
}

template <typename V> std::optional<double> rateOf(const V &value)
{
    // A rate may be fractional, anywhere from 0 to 100.
    return numberIn(value, 0, kLargestRate);
}

template <typename V> std::optional<int> termOf(const V &value)
{
    // Months must be whole; 36.5 is refused rather than truncated.
    const std::optional<double> months = numberIn(value, 0, kLargestTerm, true);
    return months ? std::optional<int>(int(*months)) : std::nullopt;
}

// A field the line may leave unknown (null or absent). Anything else must be a number in range, or the
// whole line is refused: a damaged value is not taken for an unknown one.
template <typename V, typename T>
bool readOptional(const V &value, std::optional<T> (*read)(const V &), std::optional<T> &into)
{
    // Null and absent both mean unknown and leave into as it was, which is nullopt for a freshly
    // built record.
    if (value.isNull() || value.isUndefined())
        return true;
    // A present value that fails to read sets into to nullopt and returns false, so the caller
    // refuses the line instead of storing an unknown.
    into = read(value);
    return into.has_value();
}

bool knownStatus(const QString &status)
{
    // An outcome line whose status is none of these six is refused.
    return status == JournalStatus::answered || status == JournalStatus::failed ||
           status == JournalStatus::unknown || status == JournalStatus::settled ||
           status == JournalStatus::left || status == JournalStatus::pending;
}

// The fields of a line, `text` reading a text field (empty for anything else).
template <typename V, typename Text> struct Fields
{
    // Turns a value into its text: textOrEmpty for the Qt reader, and JournalLineReader::word for
    // the quick one, which hands out a shared QString for repeated short texts.
    Text text;

    std::optional<JournalOrder> order(const V &object)
    {
        // Loan ids of an intent's orders must be 1 or more; both this and the requested amount are
        // required.
        const std::optional<qint64> loanId = idIn(member(object, "loanId"), 1);
        const std::optional<Decimal> requested = amount(member(object, "requestedAmount"));
        if (!loanId || !requested)
            return std::nullopt;
        JournalOrder order;
        order.loanId = *loanId;
        order.requestedAmount = *requested;
        // Grade, subGrade and purpose are never refused: any non-string reads as empty.
        order.grade = text(member(object, "grade"));
        order.subGrade = text(member(object, "subGrade"));
        order.purpose = text(member(object, "purpose"));
        // Either field holding a bad value refuses the order, and intent() then refuses the whole
        // line.
        if (!readOptional(member(object, "intRate"), rateOf<V>, order.intRate) ||
            !readOptional(member(object, "term"), termOf<V>, order.term))
            return std::nullopt;
        return order;
    }

    std::optional<JournalConfirmation> confirmation(const V &object)
    {
        // The order answer's ids, which the tools read from 0 on.
        const std::optional<qint64> loanId = idIn(member(object, "loanId"), 0);
        const std::optional<Decimal> requested = amount(member(object, "requestedAmount"));
        const std::optional<Decimal> invested = amount(member(object, "investedAmount"));
        if (!loanId || !requested || !invested)
            return std::nullopt;
        JournalConfirmation confirmation{*loanId, *requested, *invested, {}};
        // Only a JSON true gives true; false, a missing field or any other type reads as false, in
        // both readers.
        confirmation.heldBefore = member(object, "heldBefore").toBool();
        for (const V &status : elementsOf(member(object, "executionStatus")))
            confirmation.executionStatus << (status.isString() ? text(status) : status.toString());
        return confirmation;
    }

    bool intent(const V &object, JournalEntry &entry)
    {
        const V orders = member(object, "orders");
        // A missing or non-array "orders" refuses the line; an empty array is accepted and gives
        // an intent with no orders.
        if (!orders.isArray())
            return false;
        for (const V &value : elementsOf(orders)) {
            const std::optional<JournalOrder> read = order(value);
            // One unreadable order refuses the whole line, so no intent is ever read with only
            // part of its orders.
            if (!read)
                return false;
            entry.orders << *read;
        }
        entry.account = text(member(object, "account"));
        entry.service = text(member(object, "service"));
        // The line's other checks are done by now, so this result decides the line: an unreadable
        // portfolioId refuses it.
        return readOptional(member(object, "portfolioId"), orderIdOf<V>, entry.portfolioId);
    }

    bool outcome(const V &object, JournalOutcome &outcome)
    {
        outcome.status = text(member(object, "status"));
        // Checked first, so a line with an unknown status is refused whatever its other fields
        // hold.
        if (!knownStatus(outcome.status))
            return false;
        // A missing "confirmations" gives none, but each one present must read, or the line is
        // refused.
        for (const V &value : elementsOf(member(object, "confirmations"))) {
            const std::optional<JournalConfirmation> read = confirmation(value);
            if (!read)
                return false;
            outcome.confirmations << *read;
        }
        if (!readOptional(member(object, "orderInstructId"), orderIdOf<V>, outcome.orderInstructId))
            return false;
        const V name = member(object, "orderId");
        // Only an absent orderId passes without a value; null, a number or a string that
        // isJournalOrderId rejects all refuse the line, unlike the fields that go through
        // readOptional.
        if (!name.isUndefined() && !(name.isString() && isJournalOrderId(name.toString())))
            return false;
        if (outcome.status == JournalStatus::pending && !name.isString())
            return false; // a pending order is settled by its name; without one it would be lost
        if (name.isString())
            outcome.orderId = name.toString();
        // Read with textOrEmpty rather than text, so error texts do not go through the shared word
        // table.
        outcome.error = textOrEmpty(member(object, "error"));
        return true;
    }

    std::optional<JournalRecord> record(const V &object)
    {
        JournalRecord record;
        // The key is read with textOrEmpty, so keys stay out of the word table.
        record.key = textOrEmpty(member(object, "key"));
        const QString type = text(member(object, "type"));
        // The version and key are checked before the type, so a line lacking either is refused
        // whatever its type; a time that cannot be read does not refuse the line.
        if (!numberIn(member(object, "v"), kVersion, kVersion) || record.key.isEmpty())
            return std::nullopt;
        record.time = timeOf(member(object, "time"));
        // kind already defaults to Intent, so only the outcome branch sets it; an intent's key and
        // time are copied into record.intent before its fields are read.
        if (type == QLatin1String("intent")) {
            record.intent.key = record.key;
            record.intent.time = record.time;
            if (!intent(object, record.intent))
                return std::nullopt;
            return record;
        }
        if (type == QLatin1String("outcome")) {
            record.kind = JournalRecord::Kind::Outcome;
            if (!outcome(object, record.outcome))
                return std::nullopt;
            return record;
        }
        // Any other type, including a missing one, makes the line skipped.
        return std::nullopt;
    }

    std::optional<QDateTime> intentTime(const V &object)
    {
        // Only the type and time are checked: an intent line whose version, key or orders would
        // make record() refuse it still gives its time.
        if (text(member(object, "type")) != QLatin1String("intent"))
            return std::nullopt;
        const QDateTime time = timeOf(member(object, "time"));
        return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
    }
};

template <typename V, typename Text> Fields<V, Text> fieldsOf(Text text)
{
    // Text is deduced from the argument, so callers name only the value type; a lambda can be
    // passed as the reader.
    return Fields<V, Text>{text};
}

std::optional<QJsonObject> objectWithQt(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    // A line that does not parse, or whose top level is not an object, is refused.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

int twoDigits(const char *at)
{
    // Gives -1 unless both characters are ASCII digits; "26" gives 26.
    return (at[0] >= '0' && at[0] <= '9' && at[1] >= '0' && at[1] <= '9') ? (at[0] - '0') * 10 + at[1] - '0'
                                                                          : -1;
}

} // namespace

QDateTime journalTime(QByteArrayView text)
{
    // yyyy-MM-ddTHH:mm:ss.zzz+hh:mm, the way the buyers write it; anything else is read by Qt.
    constexpr qsizetype kLength = 29;
    const char *t = text.data();
    // The length is tested first, so the separator checks never read past the text; only exactly
    // 29 characters with these separators take this path.
    if (text.size() == kLength && t[4] == '-' && t[7] == '-' && t[10] == 'T' && t[13] == ':' &&
        t[16] == ':' && t[19] == '.' && (t[23] == '+' || t[23] == '-') && t[26] == ':') {
        // The millisecond digits are read as two overlapping pairs: for "125", twoDigits(t + 20)
        // gives 12 and twoDigits(t + 21) gives 25, and 12 * 10 + 25 % 10 rebuilds 125.
        const int century = twoDigits(t), year = twoDigits(t + 2), month = twoDigits(t + 5),
                  day = twoDigits(t + 8), hour = twoDigits(t + 11), minute = twoDigits(t + 14),
                  second = twoDigits(t + 17), tenths = twoDigits(t + 20), milli = twoDigits(t + 21),
                  offsetHours = twoDigits(t + 24), offsetMinutes = twoDigits(t + 27);
        const QDate date(century * 100 + year, month, day);
        const QTime time(hour, minute, second, tenths * 10 + milli % 10);
        // The -1 of a non-digit pair is checked for separately, because some such values still
        // form a valid date or time: a century of -1 with a year of 20 is the valid year -80, and
        // a tenths of 12 with a milli of -1 gives the valid 119 ms.
        if (century >= 0 && year >= 0 && tenths >= 0 && milli >= 0 && date.isValid() && time.isValid() &&
            offsetHours >= 0 && offsetHours <= 14 && offsetMinutes >= 0 && offsetMinutes <= 59) {
            // Minutes of offset are turned into seconds and signed by the character before them,
            // so "-08:00" gives -28800.
            const int offset = (offsetHours * 60 + offsetMinutes) * 60 * (t[23] == '-' ? -1 : 1);
            return QDateTime(date, time, Qt::OffsetFromUTC, offset);
        }
    }
    // A text of any other shape, or of this shape with a bad digit or range, is left to Qt, whose
    // reading then decides the result.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

std::optional<JournalRecord> readJournalLineWithQt(QByteArrayView line)
{
    const std::optional<QJsonObject> object = objectWithQt(line);
    // The Qt-only path reads texts with textOrEmpty, so nothing is kept between lines.
    return object ? fieldsOf<QJsonValue>(textOrEmpty<QJsonValue>).record(QJsonValue(*object)) : std::nullopt;
}

std::optional<QDateTime> journalIntentTimeWithQt(QByteArrayView line)
{
    const std::optional<QJsonObject> object = objectWithQt(line);
    return object ? fieldsOf<QJsonValue>(textOrEmpty<QJsonValue>).intentTime(QJsonValue(*object))
                  : std::nullopt;
}

QString JournalLineReader::word(const JsonLineValue &value)
{
    // Longer texts, and escaped ones, are converted each time and never stored.
    constexpr qsizetype kLongestWord = 64; // keys and errors are not repeated
    constexpr qsizetype kMostWords = 4096;
    QByteArrayView raw;
    if (!value.rawText(raw) || raw.size() > kLongestWord)
        return value.toString();
    // Wraps the line's bytes without copying, just for the lookup; the stored key below is a deep
    // copy, since the line's bytes are not kept after the call.
    const QByteArray bytes = QByteArray::fromRawData(raw.data(), raw.size());
    const auto found = words_.constFind(bytes);
    if (found != words_.constEnd())
        return *found;
    // Latin-1 is exact here because JsonLine accepts only ASCII in its strings.
    const QString text = QString::fromLatin1(raw);
    // The table stops growing at kMostWords entries; later new texts are still returned, just not
    // stored.
    if (words_.size() < kMostWords)
        words_.insert(raw.toByteArray(), text);
    return text;
}

std::optional<JournalRecord> JournalLineReader::read(QByteArrayView line)
{
    if (!json_.parse(line))
        return readJournalLineWithQt(line);
    return fieldsOf<JsonLineValue>([this](const JsonLineValue &value) { return word(value); })
        .record(json_.root());
}

std::optional<QDateTime> JournalLineReader::intentTime(QByteArrayView line)
{
    // Same fallback as read(), for the intent time only.
    if (!json_.parse(line))
        return journalIntentTimeWithQt(line);
    return fieldsOf<JsonLineValue>([this](const JsonLineValue &value) { return word(value); })
        .intentTime(json_.root());
}

namespace {

QString timeText(const QDateTime &time)
{
    if (!time.isValid())
        return QStringLiteral("-");
    // Writes the time spec and the offset beside the text, so two readings of one instant that
    // differ in either still compare unequal.
    return time.toString(Qt::ISODateWithMs) + QLatin1Char('/') + QString::number(int(time.timeSpec())) +
           QLatin1Char('/') + QString::number(time.offsetFromUtc());
}

template <typename T> QString optionalText(const std::optional<T> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

QString optionalText(const std::optional<double> &value)
{
    // Seventeen significant digits, so two doubles that differ only in their last bit still give
    // different texts.
    return value ? QString::number(*value, 'g', 17) : QStringLiteral("-");
}

} // namespace

QString journalRecordText(const std::optional<JournalRecord> &record)
{
    if (!record)
        return QStringLiteral("skipped");
    // Both the intent part and the outcome part are written whatever the kind, so the
    // default-valued fields are compared too.
    QStringList parts{record->kind == JournalRecord::Kind::Intent ? QStringLiteral("intent")
                                                                  : QStringLiteral("outcome"),
                      record->key, timeText(record->time)};
    const JournalEntry &intent = record->intent;
    parts << intent.key << timeText(intent.time) << intent.account << intent.service
          << optionalText(intent.portfolioId);
    for (const JournalOrder &order : intent.orders) {
        parts << QStringLiteral("order %1 %2 %3 %4 %5 %6 %7")
                     .arg(order.loanId)
                     .arg(QString::fromLatin1(order.requestedAmount.text()))
                     .arg(order.grade, order.subGrade, order.purpose, optionalText(order.intRate),
                          optionalText(order.term));
    }
    const JournalOutcome &outcome = record->outcome;
    parts << outcome.status << optionalText(outcome.orderInstructId) << outcome.orderId << outcome.error;
    for (const JournalConfirmation &c : outcome.confirmations) {
        parts << QStringLiteral("confirmation %1 %2 %3 %4 [%5]")
                     .arg(c.loanId)
                     .arg(QString::fromLatin1(c.requestedAmount.text()))
                     .arg(QString::fromLatin1(c.investedAmount.text()))
                     .arg(c.heldBefore)
                     .arg(c.executionStatus.join(QLatin1Char('|')));
    }
    // Semicolons join the parts; a text holding one could make two different readings print alike.
    return parts.join(QLatin1Char(';'));
}
