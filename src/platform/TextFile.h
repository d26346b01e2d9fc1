// Text-file rules shared by every file format: the line reader, whole-file loads and the CR LF writer.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// How a failing file operation is reported: as a stream ("Cannot create file %s") or by the
// input/output result texts ("File access denied", "Disk full", ...).
enum class FileErrors { Stream, IoResult };

// Reads lines the way every settings and filter file is read: a line ends at CR and an LF right
// behind it is consumed; a lone LF is ordinary text; byte 26 ends the data; past the end every
// read gives an empty text.
class LineReader
{
public:
    explicit LineReader(QByteArray data);

    QByteArray readLine();
    bool atEnd() const { return pos_ >= data_.size(); }

    // A whole number as the filter-file counts are read: blanks and line breaks before it are
    // skipped, it ends at the first blank or control character, the rest of its line is dropped.
    // Missing because the data ended: 0. Not a number: throws "Invalid numeric input".
    qint64 readCountLine();

private:
    QByteArray data_;
    qsizetype pos_ = 0;
};

// Splits a whole file into lines ending at CR LF, a lone CR or a lone LF. A line break at the very
// end gives no extra empty line.
QList<QByteArray> splitAnyLineEnds(const QByteArray &data);

// The text of a file loaded into a text pane: a NUL byte ends it, line ends are kept as they are.
QByteArray paneText(const QByteArray &data);

// Every line followed by CR LF, the last included.
QByteArray joinCrLf(const QList<QByteArray> &lines);

bool fileExists(const QString &path); // a file, not a directory
void removeFileQuietly(const QString &path);

// What a whole-file read takes at most unless its caller says otherwise: the settings, trigger,
// last-filter, hand-off and result files are a few hundred bytes in use.
constexpr qint64 kSmallFileMaxBytes = 4 * 1024 * 1024;

// What a whole-file read refuses beyond its size cap.
struct FileReadRules
{
    qint64 maxBytes = kSmallFileMaxBytes;
    bool refuseLinks = false; // a symbolic link at the path is refused, never followed
    bool ownerOnly = false;   // a file its group or others have any access to is refused
};

// The bytes of a whole-file read, or why there are none. Each caller words the failure its own way.
struct FileRead
{
    enum class Failure { None, Missing, Link, Open, NotRegular, OthersHaveAccess, TooLarge, Read };
    Failure failure = Failure::None;
    int error = 0;          // Open, Read: the errno
    bool directory = false; // NotRegular: it is a directory
    uint mode = 0;          // OthersHaveAccess: the file's permission bits
    QByteArray bytes;
};

// The one whole-file reader. Only a regular file is ever opened: a FIFO, socket or device (which could
// block for ever, never end, or act on being opened) is refused at once, and so is a file larger than the
// cap, so that a damaged or hostile file can neither hang the program nor exhaust its memory. A file is
// judged again by what was opened, so that nothing swapped in between the look and the open is read.
FileRead readFile(const QString &path, const FileReadRules &rules);

// The whole content of a regular file. Anything else (a FIFO, socket or device, which could block for
// ever or never end) is refused at once like a file that cannot be opened, and so is a file larger than
// maxBytes, so that a damaged or hostile file can neither hang the program nor exhaust its memory.
QByteArray readWholeFile(const QString &path, FileErrors errors, qint64 maxBytes = kSmallFileMaxBytes);

// Replaces the file at path in one step (QSaveFile): a reader sees the old or the new content, never a
// part, and a failed write leaves the old file whole. A symbolic link is written through to the file it
// names, and a replaced file keeps its permissions. A target without any write permission (read-only)
// or that is not a regular file is refused with the access error, never replaced.
// Where the folder cannot take a new file but the target is writable, the target is written in place;
// then a failed write can leave it partly written.
enum class FileAccess { Normal, OwnerOnly }; // OwnerOnly: created 0600, an existing file kept at most 0600
// QSaveFile::commit always flushes the data to the disk before the replace (fdatasync). A hand-off file,
// read at once by another program and rewritten at every use, does not need that wait, so it is replaced
// through a temporary file of its own without it: measured on ext4, the wait put the buyer's start
// 11 ms (median; 28 ms at p95) after the trigger second's start instead of 3.4 ms.
enum class FileSync { Durable, HandOff };
void writeFileAtomic(const QString &path, const QByteArray &bytes, FileErrors errors,
                     FileAccess access = FileAccess::Normal, FileSync sync = FileSync::Durable);

// How the file already at the path is treated. Shared: as writeFileAtomic describes. Private (a file of
// secrets): a link or anything but a regular file is refused, a read-only file is replaced like any
// other, the file is never written in place, and an owner-only file is always 0600.
enum class FileTarget { Shared, Private };
struct FileWriteRules
{
    FileAccess access = FileAccess::Normal;
    FileSync sync = FileSync::Durable;
    FileTarget target = FileTarget::Shared;
};

// Why an atomic write failed, for callers that word it their own way.
struct FileWrite
{
    // Create: no new file could be made (or the target was refused); Write: writing its bytes failed;
    // Replace: putting it in the target's place failed. The old file is whole after each.
    enum class Failure { None, Link, NotRegular, Create, Write, Replace };
    Failure failure = Failure::None;
    int error = 0;  // the errno (EIO where none was told)
    QString reason; // the file device's own words, for Write and Replace
};

// The one atomic writer, behind writeFileAtomic.
FileWrite replaceFile(const QString &path, const QByteArray &bytes, const FileWriteRules &rules);
