// Lending Club's loan history files, in the three forms they are shared in.
#include "HistoryReader.h"

#include "CsvRecords.h"
#include "LendingClubFields.h"
#include "ProsperFields.h"
#include "platform/AppError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Only the first five unreadable rows are quoted, though all of them are counted.
constexpr int kExamplesKept = 5;
// Progress is reported and cancelling checked once every 4096 rows.
constexpr qint64 kRowsBetweenCalls = 4096;

// A record starting with this comes before the header and is counted among the other lines.
const char kBanner[] = "Notes offered by Prospectus";
// A record starting with this calls the rows reader's setOutsidePolicy.
const char kPolicyLine[] = "Loans that do not meet the credit policy";

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// Maps the header's names to the needed columns; refuses a header that lacks one.
std::vector<int> neededColumns(const std::vector<std::string_view> &header, qint64 line,
                               const char *const *names, int count)
{
    // -1 marks a column not yet found. When a name repeats, its first header cell wins.
    std::vector<int> at(size_t(count), -1);
    for (size_t i = 0; i < header.size(); ++i) {
        for (int c = 0; c < count; ++c) {
            if (header[i] == names[c] && at[size_t(c)] < 0)
                at[size_t(c)] = int(i);
        }
    }
    QStringList missing;
    for (int c = 0; c < count; ++c) {
        if (at[size_t(c)] < 0)
            missing << QString::fromLatin1(names[c]);
    }
    // A header with none of the needed names is a different file, not a damaged header, and gets
    // its own message.
    if (missing.size() == count)
        throw AppError(
            QStringLiteral("Line %1 is not the header of a loan history file this program knows").arg(line));
    if (!missing.isEmpty())
        throw AppError(QStringLiteral("Line %1: the header lacks the columns %2")
                           .arg(line)
                           .arg(missing.join(QStringLiteral(", "))));
    return at;
}

// A ListingKey column marks a Prosper file; any other header is read as Lending Club's.
bool isProsperHeader(const std::vector<std::string_view> &header)
{
    return std::find(header.begin(), header.end(), std::string_view("ListingKey")) != header.end();
}

// Reads the loan rows after the header with the rows reader of the file's kind.
template <typename Rows> class HistoryRowsReader
{
public:
    HistoryRowsReader(CsvRecords &records, const LoadCallbacks &callbacks, qint64 total)
        : records_(records), callbacks_(callbacks), total_(total)
    {
    }

    // False when cancelled.
    bool read(HistoryFile &file, std::vector<std::string_view> &fields)
    {
        // fields holds the header record on entry, and every loan row must have as many fields.
        headerSize_ = fields.size();
        at_ = neededColumns(fields, records_.lineNumber(), Rows::names(), Rows::kCount);
        Rows rows(file, file.kind == HistoryKind::LendingClubDownload);
        qint64 count = 0;
        while (records_.next(fields)) {
            // The row count is checked before the row is read, so cancelling stops the reading
            // before that row.
            if (++count % kRowsBetweenCalls == 0 && !report())
                return false;
            readRow(file, rows, fields);
        }
        // A file with only unreadable rows quotes the first reason.
        if (file.loans.empty())
            throw AppError(file.unreadableExamples.isEmpty()
                               ? QStringLiteral("The file holds no loans")
                               : QStringLiteral("No loan of the file can be read: %1")
                                     .arg(file.unreadableExamples.first()));
        file.kind = rows.kind();
        file.service = file.kind == HistoryKind::Prosper ? ServiceKind::Prosper : ServiceKind::LendingClub;
        file.inexactCriteria = Rows::inexact();
        // A last report brings progress to the bytes read so far and gives one more chance to
        // cancel.
        return report();
    }

private:
    bool report() const
    {
        if (callbacks_.progress)
            callbacks_.progress(records_.deviceBytesRead(), total_);
        // Without a cancelled callback, the reading always goes on.
        return !(callbacks_.cancelled && callbacks_.cancelled());
    }

    void readRow(HistoryFile &file, Rows &rows, const std::vector<std::string_view> &fields)
    {
        const std::string_view line = records_.recordText();
        // A single field means the record held no comma, so an empty line, which splits into one
        // empty field, ends up here.
        if (fields.size() == 1) {
            // Blank lines, the policy line and the footer's totals.
            if (line.rfind(kPolicyLine, 0) == 0)
                rows.setOutsidePolicy();
            file.otherLines++;
            return;
        }
        if (fields.size() != headerSize_) {
            unreadable(file, QStringLiteral("line %1 has %2 fields, the header %3")
                                 .arg(records_.lineNumber())
                                 .arg(fields.size())
                                 .arg(headerSize_));
            return;
        }
        // Fields are picked by the header positions, so values[c] is the column named
        // Rows::names()[c].
        std::string_view values[Rows::kCount];
        for (int c = 0; c < Rows::kCount; ++c)
            values[c] = fields[size_t(at_[size_t(c)])];
        const std::optional<LcBadField> bad = rows.read(values);
        if (bad)
            unreadable(file, QStringLiteral("line %1, column %2: %3 \"%4\"")
                                 .arg(records_.lineNumber())
                                 .arg(QLatin1String(Rows::names()[bad->column]), bad->what,
                                      text(values[bad->column]).left(40)));
        else if (qint64(file.loans.size()) > kMaxHistoryLoans)
            throw AppError(QStringLiteral("Line %1: more than %2 loans")
                               .arg(records_.lineNumber())
                               .arg(kMaxHistoryLoans));
    }

    static void unreadable(HistoryFile &file, const QString &what)
    {
        file.unreadableRows++;
        if (file.unreadableExamples.size() < kExamplesKept)
            file.unreadableExamples << what;
    }

    CsvRecords &records_;
    const LoadCallbacks &callbacks_;
    qint64 total_;
    size_t headerSize_ = 0;
    std::vector<int> at_;
};

std::optional<HistoryFile> readDevice(QIODevice &device, const LoadCallbacks &callbacks, qint64 total)
{
    // fields views point into records, so they are used only while it lives in this function.
    CsvRecords records(device);
    HistoryFile file;
    std::vector<std::string_view> fields;
    if (!records.next(fields))
        throw AppError(QStringLiteral("The file is empty"));
    // rfind at position 0 tests whether the record starts with the banner.
    if (records.recordText().rfind(kBanner, 0) == 0) {
        file.kind = HistoryKind::LendingClubDownload;
        file.otherLines++;
        if (!records.next(fields))
            throw AppError(QStringLiteral("Line 2: the file ends before the header"));
    }
    // fields holds the header record here, past any banner line.
    const bool read = isProsperHeader(fields)
                          ? HistoryRowsReader<PrRowReader>(records, callbacks, total).read(file, fields)
                          : HistoryRowsReader<LcRowReader>(records, callbacks, total).read(file, fields);
    if (!read)
        return std::nullopt;
    // Releases the spare capacity the loans vector kept while growing.
    file.loans.shrink_to_fit();
    return file;
}

} // namespace

std::optional<HistoryFile> loadHistoryFile(const QString &path, const LoadCallbacks &callbacks)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw AppError(QStringLiteral("File not found: %1").arg(path));
    if (!info.isFile())
        throw AppError(QStringLiteral("%1 is not a regular file").arg(path));
    // This checks the size on disk; text that gzip expands is limited separately while reading.
    if (info.size() > kMaxHistoryFileBytes)
        throw AppError(QStringLiteral("%1 is larger than 4 GiB").arg(path));
    QFile device(path);
    if (!device.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open %1: %2").arg(path, device.errorString()));
    // The size on disk is the progress total, measured against device bytes read, so progress also
    // holds for gzip files.
    return readDevice(device, callbacks, info.size());
}

HistoryFile readHistory(const QByteArray &bytes)
{
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    // Empty callbacks never cancel, so readDevice returns a file here or throws.
    return *readDevice(device, {}, bytes.size());
}
