// Reading CSV records through zlib when the data is gzip.
#include "CsvRecords.h"

#include "platform/AppError.h"

#include <zlib.h>

#include <algorithm>

namespace {

// 256 KiB are read from the device at a time; the inflate output buffer has the same size.
constexpr qint64 kChunkBytes = 1 << 18;

// Never returns: the AppError names the line reached so far.
[[noreturn]] void refuse(qint64 line, const QString &what)
{
    throw AppError(QStringLiteral("Line %1: %2").arg(line).arg(what));
}

} // namespace

// zlib's stream state. It is made only when the data starts as gzip and is ended with the
// CsvRecords that owns it.
struct CsvRecords::Inflater
{
    z_stream stream{};
    bool ended = true; // between gzip members, or before the first
    std::vector<char> out = std::vector<char>(kChunkBytes);
    Inflater()
    {
        // 15 + 16: a gzip header and trailer around the deflate data.
        if (inflateInit2(&stream, 15 + 16) != Z_OK)
            throw AppError(QStringLiteral("Cannot start decompressing"));
    }
    ~Inflater() { inflateEnd(&stream); }
};

CsvRecords::CsvRecords(QIODevice &device) : device_(device) {}

CsvRecords::~CsvRecords() = default;

// Feeds one compressed chunk through zlib and appends all the text it yields to text_. Output
// passes through the fixed buffer, so one chunk can take several rounds.
void CsvRecords::inflateInto(const char *data, qint64 size)
{
    z_stream &s = inflater_->stream;
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    // size is at most kChunkBytes, so it fits a uInt.
    s.avail_in = uInt(size);
    std::vector<char> &out = inflater_->out;
    while (s.avail_in > 0) {
        if (inflater_->ended) {
            inflateReset(&s); // a further member, as `cat a.gz b.gz` makes
            inflater_->ended = false;
        }
        s.next_out = reinterpret_cast<Bytef *>(out.data());
        s.avail_out = uInt(out.size());
        const int result = inflate(&s, Z_NO_FLUSH);
        // Z_BUF_ERROR only means no progress could be made and is not treated as damage; every
        // other code apart from Z_OK and Z_STREAM_END is.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            refuse(line_, QStringLiteral("the compressed data is damaged (%1)")
                              .arg(QString::fromLatin1(s.msg ? s.msg : "zlib error")));
        // Takes what this round produced: the buffer's size less the space still free.
        text_.append(out.data(), out.size() - s.avail_out);
        // After a member's end, remaining input starts a new member on the next round. Z_BUF_ERROR
        // with output space left means zlib needs more input, so the loop waits for the next
        // chunk.
        if (result == Z_STREAM_END)
            inflater_->ended = true;
        else if (result == Z_BUF_ERROR && s.avail_out != 0)
            break;
    }
}

// Adds the device's next chunk to text_; false at its end.
bool CsvRecords::fill()
{
    if (deviceAtEnd_)
        return false;
    QByteArray chunk = device_.read(kChunkBytes);
    if (chunk.isEmpty()) {
        deviceAtEnd_ = true;
        // A gzip stream that stops inside a member is refused rather than read as shorter text.
        if (inflater_ && !inflater_->ended)
            refuse(line_, QStringLiteral("the compressed file ends early"));
        return false;
    }
    deviceRead_ += chunk.size();
    // Dropping consumed text keeps text_ small. scanned_ and begin_ are offsets into text_, so
    // both shift with it.
    text_.erase(0, begin_); // what earlier records took
    scanned_ -= begin_;
    begin_ = 0;
    if (!sniffed_) {
        sniffed_ = true;
        // Gzip data begins with the bytes 0x1f 0x8b. Only the first chunk is checked, so the
        // choice is made once for the whole device.
        if (chunk.size() >= 2 && quint8(chunk.at(0)) == 0x1f && quint8(chunk.at(1)) == 0x8b)
            inflater_ = std::make_unique<Inflater>();
    }
    const size_t before = text_.size();
    if (inflater_)
        inflateInto(chunk.constData(), chunk.size());
    else
        text_.append(chunk.constData(), size_t(chunk.size()));
    // Decompressed text is counted, not device bytes, so a small gzip file that expands far is
    // still stopped.
    textTotal_ += qint64(text_.size() - before);
    if (textTotal_ > kMaxHistoryBytes)
        refuse(line_, QStringLiteral("the file holds more than 4 GiB of text"));
    return true;
}

bool CsvRecords::next(std::vector<std::string_view> &fields)
{
    for (;;) {
        const size_t size = text_.size();
        // Scanning resumes at scanned_, so text already checked is not checked again after fill.
        // inQuotes_ carries the quote state across chunks.
        for (size_t i = scanned_; i < size; ++i) {
            const char c = text_[i];
            if (c == '"') {
                // A doubled quote flips twice and leaves the state as it was. Newlines inside
                // quotes stay part of the record.
                inQuotes_ = !inQuotes_;
            } else if (c == '\n') {
                ++line_;
                if (!inQuotes_) {
                    size_t end = i;
                    // A CRLF line end loses its CR as well.
                    if (end > 0 && text_[end - 1] == '\r')
                        --end;
                    record_.assign(text_, begin_, end - begin_);
                    begin_ = i + 1;
                    scanned_ = i + 1;
                    recordLine_ = line_ - 1 - qint64(std::count(record_.begin(), record_.end(), '\n'));
                    split(fields);
                    return true;
                }
            }
        }
        scanned_ = size;
        // Checked before reading more, so an endless record or an unclosed quote is refused
        // instead of growing text_ without bound.
        if (qint64(size - begin_) > kMaxRecordBytes)
            refuse(line_, QStringLiteral("a record longer than 1 MiB"));
        if (!fill()) {
            // Text ending in a newline leaves nothing here, so no empty last record is returned.
            if (begin_ >= text_.size())
                return false;
            // The last record, without a line end.
            record_.assign(text_, begin_);
            begin_ = text_.size();
            if (!record_.empty() && record_.back() == '\r')
                record_.pop_back();
            scanned_ = begin_;
            recordLine_ = line_;
            split(fields);
            return true;
        }
    }
}

// Fields are views into record_ or scratch_, so they hold only until the next call to next.
void CsvRecords::split(std::vector<std::string_view> &fields)
{
    fields.clear();
    scratch_.clear();
    scratch_.reserve(record_.size()); // views into it must not move
    const char *p = record_.data();
    const char *end = p + record_.size();
    for (;;) {
        if (p < end && *p == '"') {
            ++p;
            const char *start = p;
            bool doubled = false;
            while (p < end) {
                if (*p == '"') {
                    if (p + 1 < end && p[1] == '"') {
                        doubled = true;
                        p += 2;
                        continue;
                    }
                    break;
                }
                ++p;
            }
            // A field without doubled quotes is viewed in place. A field with them is copied to
            // scratch_ with each pair cut to one quote, so "a""b" gives a"b.
            if (!doubled) {
                fields.emplace_back(start, size_t(p - start));
            } else {
                const size_t from = scratch_.size();
                for (const char *q = start; q < p; ++q) {
                    scratch_.push_back(*q);
                    if (*q == '"')
                        ++q;
                }
                fields.emplace_back(scratch_.data() + from, scratch_.size() - from);
            }
            if (p < end)
                ++p; // the closing quote; text up to the comma is dropped
            while (p < end && *p != ',')
                ++p;
        } else {
            const char *start = p;
            while (p < end && *p != ',')
                ++p;
            fields.emplace_back(start, size_t(p - start));
        }
        // A trailing comma gives one more, empty field, so a,b, yields three fields. An empty
        // record yields one empty field.
        if (p >= end)
            return;
        ++p; // the comma
    }
}
