// "Start at login": an XDG autostart entry that starts this program folder when the user logs in, so
// that a restart of the computer does not silently end investing. Off until the user turns it on.
#pragma once

#include "platform/Directories.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What decides where the entry goes and what it starts.
struct AutostartPlace
{
    QString configHome; // XDG_CONFIG_HOME, empty when unset
    QString dataHome;   // XDG_DATA_HOME, empty when unset
    QString home;       // HOME
    QString launcher;   // the installed "quorvane" command, empty when there is none

    static AutostartPlace ofProcess();
};

// <config>/autostart/io.quorvane.Quorvane-<16 hex digits of the program folder>.desktop, one per folder;
// nothing when no folder is named. Touches nothing.
std::optional<QString> autostartEntryPath(const Directories &dirs, const AutostartPlace &place);

// The command the entry runs: the installed launcher when this is the folder it lays out (so that an
// upgrade reaches the folder at login too), else this folder's program itself.
QString autostartCommand(const Directories &dirs, const QString &programName, const AutostartPlace &place);

// The entry's bytes: the command (quoted as the desktop entry rules ask), started in workingDir.
QByteArray autostartEntry(const QString &command, const QString &workingDir);

// The argument as the Exec key holds it: quoted and escaped where it has a reserved character.
QString desktopExecArgument(const QString &argument);

// Writes (on) or removes (off) the entry; throws AppError with the reason when it cannot.
void setAutostart(const QString &entryPath, bool on, const QByteArray &entry);
bool autostartIsOn(const QString &entryPath);
