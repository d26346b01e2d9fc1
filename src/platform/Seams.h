// The seams through which the program meets the clock, time, files' attributes, processes and the
// user's dialogs; windows receive them at construction so that tests can put fakes in their place.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class WallClock
{
public:
    virtual ~WallClock() = default;
    virtual QDateTime now() const = 0; // local time with milliseconds
};

class Sleeper
{
public:
    virtual ~Sleeper() = default;
    virtual void sleep(int milliseconds) = 0; // blocks the caller
};

// The attribute set of a file as the program's files expect it (hidden Filter.txt, archived filters).
enum class FileAttribute { Archive, Hidden };

class FileAttributes
{
public:
    virtual ~FileAttributes() = default;
    virtual void set(const QString &path, FileAttribute attribute) = 0; // failures are not reported
};

// What became of a detached start.
struct DetachedStart
{
    std::optional<QString> failure; // the system's reason why it could not be started
    qint64 pid = 0;                 // the process started, when the launcher knows it
    bool child = false;             // a child of ours, which whoever watches its end must reap

    bool operator==(const DetachedStart &) const = default;
};

class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // Starts the program detached, with exactly these arguments and no shell. Tells the system's reason
    // when it could not be started (not executable, no interpreter, ...), else the new process's id.
    virtual DetachedStart startDetached(const QString &program, const QStringList &arguments,
                                        const QString &workingDir) = 0;
    // The same start for a program whose end the caller watches (ProcessEndWatch): it may be left a
    // child of ours, so that its exit code can be read; it still runs on when we end.
    virtual DetachedStart startWatched(const QString &program, const QStringList &arguments,
                                       const QString &workingDir)
    {
        return startDetached(program, arguments, workingDir);
    }
};

class ProcessList
{
public:
    virtual ~ProcessList() = default;
    virtual bool isRunning(const QByteArray &programName) const = 0;
};

struct FileDialogRequest
{
    QString title;
    QString nameFilter;    // Qt form, "Filter Files (*.flt)"
    QString defaultSuffix; // added to a typed name without extension
    QString initialFile;
};

class UserDialogs
{
public:
    virtual ~UserDialogs() = default;
    virtual void showError(const QString &text) = 0; // error icon, the application's title
    // The same error message box, shown without waiting for it to be closed: for a failure found by a
    // timer, which must not stop the timer's handler nor stack one waiting box per tick.
    virtual void postError(const QString &text) = 0;
    virtual void showInformation(const QString &text) = 0; // OK button; returns when closed
    virtual bool askYesNo(const QString &text) = 0;        // warning; true only for Yes
    virtual std::optional<QString> openFileName(const FileDialogRequest &request) = 0;
    virtual std::optional<QString> saveFileName(const FileDialogRequest &request) = 0;
};

class PageOpener
{
public:
    virtual ~PageOpener() = default;
    // How an opener ended: an empty text when it ended well, else why it failed.
    using Ended = std::function<void(const QString &failure)>;
    // Opens the local page in a new, visible browser window without waiting for the browser; throws
    // AppError with the system's text when nothing could be started. Whatever is learnt later of the
    // outcome, at any time, reaches ended from the event loop of the calling thread.
    virtual void open(const QString &path, Ended ended) = 0;
};
