// Telling from /proc whether a program of a given name runs, and whose it is.
#include "Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// The kernel keeps this many bytes of a process name (TASK_COMM_LEN less its NUL).
constexpr qsizetype kCommBytes = 15;
// PATH_MAX; enough of /proc/<pid>/cmdline for argv[0] and argv[1], since a longer path cannot be started.
constexpr size_t kLinkBytes = 4096;
constexpr size_t kCmdlineBytes = 2 * kLinkBytes + 2;
constexpr size_t kStatBytes = 512;
constexpr size_t kStatusBytes = 4096; // the Uid line is in its first lines
// One read: /proc hands a small file over whole, and a second read of cmdline would walk the other
// process's memory again only to find its end. -1 when the file cannot be read.
ssize_t readProcFile(const char *path, char *buffer, size_t size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    return got;
}

// "<root>/<pid>/" with room for the entry's name behind it, built once per process.
class EntryPath
{
public:
    EntryPath(const QByteArray &root, const char *pid)
    {
        const int length = std::snprintf(path_.data(), path_.size(), "%s/%s/", root.constData(), pid);
        dirLength_ = length < 0 ? 0 : std::min(size_t(length), path_.size() - 1);
    }
    const char *operator()(const char *entry)
    {
        std::snprintf(path_.data() + dirLength_, path_.size() - dirLength_, "%s", entry);
        return path_.data();
    }

private:
    std::array<char, 512> path_{};
    size_t dirLength_ = 0;
};

struct ProcStat
{
    QByteArray comm;
    char state = '?';
};

// "/proc/<pid>/stat" reads "pid (comm) S ..."; comm may itself hold ')' and blanks, so the last ')'
// ends it.
bool readStat(EntryPath &path, ProcStat &stat)
{
    std::array<char, kStatBytes> buffer;
    const ssize_t size = readProcFile(path("stat"), buffer.data(), buffer.size());
    if (size <= 0)
        return false;
    const QByteArray text = QByteArray::fromRawData(buffer.data(), size);
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close < open || close + 2 >= text.size())
        return false;
    stat.comm = text.mid(open + 1, close - open - 1);
    stat.state = text.at(close + 2);
    return true;
}

bool isLiveState(char state)
{
    return state != 'Z' && state != 'X' && state != 'x';
}

bool allDigits(const char *name)
{
    if (*name == '\0')
        return false;
    for (; *name != '\0'; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

// The paths that name the program in a live process: its executable's link, its argv[0], a script's
// argv[1], those that have the name. Empty when the process is no such program or has ended. Without
// a folder to look for, the first is enough.
QList<QByteArray> namingPaths(EntryPath &path, const QByteArray &programName, bool all)
{
    std::array<char, kLinkBytes> link;
    const ssize_t linkSize = ::readlink(path("exe"), link.data(), link.size());
    // Kernel threads and zombies have no executable; a running process we may not look into still
    // shows its argv.
    if (linkSize < 0 && errno == ENOENT)
        return {};

    QList<QByteArray> named;
    if (linkSize > 0) {
        const QByteArray executable(link.data(), linkSize);
        if (sameProgramName(lastPathComponent(executable), programName))
            named << executable;
    }
    ProcStat stat;
    bool statRead = false;
    if (named.isEmpty() || all) {
        std::array<char, kCmdlineBytes> cmdline;
        const ssize_t size = readProcFile(path("cmdline"), cmdline.data(), cmdline.size());
        const QByteArray text = QByteArray::fromRawData(cmdline.data(), qMax<ssize_t>(size, 0));
        const qsizetype end0 = text.indexOf('\0');
        const QByteArray argv0 = end0 < 0 ? text : text.left(end0);
        if (!argv0.isEmpty() && sameProgramName(lastPathComponent(argv0), programName))
            named << QByteArray(argv0.constData(), argv0.size());
        if (end0 >= 0 && end0 + 1 < text.size()) {
            const qsizetype end1 = text.indexOf('\0', end0 + 1);
            const QByteArray argv1 = text.mid(end0 + 1, end1 < 0 ? -1 : end1 - end0 - 1);
            if ((named.isEmpty() || all) && sameProgramName(lastPathComponent(argv1), programName)) {
                statRead = readStat(path, stat);
                if (statRead && commNamesScript(stat.comm, argv1))
                    named << argv1;
            }
        }
    }
    if (named.isEmpty())
        return {};
    if (!statRead && !readStat(path, stat))
        return {};
    if (!isLiveState(stat.state))
        return {};
    return named;
}

// The real user id of the process, from the "Uid:" line of its status.
std::optional<uint> realUser(EntryPath &path)
{
    std::array<char, kStatusBytes> buffer;
    const ssize_t size = readProcFile(path("status"), buffer.data(), buffer.size());
    if (size <= 0)
        return std::nullopt;
    const QByteArray text = QByteArray::fromRawData(buffer.data(), size);
    const qsizetype line = text.startsWith("Uid:") ? 0 : text.indexOf("\nUid:");
    if (line < 0)
        return std::nullopt;
    qsizetype i = text.indexOf(':', line) + 1;
    while (i < text.size() && (text.at(i) == '\t' || text.at(i) == ' '))
        ++i;
    qsizetype end = i;
    while (end < text.size() && text.at(end) >= '0' && text.at(end) <= '9')
        ++end;
    bool ok = false;
    const uint id = text.mid(i, end - i).toUInt(&ok);
    return ok ? std::optional<uint>(id) : std::nullopt;
}

// The folder the naming path lies in, as a clean Unix path; nothing when it cannot be told.
std::optional<QString> folderOf(EntryPath &path, QByteArray named)
{
    // Wine shows a tool's argv[0] as a Windows path; its drive Z: is the Unix root, any other drive a
    // folder of Wine's own, never the program's.
    if (named.contains('\\')) {
        if (named.size() < 3 || (named.at(0) != 'Z' && named.at(0) != 'z') || named.at(1) != ':')
            return std::nullopt;
        named = named.mid(2).replace('\\', '/');
    }
    if (!named.startsWith('/')) {
        std::array<char, kLinkBytes> cwd;
        const ssize_t size = ::readlink(path("cwd"), cwd.data(), cwd.size());
        if (size <= 0)
            return std::nullopt;
        named = QByteArray(cwd.data(), size) + '/' + named;
    }
    return QDir::cleanPath(QFile::decodeName(named.left(named.lastIndexOf('/') + 1)));
}

} // namespace

ProcessScope ProcessScope::ownProgramsIn(const QString &directory)
{
    return {uint(::getuid()), directory};
}

ProcProcessList::ProcProcessList(QByteArray procRoot, ProcessScope scope)
    : root_(std::move(procRoot)), user_(scope.user)
{
    if (scope.directory.isEmpty())
        return;
    directories_ << QDir::cleanPath(scope.directory);
    // The executable's link names the folder as the kernel resolved it, through any symbolic link.
    const QString resolved = QFileInfo(scope.directory).canonicalFilePath();
    if (!resolved.isEmpty() && !directories_.contains(resolved))
        directories_ << resolved;
}

bool ProcProcessList::isRunning(const QByteArray &programName) const
{
    DIR *proc = ::opendir(root_.constData());
    if (proc == nullptr)
        return false;
    bool running = false;
    while (const dirent *entry = ::readdir(proc)) {
        if (!allDigits(entry->d_name))
            continue;
        EntryPath path(root_, entry->d_name);
        const QList<QByteArray> named = namingPaths(path, programName, !directories_.isEmpty());
        if (named.isEmpty() || (user_ && realUser(path) != user_))
            continue;
        running = directories_.isEmpty() || std::any_of(named.begin(), named.end(), [&](const QByteArray &p) {
                      const std::optional<QString> folder = folderOf(path, p);
                      return folder && directories_.contains(*folder);
                  });
        if (running)
            break;
    }
    ::closedir(proc);
    return running;
}

bool sameProgramName(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (upper(a.at(i)) != upper(b.at(i)))
            return false;
    return true;
}

QByteArray lastPathComponent(const QByteArray &path)
{
    const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(slash + 1);
}

bool commNamesScript(const QByteArray &comm, const QByteArray &scriptPath)
{
    return !comm.isEmpty() && comm == lastPathComponent(scriptPath).left(kCommBytes);
}
