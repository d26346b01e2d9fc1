// Reading the order journal: whole, its tail, or the buyer's recent orders, streamed from the file.
#include "JournalRecord.h"
#include "OrderJournal.h"

#include "platform/AppError.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 kRecentChunkBytes = qint64(256) << 10;
constexpr int kRecentSlackDays = 1; // an intent may follow one written a little later (the clock set back)
// The buyer's reader holds one line at a time; a longer one is no buyer's (a loan takes some 150 bytes of
// an intent) and is skipped like any other line that does not read.
constexpr qsizetype kLongestRecentLine = qsizetype(16) << 20;

// The orders of lines given in the order they were written: an outcome applies to the intent of its
// key, the last one wins.
class JournalBuilder
{
public:
    // since: intents written before it are left out, as soon as they are read.
    // In UTC: a local time is turned into an instant by the C library on every comparison.
    explicit JournalBuilder(const std::optional<QDateTime> &since = std::nullopt)
        : since_(since ? std::optional<QDateTime>(since->toUTC()) : std::nullopt)
    {
    }

    void add(QByteArrayView line)
    {
        std::optional<JournalRecord> record = reader_.read(line);
        if (!record)
            return;
        if (record->kind == JournalRecord::Kind::Intent) {
            if (byKey_.contains(record->key))
                return; // a key names one order; a second intent for it is not trusted
            const QDateTime &time = record->time;
            const bool kept = !since_ || !time.isValid() || time >= *since_;
            byKey_.insert(record->key, kept ? entries_.size() : -1); // a left-out order keeps its key
            if (kept)
                entries_.append(std::move(record->intent));
            return;
        }
        const auto found = byKey_.constFind(record->key);
        if (found == byKey_.constEnd() || *found < 0)
            return;
        JournalEntry &entry = entries_[*found];
        JournalOutcome &outcome = record->outcome;
        if (!outcome.orderId.isEmpty())
            entry.orderId = outcome.orderId; // kept when a later outcome does not repeat it
        entry.status = outcome.status;
        entry.confirmations = std::move(outcome.confirmations);
        entry.orderInstructId = outcome.orderInstructId;
        entry.error = outcome.error;
        entry.outcomeTime = record->time;
    }

    QList<JournalEntry> take() { return std::move(entries_); }

private:
    std::optional<QDateTime> since_;
    JournalLineReader reader_;
    QList<JournalEntry> entries_;
    QHash<QString, qsizetype> byKey_;
};

// Every line ended by LF; a last one without it was cut short while being written.
template <typename Each> void forEachLine(QByteArrayView bytes, Each each)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        const void *found = std::memchr(bytes.data() + start, '\n', size_t(bytes.size() - start));
        if (!found)
            return;
        const qsizetype end = static_cast<const char *>(found) - bytes.data();
        each(bytes.sliced(start, end - start));
        start = end + 1;
    }
}

QByteArray readAt(QFile &file, const QString &path, qint64 at, qint64 length)
{
    if (!file.seek(at))
        throw AppError::cannotOpenFile(path);
    const QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        throw AppError::streamReadError();
    return bytes;
}

// The time of the first whole intent line in the region (its first line may be cut), if there is one.
std::optional<QDateTime> firstIntentTime(JournalLineReader &reader, QByteArrayView region)
{
    std::optional<QDateTime> first;
    const qsizetype cut = region.indexOf('\n') + 1;
    if (cut == 0)
        return first;
    forEachLine(region.sliced(cut), [&](QByteArrayView line) {
        if (!first)
            first = reader.intentTime(line);
    });
    return first;
}

// Where the buyer starts reading: the start of the step (counted from the end) whose first intent is
// older than the horizon, or of the file.
qint64 recentStart(QFile &file, const QString &path, qint64 size, const QDateTime &horizon)
{
    JournalLineReader reader;
    QByteArray newerHead; // the next step's bytes up to its first LF, which ends this step's last line
    qint64 start = size;
    while (start > 0) {
        const qint64 length = qMin(start, kRecentChunkBytes);
        start -= length;
        const QByteArray bytes = readAt(file, path, start, length);
        if (start > 0) {
            const std::optional<QDateTime> first = firstIntentTime(reader, bytes + newerHead);
            if (first && *first < horizon)
                break;
        }
        newerHead = bytes.left(bytes.indexOf('\n') + 1);
    }
    return start;
}

// Hands each whole line from `start` to `end` of the file to the builder, holding one step and one line
// at a time. A first line that starts before `start` is passed over.
void streamLines(QFile &file, const QString &path, qint64 start, qint64 end, JournalBuilder &builder)
{
    QByteArray partial;        // a line begun in an earlier step
    bool skipping = start > 0; // passing over the rest of a cut or overlong line
    for (qint64 at = start; at < end; at += kRecentChunkBytes) {
        const QByteArray bytes = readAt(file, path, at, qMin(kRecentChunkBytes, end - at));
        qsizetype from = 0;
        while (from < bytes.size()) {
            const qsizetype lf = bytes.indexOf('\n', from);
            const QByteArrayView piece =
                QByteArrayView(bytes).sliced(from, (lf < 0 ? bytes.size() : lf) - from);
            if (lf < 0) {
                skipping = skipping || partial.size() + piece.size() > kLongestRecentLine;
                if (skipping)
                    partial.clear();
                else
                    partial.append(piece);
                break;
            }
            if (!skipping && partial.isEmpty()) {
                builder.add(piece);
            } else if (!skipping) {
                partial += piece;
                builder.add(partial);
            }
            partial.clear();
            skipping = false;
            from = lf + 1;
        }
    }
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
    JournalBuilder builder;
    forEachLine(bytes, [&](QByteArrayView line) { builder.add(line); });
    return builder.take();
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

QList<JournalEntry> readRecentOrderJournal(const QString &path, const QDateTime &since)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile file(path);
    // Only a plain file is opened: a FIFO of that name would wait for a writer.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw AppError::cannotOpenFile(path);
    const qint64 size = file.size();
    const qint64 start = recentStart(file, path, size, since.addDays(-kRecentSlackDays).toUTC());
    JournalBuilder builder(since);
    streamLines(file, path, start, size, builder);
    return builder.take();
}
