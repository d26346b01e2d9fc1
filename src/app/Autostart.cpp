// The autostart entry: its place, its command and its text.
#include "Autostart.h"

#include "platform/AppError.h"
#include "platform/TextFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// An absolute folder from the variable, else HOME joined with the fallback, else nothing.
std::optional<QString> baseFolder(const QString &variable, const QString &home, const QString &fallback)
{
    // A relative value is ignored, and the path falls back to HOME. Worked example: with
    // XDG_CONFIG_HOME unset and HOME "/home/u", this gives "/home/u/.config".
    if (!variable.isEmpty() && QDir::isAbsolutePath(variable))
        return QDir::cleanPath(variable);
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return QDir::cleanPath(QDir(home).filePath(fallback));
    return std::nullopt;
}

QString canonicalFolder(const QString &folder)
{
    // Symlinks are resolved when the folder exists; otherwise the cleaned path is used, so hashing
    // and comparing also work for folders not yet made.
    const QString canonical = QDir(folder).canonicalPath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

} // namespace

AutostartPlace AutostartPlace::ofProcess()
{
    // The launcher is looked up by name on PATH and is empty when none is found.
    return {qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME"),
            qEnvironmentVariable("HOME"), QStandardPaths::findExecutable(QStringLiteral("quorvane"))};
}

std::optional<QString> autostartEntryPath(const Directories &dirs, const AutostartPlace &place)
{
    const std::optional<QString> config = baseFolder(place.configHome, place.home, QStringLiteral(".config"));
    if (!config)
        return std::nullopt;
    // This is the same 16-hex-digit key as the activity log's, so each program folder has exactly
    // one entry.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(canonicalFolder(dirs.program).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16));
    return *config + QStringLiteral("/autostart/io.quorvane.Quorvane-") + key + QStringLiteral(".desktop");
}

QString autostartCommand(const Directories &dirs, const QString &programName, const AutostartPlace &place)
{
    const std::optional<QString> data =
        baseFolder(place.dataHome, place.home, QStringLiteral(".local/share"));
    // The launcher is used only when one was found and the program folder is the same folder as
    // that name under the data home, after both are resolved.
    if (!place.launcher.isEmpty() && data &&
        canonicalFolder(dirs.program) == canonicalFolder(*data + QStringLiteral("/quorvane")))
        return desktopExecArgument(place.launcher);
    return desktopExecArgument(dirs.programFile(programName));
}

QString desktopExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
    // An empty argument, or any reserved character in it, makes the whole argument quoted.
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);
    QString out;
    for (const QChar c : argument) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                      c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        // A percent sign is doubled whether or not the argument is quoted: "50%" becomes "50%%".
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%'); // a field code otherwise
        out += c;
    }
    if (quote)
        out = QLatin1Char('"') + out + QLatin1Char('"');
    // The key's value is a string whose own escape is the backslash.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return out;
}

QByteArray autostartEntry(const QString &command, const QString &workingDir)
{
    QString path = QDir::cleanPath(workingDir);
    // The Path key gets only the string-level backslash escape, not Exec quoting.
    path.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A single arg() call with two values fills %1 and %2 in one pass, so a % inside the command
    // or path is not read as a further placeholder.
    const QString text =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Quorvane\n"
                       "Comment=Starts Quorvane at login so that it invests at its trigger times\n"
                       "Exec=%1\n"
                       "Path=%2\n"
                       "Icon=io.quorvane.Quorvane\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(command, path);
    return text.toUtf8();
}

bool autostartIsOn(const QString &entryPath)
{
    // The entry counts as on whenever its file exists; its contents are not read.
    return QFileInfo(entryPath).isFile();
}

void setAutostart(const QString &entryPath, bool on, const QByteArray &entry)
{
    if (!on) {
        QFile file(entryPath);
        // Removing an entry that is not there is not an error.
        if (file.exists() && !file.remove())
            throw AppError(QStringLiteral("Cannot remove the login entry %1: %2")
                               .arg(QDir::toNativeSeparators(entryPath), file.errorString()));
        return;
    }
    const QString folder = QFileInfo(entryPath).path();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create folder %1").arg(QDir::toNativeSeparators(folder)));
    writeFileAtomic(entryPath, entry, FileErrors::Stream);
}
