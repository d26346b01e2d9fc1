// The records of a CSV file, plain or gzip-compressed, read in chunks so that memory stays bounded.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A record longer than this is no loan: the file is refused instead of growing without end.
constexpr qint64 kMaxRecordBytes = 1 << 20;
// Decompressed text beyond this is refused: no marketplace's history comes near it.
constexpr qint64 kMaxHistoryBytes = qint64(4) << 30;

class CsvRecords
{
public:
    // Reads from the device (open for reading), decompressing when its data starts as gzip does.
    explicit CsvRecords(QIODevice &device);
    ~CsvRecords();

    // The next record's fields, unquoted; false at the end. Throws an AppError naming the line for a
    // damaged compressed stream, an overlong record or too much text.
    bool next(std::vector<std::string_view> &fields);
    // The record just read, as written (for lines that are not loans).
    std::string_view recordText() const { return record_; }
    // The line the record just read starts on, from 1.
    qint64 lineNumber() const { return recordLine_; }
    // Bytes of the device consumed so far.
    qint64 deviceBytesRead() const { return deviceRead_; }

private:
    bool fill();
    void inflateInto(const char *data, qint64 size);
    void split(std::vector<std::string_view> &fields);

    QIODevice &device_;
    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
    bool sniffed_ = false;
    bool deviceAtEnd_ = false;
    std::string text_;   // decompressed text not yet taken
    size_t begin_ = 0;   // of text_, where the next record starts
    size_t scanned_ = 0; // of text_, scanned for the record's end
    bool inQuotes_ = false;
    std::string record_;  // the current record without its line end
    std::string scratch_; // unquoted fields that held doubled quotes
    qint64 line_ = 1;
    qint64 recordLine_ = 0;
    qint64 deviceRead_ = 0;
    qint64 textTotal_ = 0;
};
