// Small system calls on paths, for callers that word their own errors: a path's status, folders,
// removal, the user's identity and the durable append.
#pragma once

#include <QByteArray>
#include <QString>

enum class FileKind { Missing, Regular, Directory, Link, Other };

struct FileStatus
{
    FileKind kind = FileKind::Missing;
    int error = 0;  // Missing: the errno of the look (ENOENT when nothing is there)
    uint owner = 0; // user id
    uint mode = 0;  // permission bits (07777)
};

enum class Links { Follow, DoNotFollow };

// What the path names now. DoNotFollow looks at a link itself (lstat).
FileStatus fileStatus(const QString &path, Links links);

// Each returns 0 or the errno.
int makeFolder(const QString &path, uint mode); // mkdir: the umask still applies
int changeMode(const QString &path, uint mode);
int unlinkFile(const QString &path);

uint realUserId();
uint effectiveUserId();

// The system's text for an errno, in the locale's encoding.
QString systemErrorText(int err);

// Appends bytes with one write and returns once they are on the disk, and for a file it created, its
// name too. OnNewLine: a last line left without its LF (a power cut during a write) is ended first, so
// that it stays one bad line instead of swallowing these bytes. A new file is created 0600.
enum class AppendStart { AnyByte, OnNewLine };
struct DurableAppend
{
    enum class Failure { None, Open, Write, Sync };
    Failure failure = Failure::None;
    int error = 0; // the errno; Write with 0: the disk took only part (full)
};
DurableAppend appendDurably(const QString &path, const QByteArray &bytes, AppendStart start);
