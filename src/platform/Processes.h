// Starting a companion tool detached, and telling from /proc whether a program of a given name runs.
#pragma once

#include "Seams.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Starts the program with its argument list and no shell, in a new session, as a grandchild that is
// handed to init at once, so the program never has to reap it and no zombie is left behind. Both
// steps share our memory instead of copying it, which starts a tool in about half the time that
// QProcess::startDetached (fork, fork, exec) takes.
// "Minimised" has no meaning here: a tool without a window has nothing to minimise.
// The exec's own error comes back from the grandchild's start, so a file that is not executable or a
// script whose interpreter is missing is reported, not taken for a tool that ended at once.
class SpawnLauncher : public ProcessLauncher
{
public:
    DetachedStart startDetached(const QString &program, const QStringList &arguments,
                                const QString &workingDir) override;
    // The same start in one step, leaving the program our child: its end must be watched by a
    // ProcessEndWatch of an own child, which reaps it and so learns its exit code.
    DetachedStart startWatched(const QString &program, const QStringList &arguments,
                               const QString &workingDir) override;
};

// Whose processes count: another user's program of the same name, or a copy of the tool in another
// folder, says nothing of the tool this program started.
struct ProcessScope
{
    std::optional<uint> user; // the real user id a process must have; none: any user
    QString directory;        // the folder the program's file must lie in; empty: any folder

    // This process's user, and programs in the given folder.
    static ProcessScope ownProgramsIn(const QString &directory);
};

// A program counts as running when a live (not zombie) process has that name as the last component of
// its executable or of its argv[0], or, for a script started through its "#!" line, of its argv[1]
// while the kernel's process name is that script's name (cut to 15 bytes by the kernel), as
// `pidof -x` judges; and, within a scope, when that process runs as the scope's user (the Uid line of
// its status) and the path that named it lies in the scope's folder (a relative path read against the
// process's working directory, a Wine path "Z:\..." as the Unix path it stands for).
class ProcProcessList : public ProcessList
{
public:
    explicit ProcProcessList(QByteArray procRoot = QByteArrayLiteral("/proc"), ProcessScope scope = {});
    bool isRunning(const QByteArray &programName) const override;

private:
    QByteArray root_;
    std::optional<uint> user_;
    QStringList directories_; // the scope's folder as given and as the kernel names it; empty: any
};

// ASCII letters compared without case, every other byte exactly, so an accented letter in another
// case is a different name.
bool sameProgramName(const QByteArray &a, const QByteArray &b);

// The text after the last '/' or '\' (Wine shows a Windows tool's argv[0] as "C:\dir\tool.exe").
QByteArray lastPathComponent(const QByteArray &path);

// Whether the kernel's process name (comm) is the name of this script: its file name, or the first
// 15 bytes of it, which is all the kernel keeps.
bool commNamesScript(const QByteArray &comm, const QByteArray &scriptPath);

// The text of a failed start: the system's text for the error, with the interpreter named when a
// script's "#!" line points at nothing, since "No such file or directory" alone would seem to deny
// that the tool is there.
QString startFailureText(const QString &program, int error);
