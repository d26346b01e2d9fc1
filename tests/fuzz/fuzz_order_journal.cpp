// OrderJournal.jsonl: every line the buyers, a power cut or an editor may have left, read back into
// orders by each of the journal's readers and handed on to everything that shows them: the history's
// rows, totals, charts and CSV, and the run notice. Whatever came before, a good line appended after it
// (as the buyer appends) must still read back.
//
// A first line "repeat <n>" has the bytes after it up to a line "===" written n times, then the rest once:
// a seed of a few lines stands for a journal larger than the 256 KiB the buyer reads back at a time.
#include "FuzzSupport.h"
#include "account/JournalRecord.h"
#include "account/OrderJournal.h"
#include "investing/PurchaseHistory.h"
#include "investing/RunNotices.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

const QDateTime kTime(QDate(2026, 12, 16), QTime(6, 0, 2, 125), Qt::UTC);
const QString kKey = QStringLiteral("20261216T060002.125-4242");

QTemporaryDir *scratch = nullptr;                       // one folder for the whole run
constexpr qint64 kMaxRepeatedBytes = qint64(640) << 10; // two and a half of the recent reader's steps

QByteArray journalOf(const QByteArray &input)
{
    const QByteArray directive = "repeat ";
    const qsizetype lineEnd = input.indexOf('\n');
    if (!input.startsWith(directive) || lineEnd < 0)
        return input;
    bool ok = false;
    const qint64 count = input.mid(directive.size(), lineEnd - directive.size()).toLongLong(&ok);
    if (!ok || count < 0)
        return input;
    const QByteArray rest = input.mid(lineEnd + 1);
    const QByteArray end = "\n===\n";
    const qsizetype split = rest.indexOf(end);
    const QByteArray unit = split < 0 ? rest : rest.left(split + 1);
    const QByteArray after = split < 0 ? QByteArray() : rest.mid(split + end.size());
    if (unit.isEmpty())
        return after;
    return unit.repeated(std::min<qint64>(count, kMaxRepeatedBytes / unit.size())) + after;
}

bool readsBack(const QList<JournalEntry> &entries)
{
    if (entries.isEmpty())
        return false;
    const JournalEntry &last = entries.last();
    return last.key == kKey && last.time == kTime && last.orders.size() == 1 && last.orders[0].loanId == 42 &&
           last.orders[0].requestedAmount == Decimal::whole(25) && last.portfolioId == 7 &&
           last.status.isEmpty();
}

void consume(const QList<JournalEntry> &entries, const QByteArray &loansBought)
{
    for (const JournalEntry &entry : entries)
        (void)entry.settled();
    const QList<HistoryRow> rows = historyRows(entries);
    const QList<HistoryRow> shown = rowsBetween(rows, QDate(2026, 1, 1), QDate(2026, 12, 31));
    (void)historyTotals(rows);
    (void)historyTotals(shown);
    (void)investedByGrade(rows);
    (void)investedByMonth(rows);
    (void)historyCsv(rows);
    (void)runNotice(entries, QDateTime(), loansBought);
    (void)runNotice(entries, kTime, {});
}

// Every line the quick reader takes reads as QJsonDocument reads it, and so does an intent's time.
void sameAsQt(const QByteArray &bytes)
{
    JournalLineReader reader;
    for (const QByteArray &line : bytes.split('\n')) {
        if (journalRecordText(reader.read(line)) != journalRecordText(readJournalLineWithQt(line)))
            std::abort();
        const std::optional<QDateTime> time = reader.intentTime(line);
        const std::optional<QDateTime> byQt = journalIntentTimeWithQt(line);
        if (time.has_value() != byQt.has_value() ||
            (time && (*time != *byQt || time->offsetFromUtc() != byQt->offsetFromUtc())))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    scratch = new QTemporaryDir; // kept until exit
    if (!scratch->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = journalOf(inputBytes(data, size));
    // A repeated journal is there for the readers' steps; the views of its thousand copies of the same
    // lines would only slow the run.
    const bool repeated = bytes.size() > qsizetype(size);
    const QList<JournalEntry> entries = readOrderJournal(bytes);
    if (!repeated) {
        consume(entries, bytes);
        sameAsQt(bytes);
    }

    // The buyer ends a torn last line before it appends; a second intent of a key is not trusted, so
    // the check holds only when the bytes do not already name the appended key.
    const QByteArray line =
        journalIntentLine(kKey, kTime, QStringLiteral("77"), 7,
                          {{42, Decimal::whole(25), QStringLiteral("B"), {}, {}, 10.5, 36}});
    const QByteArray journal = bytes + (bytes.isEmpty() || bytes.endsWith('\n') ? "" : "\n") + line;
    bool named = false;
    for (const JournalEntry &entry : entries)
        named = named || entry.key == kKey;

    const QList<JournalEntry> all = readOrderJournal(journal);
    if (!named && !readsBack(all))
        std::abort(); // a good line is lost to what came before it

    const QString path = scratch->filePath(kOrderJournalFileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(journal) != journal.size())
        std::abort();
    file.close();
    refusalIsFine([&] {
        const QList<JournalEntry> tail = readOrderJournalTail(path, line.size() + 1);
        if (!named && (tail.size() != 1 || !readsBack(tail)))
            std::abort();
        consume(readOrderJournalTail(path, qint64(size % 4096)), {});
    });
    refusalIsFine([&] {
        const QList<JournalEntry> recent = readRecentOrderJournal(path, kTime.addDays(-kOrderMemoryDays));
        if (!named && !readsBack(recent))
            std::abort();
        if (!repeated)
            consume(recent, {});
    });
    return 0;
}
