// The activity log: lines appended durably, the file rotated once it is full, the last line read back.
#include "ActivityLog.h"

#include "account/BuyerLocks.h"
#include "platform/AppError.h"
#include "platform/CrashRecord.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

namespace {

// Only this many bytes from the end are read, so finding the last line costs the same however
// large the log has grown.
constexpr qint64 kTailBytes = 64 * 1024; // the last line is well within it
const QByteArray kStopEvent = QByteArrayLiteral("stop");
const QByteArray kCrashEvent = QByteArrayLiteral("crash");

// Empty when the file is missing or cannot be opened, which lastSession treats as no line. For a
// 100 000-byte file it seeks to 100 000 − 65 536 = 34 464 and reads the rest. The first line read
// may then start partway through, but only the last line is used.
QByteArray fileTail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > kTailBytes)
        file.seek(file.size() - kTailBytes);
    return file.readAll();
}

// Walks the lines from the end and skips blank ones, so the trailing LF after the last line does
// not count: "a\nb\n\n" gives "b". It is empty only when every line is blank.
QByteArray lastLine(const QByteArray &tail)
{
    const QList<QByteArray> lines = tail.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QByteArray trimmed = line->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

// Converted to the user's present zone for the notice, whatever offset the line was written with.
QString shownTime(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

ActivityLog::ActivityLog(QString path, qint64 maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}

QByteArray ActivityLog::line(const QDateTime &when, const QByteArray &event, const QString &text)
{
    QString flat = text;
    // CRLF is replaced before a lone CR or LF; otherwise "a\r\nb" would become "a |  | b".
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    flat.replace(QLatin1Char('\r'), QStringLiteral(" | "));
    flat.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    // The zone's offset always written, "+00:00" too, as the crash line has it.
    const int offset = when.offsetFromUtc();
    // Worked example: an offset of −16 200 s gives 270 minutes, so "-04:30". An offset of 3 600 s
    // gives "+01:00".
    const int minutes = std::abs(offset) / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // The time format carries no offset of its own, so the zone is appended directly. The line
    // then has the shape "<time><zone> <event>[ <text>]", and lastSession splits it at its first
    // two spaces. An event that contains a space would be split wrongly.
    QByteArray out = (when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + zone).toUtf8() + ' ' + event;
    // Empty text adds no trailing space.
    if (!flat.isEmpty())
        out += ' ' + flat.toUtf8();
    return out;
}

bool ActivityLog::write(const QDateTime &when, const QByteArray &event, const QString &text)
{
    // A crash's line keeps to the zone of the lines before it, also across a change of daylight time.
    setCrashTimeOffset(when.offsetFromUtc());
    const QByteArray bytes = line(when, event, text) + '\n';
    const QFileInfo current(path_);
    // The log rotates only when it already has content, so a single line longer than maxBytes
    // still goes into the fresh file instead of rotating an empty one. Worked example: with
    // maxBytes 1 048 576, a file of 1 048 500 bytes and a 100-byte line, 1 048 600 > 1 048 576, so
    // the log rotates.
    if (current.exists() && current.size() > 0 && current.size() + bytes.size() > maxBytes_) {
        // QFile::rename does not replace an existing target, so the older file is removed first.
        // The results of both calls are ignored: if the rename fails, the line is appended to the
        // full file.
        QFile::remove(olderPath());
        QFile::rename(path_, olderPath());
    }
    // The line counts as written only when the append reports no failure. Any other outcome
    // returns false, and the caller carries on.
    return appendDurably(path_, bytes, AppendStart::OnNewLine).failure == DurableAppend::Failure::None;
}

LastSession ActivityLog::lastSession() const
{
    QByteArray last = lastLine(fileTail(path_));
    if (last.isEmpty())
        last = lastLine(fileTail(olderPath())); // rotated just before the end
    if (last.isEmpty())
        return {};
    // Worked example: "<time> crash out of memory" gives the event "crash" and the rest "out of
    // memory". For "<time> stop", eventEnd is −1, so the event is everything after the time and
    // the rest is empty.
    const qsizetype timeEnd = last.indexOf(' ');
    const qsizetype eventEnd = timeEnd < 0 ? -1 : last.indexOf(' ', timeEnd + 1);
    // Qt::ISODate reads back the offset that line() wrote. A time that cannot be parsed gives an
    // invalid QDateTime, which is returned unchanged.
    const QDateTime when = QDateTime::fromString(QString::fromUtf8(last.left(timeEnd)), Qt::ISODate);
    const QByteArray event =
        timeEnd < 0 ? QByteArray() : last.mid(timeEnd + 1, eventEnd < 0 ? -1 : eventEnd - timeEnd - 1);
    const QString rest = eventEnd < 0 ? QString() : QString::fromUtf8(last.mid(eventEnd + 1));
    if (event == kStopEvent)
        return {LastSession::End::Stopped, when, rest};
    if (event == kCrashEvent)
        return {LastSession::End::Crashed, when, rest};
    // Any other event, such as a trigger or a start, means the session wrote no end line, so it
    // counts as Vanished with no reason.
    return {LastSession::End::Vanished, when, {}};
}

std::optional<QString> activityLogPath(const Directories &dirs, const StatePlaceInputs &inputs)
{
    const std::optional<QString> accounts = accountJournalDirectory(inputs);
    if (!accounts)
        return std::nullopt;
    // One log per program folder, named as its raise channel is: programs of other folders run apart.
    QString folder = QDir(dirs.program).canonicalPath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(dirs.program);
    // The key is the first 16 hex digits of the SHA-1 of the folder path, hashed just as
    // autostartEntryPath hashes it, so each folder's log and login entry share one key.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    // chopped(1) drops the journal folder path's last character, and path() then takes the folder
    // above it. The logs folder goes there.
    const QString quorvane = QFileInfo(accounts->chopped(1)).path();
    return quorvane + QStringLiteral("/logs/") + key + QStringLiteral(".log");
}

QString prepareActivityLogPath(const Directories &dirs, const StatePlaceInputs &inputs)
{
    const std::optional<QString> path = activityLogPath(dirs, inputs);
    if (!path)
        throw AppError(QStringLiteral("Cannot keep the activity log: neither XDG_STATE_HOME nor HOME names a "
                                      "folder"));
    const QString logs = QFileInfo(*path).path();
    const QString quorvane = QFileInfo(logs).path();
    const QString state = QFileInfo(quorvane).path();
    // The lambda always throws, so a failed folder never returns to the loop.
    const auto unusable = [](const QString &folder, const QString &why) {
        throw AppError(QStringLiteral("Cannot use the folder of the activity log %1: %2")
                           .arg(QDir::toNativeSeparators(folder), why));
    };
    // The state folder is only created when it is missing, and it is left as it is. Only the two
    // folders below it go through preparePrivateFolder, the parent first so that logs is made
    // inside a prepared folder.
    if (!QFileInfo(state).isDir() && !QDir().mkpath(state))
        unusable(state, QStringLiteral("it cannot be created"));
    for (const QString &folder : {quorvane, logs})
        preparePrivateFolder(folder, inputs.uid, [&](const QString &why) { unusable(folder, why); });
    return *path;
}

QString sessionEndNotice(const LastSession &last, const std::optional<QDateTime> &lockLeftAt)
{
    QString what;
    switch (last.end) {
    case LastSession::End::Crashed:
        what = QStringLiteral("The last session ended unexpectedly at %1: %2.")
                   .arg(shownTime(last.when), last.reason);
        break;
    case LastSession::End::Vanished:
        what =
            QStringLiteral("The last session ended unexpectedly after %1, the last time it wrote to its log "
                           "(it was ended from outside, or the computer stopped).")
                .arg(shownTime(last.when));
        break;
    case LastSession::End::None:
    case LastSession::End::Stopped:
        // A log that is missing or ended with a stop still produces a notice when a lock was left
        // behind. Otherwise the empty result means there is nothing to show.
        if (!lockLeftAt)
            return {};
        what = QStringLiteral("The last session ended unexpectedly: the session started at %1 left the "
                              "folder's lock behind, which this one has taken over.")
                   .arg(shownTime(*lockLeftAt));
        break;
    }
    // Every non-empty notice ends with the same advice on resuming investing.
    return what +
           QStringLiteral(" Investing stopped with it; check \"Start Investing\" in the investing window "
                          "to go on. \"Show log\" in the File menu tells what it did.");
}
