// What the program did, for the user who comes back after months: start, stop and why, each trigger,
// each buyer's start and end, each error shown, and a crash's reason. One log per program folder in
// the user's state folder, a line per event, rotated to one older file so it stays bounded.
#pragma once

#include "account/AccountJournal.h"
#include "platform/Directories.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// How the session before this one ended, as its log tells.
struct LastSession
{
    enum class End {
        None,     // no log yet: a first start
        Stopped,  // its last line is a stop
        Crashed,  // its last line is a crash with its reason
        Vanished, // neither: killed, or the computer stopped; `when` is its last sign of life
    };
    End end = End::None;
    QDateTime when;
    QString reason;

    bool operator==(const LastSession &) const = default;
};

class ActivityLog
{
public:
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;

    // The log at path; past maxBytes it moves to path + ".1" (the older one goes) and starts afresh.
    explicit ActivityLog(QString path, qint64 maxBytes = kDefaultMaxBytes);

    const QString &path() const { return path_; }
    QString olderPath() const { return path_ + QStringLiteral(".1"); }

    // Appends "<time> <event> <text>" on the disk. A line break in the text becomes " | ", so that one
    // event stays one line. False when the line could not be written (it is lost; the program goes on).
    bool write(const QDateTime &when, const QByteArray &event, const QString &text);

    // Read before the new session writes its first line.
    LastSession lastSession() const;

    // The line as written, without its LF.
    static QByteArray line(const QDateTime &when, const QByteArray &event, const QString &text);

private:
    QString path_;
    qint64 maxBytes_;
};

// <state>/quorvane/logs/<16 hex digits of the program folder>.log; nothing when no state folder is
// named. Touches nothing.
std::optional<QString> activityLogPath(const Directories &dirs, const StatePlaceInputs &inputs);

// The same, with its folders made owner-only; throws AppError when they cannot be used.
QString prepareActivityLogPath(const Directories &dirs, const StatePlaceInputs &inputs);

// What the next start tells the user of an unexpected end: from the log, or from the folder's lock
// that a program no longer running left behind (lockLeftAt, its time). Empty when the last session
// ended well.
QString sessionEndNotice(const LastSession &last, const std::optional<QDateTime> &lockLeftAt);
