// Tests of the detached tool start and of the /proc test for a running program.
#include "platform/ProcessEnd.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so that zombieIsNotRunning can give posix_spawn the test's own environment.
extern char **environ;

namespace {

// Names of their own, so that tests running beside these, which start tools, never see these processes.
const QByteArray kTool = "Myproctest.exe";
// "Myproctests1.exe" has 16 characters, so /proc/<pid>/comm shows it as "Myproctests1.ex";
// runningProcesses expects kLongTool.left(15) for it.
const QByteArray kLongTool = "Myproctests1.exe"; // 16 bytes: the kernel keeps 15 of its name

// Prepends the #! line and adds the owner's execute bit to whatever permissions the file got. A
// failed QVERIFY here returns only from this helper, so the caller goes on and fails later.
void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

// Reads the whole /proc entry; an entry that cannot be opened, as of a process already reaped,
// gives an empty array.
QByteArray procField(qint64 pid, const char *entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state letter sits two bytes after the last ')', since the name in parentheses may itself
// hold ')' or blanks. For "4711 (a b) S 1" the last ')' is at index 9 and index 11 holds 'S'. An
// unreadable or cut-off entry gives '?'.
char procState(qint64 pid)
{
    const QByteArray stat = procField(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? '?' : stat.at(close + 2);
}

// Sleeping under its final name: the exec is complete and argv is in place.
bool sleepsAs(qint64 pid, const QByteArray &comm)
{
    // comm ends with a newline, hence the trim before comparing.
    return procState(pid) == 'S' && procField(pid, "comm").trimmed() == comm;
}

} // namespace

class TestProcesses : public QObject
{
    Q_OBJECT

private slots:
    void namesCompare_data();
    void namesCompare();
    void commNamesScript_data();
    void commNamesScript();
    void runningProcesses_data();
    void runningProcesses();
    void zombieIsNotRunning();
    void unreadableProcAnswersNo();
    void scopeOfUserAndFolder_data();
    void scopeOfUserAndFolder();
    void copyInAnotherFolderDoesNotCount();
    void launcherPassesArgumentsAndDirectory_data();
    void launcherPassesArgumentsAndDirectory();
    void launcherReportsWhatCannotStart_data();
    void launcherReportsWhatCannotStart();
    void endOfAStartedTool();
    void endOfWhatIsGone_data();
    void endOfWhatIsGone();
    void howAWatchedChildEnded_data();
    void howAWatchedChildEnded();
    void childLetGoOfIsStillReaped();
};

// The rows pin down the comparison: only the last component counts, with '\' as a separator as
// well as '/'. Only ASCII letters fold case, and bytes above 127 must match exactly.
void TestProcesses::namesCompare_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("same");

    QTest::addRow("same name") << QByteArray("Mysummary.exe") << QByteArray("Mysummary.exe") << true;
    QTest::addRow("upper case") << QByteArray("MYSUMMARY.EXE") << QByteArray("Mysummary.exe") << true;
    QTest::addRow("full path in lower case")
        << QByteArray("/opt/tools/mysummary.exe") << QByteArray("Mysummary.exe") << true;
    QTest::addRow("Windows path as Wine shows argv[0]")
        << QByteArray("C:\\Tools\\mysummary.exe") << QByteArray("Mysummary.exe") << true;
    QTest::addRow("longer name") << QByteArray("Mysummary.exe.bak") << QByteArray("Mysummary.exe") << false;
    QTest::addRow("shorter name") << QByteArray("Mysummary.ex") << QByteArray("Mysummary.exe") << false;
    // The trailing slash leaves an empty last component, which matches no name.
    QTest::addRow("name of a directory")
        << QByteArray("/opt/Mysummary.exe/") << QByteArray("Mysummary.exe") << false;
    // These two bytes differ only in the bit that separates ASCII cases, yet they must not be
    // taken for the same letter.
    QTest::addRow("accented letter in the other case")
        << QByteArray("My\xe9summary.exe") << QByteArray("My\xc9summary.exe") << false;
    QTest::addRow("accented letter in the same case")
        << QByteArray("MY\xe9SUMMARY.EXE") << QByteArray("My\xe9summary.exe") << true;
    // '[' and '{' also differ by that one bit, but they are not letters, so folding must not join
    // them.
    QTest::addRow("letter against the byte 32 apart") << QByteArray("[") << QByteArray("{") << false;
    QTest::addRow("empty against a name") << QByteArray() << QByteArray("Mysummary.exe") << false;
}

void TestProcesses::namesCompare()
{
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, name);
    QFETCH(bool, same);
    // The entry goes through lastPathComponent first, so the rows with paths test both functions
    // together.
    QCOMPARE(sameProgramName(lastPathComponent(entry), name), same);
}

// The kernel keeps at most 15 bytes of a process name. A comm matches a script when it equals the
// script's whole file name, or exactly its first 15 bytes when the name is longer.
void TestProcesses::commNamesScript_data()
{
    QTest::addColumn<QByteArray>("comm");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("names");

    QTest::addRow("whole file name") << QByteArray("Mysummary.exe") << QByteArray("/d/Mysummary.exe") << true;
    // "Myportfolios.exe" has 16 bytes, and "Myportfolios.ex" holds its first 15.
    QTest::addRow("16-byte name cut to 15")
        << QByteArray("Myportfolios.ex") << QByteArray("/d/Myportfolios.exe") << true;
    QTest::addRow("cut shorter than the kernel cuts")
        << QByteArray("Myportfolios.e") << QByteArray("/d/Myportfolios.exe") << false;
    QTest::addRow("the interpreter's own name")
        << QByteArray("sh") << QByteArray("/d/Mysummary.exe") << false;
    // Both names are empty here, and that must still not count as a match.
    QTest::addRow("empty process name") << QByteArray() << QByteArray("/d/") << false;
}

void TestProcesses::commNamesScript()
{
    QFETCH(QByteArray, comm);
    QFETCH(QByteArray, script);
    QFETCH(bool, names);
    // The :: reaches the free function, which this slot's name hides.
    QCOMPARE(::commNamesScript(comm, script), names);
}

// Each row starts a real process, by one of several routes, and says whether the list must take it
// for the tool.
void TestProcesses::runningProcesses_data()
{
    QTest::addColumn<QByteArray>("toolName");
    QTest::addColumn<QString>("program"); // "tool" stands for the tool's path
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("comm");
    QTest::addColumn<bool>("running");

    const QString tool = QStringLiteral("tool");
    QTest::addRow("script started through its #! line") << kTool << tool << QStringList() << kTool << true;
    QTest::addRow("script with a 16-byte name")
        << kLongTool << tool << QStringList() << kLongTool.left(15) << true;
    QTest::addRow("program file of that name")
        << kTool << QStringLiteral("copy of sleep") << QStringList{QStringLiteral("30")} << kTool << true;
    // Exec through a link gives the process the link's name as comm and as argv[0], though the
    // file run is sleep.
    QTest::addRow("link of that name to another program (argv[0])")
        << kTool << QStringLiteral("link to sleep") << QStringList{QStringLiteral("30")} << kTool << true;
    // The tool's path only as a later argument of another program must not make the tool count as
    // running.
    QTest::addRow("another program with the tool as its argument")
        << kTool << QStringLiteral("tail") << QStringList{tool, QStringLiteral("-f")} << QByteArray("tail")
        << false;
}

void TestProcesses::runningProcesses()
{
    QFETCH(QByteArray, toolName);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, comm);
    QFETCH(bool, running);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString toolPath = dir.filePath(QString::fromLatin1(toolName));
    const QString sleepPath = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleepPath.isEmpty());
    // The tool is built one of three ways: as a copy of sleep, as a link to it, or as a script.
    if (program == QLatin1String("copy of sleep"))
        QVERIFY(QFile::copy(sleepPath, toolPath));
    else if (program == QLatin1String("link to sleep"))
        QVERIFY(QFile::link(sleepPath, toolPath));
    else
        writeScript(toolPath, "read line\n"); // waits on stdin, with no child of its own
    // The "tail" row keeps the bare name, which QProcess finds through PATH.
    if (program != QLatin1String("tail"))
        program = toolPath;
    arguments.replaceInStrings(QStringLiteral("tool"), toolPath);

    // One const list is asked before, during and after the run. For the rows expecting true, this
    // shows that it reads /proc at each call.
    const ProcProcessList processes;
    QVERIFY(!processes.isRunning(toolName));
    QProcess process;
    process.start(program, arguments);
    QVERIFY(process.waitForStarted());
    // Waits until the exec is done, so the question is never put while the child still carries the
    // test's own name.
    QTRY_VERIFY(sleepsAs(process.processId(), comm));
    QCOMPARE(processes.isRunning(toolName), running);

    // Killed and waited for, so the process is reaped and its /proc entry is gone before the last
    // check.
    process.kill();
    QVERIFY(process.waitForFinished());
    QVERIFY(!processes.isRunning(toolName));
}

// posix_spawn is used rather than QProcess, so that nothing reaps the child until the waitpid at
// the end, and the zombie stays visible in /proc meanwhile.
void TestProcesses::zombieIsNotRunning()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QString::fromLatin1(kTool)));
    writeScript(QString::fromLocal8Bit(path), "exit 0\n");

    // argv[0] is the full path; the const_cast only fits the char *const[] parameter.
    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = 0;
    QCOMPARE(posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ), 0);
    QTRY_COMPARE(procState(pid), 'Z'); // ended, not yet reaped
    // Even as a zombie the process keeps the tool's name, so only its state can set it apart.
    QCOMPARE(procField(pid, "comm").trimmed(), kTool);
    QVERIFY(!ProcProcessList().isRunning(kTool));
    // Reaps the zombie so that no child of the test outlives it.
    QCOMPARE(waitpid(pid, nullptr, 0), pid);
}

void TestProcesses::unreadableProcAnswersNo()
{
    QTemporaryDir dir;
    // A root that does not exist answers no, even for a name as common as sh.
    QVERIFY(!ProcProcessList(QFile::encodeName(dir.filePath(QStringLiteral("absent")))).isRunning("sh"));
}

// One process of a /proc-like tree: what the process list reads of it. In paths "@" stands for the
// fixture's root, "%" for the same in Wine's form (backslashes).
struct FakeProcess
{
    // Where the exe link points; empty means the link is not written.
    QByteArray exe;     // where the exe link points; empty: no link (a kernel thread)
    QByteArray cmdline; // argv, NUL-separated
    QByteArray comm;
    // Written as the state letter of the fake stat line.
    char state = 'S';
    // The four fields are the real, effective, saved and filesystem user ids, in /proc's order.
    QByteArray uidLine = "Uid:\t1000\t1000\t1000\t1000"; // empty: no Uid line at all
    // Target of the cwd link, against which a relative argv[0] is resolved.
    QByteArray cwd = "/";
};
// Needed for QTest::addColumn<FakeProcess> and QFETCH.
Q_DECLARE_METATYPE(FakeProcess)

void TestProcesses::scopeOfUserAndFolder_data()
{
    QTest::addColumn<FakeProcess>("process");
    QTest::addColumn<bool>("scoped"); // only user 1000's programs in @/opt/q/, a link to @/srv/q/
    QTest::addColumn<bool>("running");

    const QByteArray tool = "@/opt/q/Mysummary.exe";
    // Ends every argument with a NUL, as /proc/<pid>/cmdline does, the last one included.
    const auto args = [](std::initializer_list<QByteArray> argv) {
        QByteArray text;
        for (const QByteArray &arg : argv)
            text += arg + '\0';
        return text;
    };
    // Aggregate order: exe, cmdline, comm. The rest keep their defaults: user 1000, sleeping, cwd
    // "/".
    const FakeProcess own{tool, args({tool, "param1", "param2"}), "Mysummary.exe"};
    QTest::addRow("ours, from the program folder") << own << true << true;
    FakeProcess other = own;
    other.uidLine = "Uid:\t4242\t4242\t4242\t4242";
    QTest::addRow("another user's, same folder") << other << true << false;
    QTest::addRow("another user's, no scope") << other << false << true;
    FakeProcess effectiveOnly = own;
    effectiveOnly.uidLine = "Uid:\t4242\t1000\t1000\t1000";
    // Only the real id differs, and the process is still left out: a matching effective id alone
    // is not enough.
    QTest::addRow("another real user, ours effective") << effectiveOnly << true << false;
    FakeProcess noUid = own;
    noUid.uidLine.clear();
    // Under a scope, a process whose user cannot be told is not counted.
    QTest::addRow("status without a Uid line") << noUid << true << false;
    const QByteArray elsewhere = "@/home/other/Mysummary.exe";
    const FakeProcess copy{elsewhere, args({elsewhere}), "Mysummary.exe"};
    QTest::addRow("ours, a copy in another folder") << copy << true << false;
    QTest::addRow("copy in another folder, no scope") << copy << false << true;
    // A folder below the program folder is not the program folder.
    QTest::addRow("in a folder below the program folder")
        << FakeProcess{"@/opt/q/old/Mysummary.exe", args({"@/opt/q/old/Mysummary.exe"}), "Mysummary.exe"}
        << true << false;
    // The exe lies in the link's target, and it counts: the folder is compared with links
    // resolved.
    QTest::addRow("executable named through the folder's link target")
        << FakeProcess{"@/srv/q/Mysummary.exe", args({"@/srv/q/Mysummary.exe"}), "Mysummary.exe"} << true
        << true;
    // For a #! script the exe is the shell, and the script's path comes after the interpreter in
    // argv.
    QTest::addRow("script of the program folder")
        << FakeProcess{"/usr/bin/dash", args({"/bin/sh", tool, "param1"}), "Mysummary.exe"} << true << true;
    QTest::addRow("script of another folder")
        << FakeProcess{"/usr/bin/dash", args({"/bin/sh", elsewhere}), "Mysummary.exe"} << true << false;
    // The exe is another program, but argv[0] names the tool in the program folder, as a link
    // would.
    QTest::addRow("the tool's name in the folder linked to another program")
        << FakeProcess{"/usr/bin/sleep", args({tool, "30"}), "Mysummary.exe"} << true << true;
    // The same relative argv[0] counts or not depending on the cwd it is resolved against.
    FakeProcess relative{"/usr/bin/sleep", args({"./Mysummary.exe"}), "Mysummary.exe"};
    relative.cwd = "@/opt/q";
    QTest::addRow("relative argv[0] from the program folder") << relative << true << true;
    relative.cwd = "@/home/other";
    QTest::addRow("relative argv[0] from another folder") << relative << true << false;
    // Drive Z: stands for the Unix root here, so "Z:" plus the root in backslash form names the
    // program folder. The upper-case name still matches.
    QTest::addRow("Wine path on drive Z: of the program folder")
        << FakeProcess{"/usr/bin/wine64-preloader", args({"Z:%\\opt\\q\\MYSUMMARY.EXE"}), "MYSUMMARY.EXE"}
        << true << true;
    // Drive C: is not read as the Unix root, so this path is not in the program folder.
    QTest::addRow("Wine path on drive C:")
        << FakeProcess{"/usr/bin/wine64-preloader", args({"C:%\\opt\\q\\Mysummary.exe"}), "Mysummary.exe"}
        << true << false;
    // A zombie does not count even when everything else matches.
    FakeProcess zombie = own;
    zombie.state = 'Z';
    QTest::addRow("ours, ended but not reaped") << zombie << true << false;
    // Another name in the right folder: comm and path both name Myportfolios, not the tool.
    QTest::addRow("another name in the program folder")
        << FakeProcess{"@/opt/q/Myportfolios.exe", args({"@/opt/q/Myportfolios.exe"}), "Myportfolios.e"}
        << true << false;
}

void TestProcesses::scopeOfUserAndFolder()
{
    QFETCH(FakeProcess, process);
    QFETCH(bool, scoped);
    QFETCH(bool, running);

    QTemporaryDir fixture;
    QVERIFY(fixture.isValid());
    // The canonical root keeps the rows' paths in the form the list reaches when it resolves
    // links.
    const QByteArray root = QFile::encodeName(QFileInfo(fixture.path()).canonicalFilePath());
    QByteArray wineRoot = root;
    // Wine's form of the root: the same path with '\' for '/'.
    wineRoot.replace('/', '\\');
    const auto place = [&](QByteArray text) { return text.replace('@', root).replace('%', wineRoot); };
    // The program folder ends in '/', as ProcessScope takes it in these tests.
    const QString folder = QFile::decodeName(root) + QStringLiteral("/opt/q/");
    QVERIFY(QDir().mkpath(QFile::decodeName(root) + QStringLiteral("/srv/q")));
    QVERIFY(QDir().mkpath(QFile::decodeName(root) + QStringLiteral("/opt")));
    // @/opt/q is made a link to @/srv/q; chopped(1) drops the trailing slash, which a link's own
    // name cannot have.
    QVERIFY(QFile::link(QFile::decodeName(root) + QStringLiteral("/srv/q"), folder.chopped(1)));

    // One fake process, with pid 4711, is the only entry of the fake /proc.
    const QString entry = QFile::decodeName(root) + QStringLiteral("/proc/4711/");
    QVERIFY(QDir().mkpath(entry));
    if (!process.exe.isEmpty())
        QVERIFY(QFile::link(QFile::decodeName(place(process.exe)), entry + "exe"));
    QVERIFY(QFile::link(QFile::decodeName(place(process.cwd)), entry + "cwd"));
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(entry + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("cmdline", place(process.cmdline));
    // A minimal stat line: the pid, the name in parentheses, the state, then a few more fields.
    write("stat", "4711 (" + process.comm + ") " + process.state + " 1 4711 4711 0 -1\n");
    // The Uid line is left out entirely when the row's uidLine is empty.
    write("status", "Name:\t" + process.comm + "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t4711\n" +
                        (process.uidLine.isEmpty() ? QByteArray() : process.uidLine + '\n') +
                        "Gid:\t1000\t1000\t1000\t1000\n");

    // An empty ProcessScope restricts nothing, as the "no scope" rows show: any user, any folder.
    const ProcProcessList processes(root + "/proc", scoped ? ProcessScope{1000u, folder} : ProcessScope{});
    QCOMPARE(processes.isRunning("Mysummary.exe"), running);
}

// The real thing: the same script in two folders, one of them running; only that folder's list sees it.
void TestProcesses::copyInAnotherFolderDoesNotCount()
{
    QTemporaryDir here;
    QTemporaryDir there;
    QVERIFY(here.isValid() && there.isValid());
    for (const QTemporaryDir *dir : {&here, &there})
        writeScript(dir->filePath(QString::fromLatin1(kTool)), "read line\n");
    QProcess process;
    process.start(there.filePath(QString::fromLatin1(kTool)), {});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY(sleepsAs(process.processId(), kTool));

    // Both folders hold the same script, but only one of them runs it, and only that folder's
    // scope sees it.
    QVERIFY(!ProcProcessList("/proc", ProcessScope::ownProgramsIn(here.path() + '/')).isRunning(kTool));
    QVERIFY(ProcProcessList("/proc", ProcessScope::ownProgramsIn(there.path() + '/')).isRunning(kTool));
    // Another user's would not count either: the list looks for ours alone.
    QVERIFY(!ProcProcessList("/proc", {::getuid() + 1, there.path()}).isRunning(kTool));
    // Without a scope, the name alone is enough.
    QVERIFY(ProcProcessList().isRunning(kTool));

    process.kill();
    QVERIFY(process.waitForFinished());
}

void TestProcesses::launcherPassesArgumentsAndDirectory_data()
{
    // Both ways of starting must pass the arguments and directory the same way.
    QTest::addColumn<bool>("watched");
    QTest::addRow("handed to init") << false;
    QTest::addRow("left our child, to be watched") << true;
}

void TestProcesses::launcherPassesArgumentsAndDirectory()
{
    QFETCH(bool, watched);
    // Blanks in both paths would split them if a shell were involved.
    QTemporaryDir programDir(QDir::tempPath() + QStringLiteral("/tool dir XXXXXX"));
    QTemporaryDir workDir(QDir::tempPath() + QStringLiteral("/work dir XXXXXX"));
    QVERIFY(programDir.isValid() && workDir.isValid());
    const QString tool = programDir.filePath(QString::fromLatin1(kTool));
    writeScript(
        tool, "{ echo $#; printf '%s\\n' \"$@\"; pwd; echo $$; } > started.tmp && mv started.tmp started\n");

    const QStringList arguments{QStringLiteral("param1"), QStringLiteral("param2")};
    // Both modes must report no failure and a real pid, and only the watched start leaves the tool
    // as the test's child.
    const DetachedStart start = watched ? SpawnLauncher().startWatched(tool, arguments, workDir.path())
                                        : SpawnLauncher().startDetached(tool, arguments, workDir.path());
    QCOMPARE(start.failure, std::nullopt);
    QVERIFY(start.pid > 0);
    QCOMPARE(start.child, watched);
    if (watched) {
        // As its parent, the watch reaps the child; status 0 is the script's clean exit.
        ProcessEndWatch watch(start.pid, ProcessEndWatch::Kind::OwnChild);
        QTRY_VERIFY(watch.hasEnded());
        QCOMPARE(watch.waitStatus(), 0);
    }
    // Nothing is left for us to reap, so no zombie of ours can ever remain.
    errno = 0;
    // waitpid(-1) gives ECHILD only when the test has no children at all. So the process in
    // between was reaped by the launcher, and in the watched case the watch reaped the tool.
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);

    // The script writes started.tmp and then renames it, so once "started" exists its content is
    // complete. The lines hold the argument count, each argument, the working directory and the
    // script's own pid.
    const QString started = workDir.filePath(QStringLiteral("started"));
    QTRY_VERIFY(QFile::exists(started));
    QFile file(started);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The id told is the tool's own, not that of the process in between that started it.
    QCOMPARE(file.readAll(), "2\nparam1\nparam2\n" + QFile::encodeName(workDir.path()) + "\n" +
                                 QByteArray::number(start.pid) + "\n");
}

void TestProcesses::launcherReportsWhatCannotStart_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("workingDirGone");
    QTest::addColumn<QString>("reason");

    // Expected reasons are the system's own error texts, so they match in any locale.
    const auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    QTest::addRow("not executable") << QByteArray("#!/bin/sh\ntrue\n") << false << false << system(EACCES);
    // The missing interpreter is named with its path.
    QTest::addRow("interpreter missing") << QByteArray("#!/nonexistent/interpreter\ntrue\n") << true << false
                                         << "its interpreter /nonexistent/interpreter: " + system(ENOENT);
    // The option after the interpreter is not taken as part of its path.
    QTest::addRow("interpreter with an option, missing")
        << QByteArray("#! /nonexistent/interpreter -e\ntrue\n") << true << false
        << "its interpreter /nonexistent/interpreter: " + system(ENOENT);
    // A file with neither a #! line nor a binary format is reported as such, not run through a
    // shell.
    QTest::addRow("neither program nor script") << QByteArray("true\n") << true << false << system(ENOEXEC);
    // The interpreter is there, so it is not blamed for the directory that is not.
    QTest::addRow("working directory gone")
        << QByteArray("#!/bin/sh\ntrue\n") << true << true << system(ENOENT);
}

// Each row is checked against both ways of starting.
void TestProcesses::launcherReportsWhatCannotStart()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    QFETCH(bool, workingDirGone);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tool = dir.filePath(QString::fromLatin1(kTool));
    QFile file(tool);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const QFileDevice::Permissions readWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QVERIFY(file.setPermissions(executable ? readWrite | QFileDevice::ExeOwner : readWrite));
    // The working directory is a path that was never made.
    const QString workDir = workingDirGone ? dir.filePath(QStringLiteral("gone")) : dir.path();

    // Either way, a start that fails gives the reason and pid 0.
    QCOMPARE(SpawnLauncher().startDetached(tool, {QStringLiteral("param1")}, workDir),
             (DetachedStart{reason, 0}));
    QCOMPARE(SpawnLauncher().startWatched(tool, {QStringLiteral("param1")}, workDir),
             (DetachedStart{reason, 0}));
}

// A tool the launcher handed to init is no child of ours, and its end is still seen as it happens.
void TestProcesses::endOfAStartedTool()
{
    // The script marks that it runs, then holds on while the "hold" file exists.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tool = dir.filePath(QString::fromLatin1(kTool));
    writeScript(tool, "touch started\nwhile [ -e hold ]; do sleep 0.02; done\n");
    QFile hold(dir.filePath(QStringLiteral("hold")));
    QVERIFY(hold.open(QIODevice::WriteOnly));
    hold.close();

    const DetachedStart start = SpawnLauncher().startDetached(tool, {}, dir.path());
    QVERIFY(start.pid > 0);
    // Without a kind, the watch is for a process that is not the test's child.
    ProcessEndWatch watch(start.pid);
    QSignalSpy ended(&watch, &ProcessEndWatch::ended);
    QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("started"))));
    // Lets any queued signal arrive, so that a count of 0 really means nothing was sent.
    QCoreApplication::processEvents();
    QVERIFY(!watch.hasEnded()); // it holds on while the file is there
    QCOMPARE(ended.count(), 0);

    QVERIFY(hold.remove());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
    QVERIFY(watch.hasEnded());
}

void TestProcesses::endOfWhatIsGone_data()
{
    QTest::addColumn<bool>("known");
    QTest::addRow("a process that has ended and been reaped") << true;
    QTest::addRow("no process id at all") << false;
}

// Told once, from the event loop, so that whoever made the watch can connect to it first.
void TestProcesses::endOfWhatIsGone()
{
    // Either the pid of a /bin/true already reaped by QProcess, or pid 0.
    QFETCH(bool, known);
    qint64 pid = 0;
    if (known) {
        QProcess gone;
        gone.start(QStringLiteral("/bin/true"), {});
        QVERIFY(gone.waitForStarted());
        pid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
    }
    ProcessEndWatch watch(pid);
    QSignalSpy ended(&watch, &ProcessEndWatch::ended);
    // Not sent during construction: a connection made right after the watch still catches it.
    QCOMPARE(ended.count(), 0);
    QTRY_COMPARE(ended.count(), 1);
    // One more turn of the loop must not send it again.
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 1);
}

void TestProcesses::howAWatchedChildEnded_data()
{
    // Signals are told by number and by name.
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<QString>("how");
    QTest::addRow("a clean end") << QByteArray("exit 0") << "with exit code 0";
    QTest::addRow("an error") << QByteArray("exit 3") << "with exit code 3";
    QTest::addRow("killed") << QByteArray("kill -KILL $$") << "by signal 9 (SIGKILL)";
    QTest::addRow("terminated") << QByteArray("kill -TERM $$") << "by signal 15 (SIGTERM)";
}

// A tool left our child is reaped by its watch, which so tells how it ended; it runs in a session of
// its own, as a tool handed to init does.
void TestProcesses::howAWatchedChildEnded()
{
    QFETCH(QByteArray, end);
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tool = dir.filePath(QString::fromLatin1(kTool));
    writeScript(tool, "touch started\nwhile [ -e hold ]; do sleep 0.02; done\n" + end + "\n");
    QFile hold(dir.filePath(QStringLiteral("hold")));
    QVERIFY(hold.open(QIODevice::WriteOnly));
    hold.close();

    const DetachedStart start = SpawnLauncher().startWatched(tool, {}, dir.path());
    QVERIFY(start.pid > 0 && start.child);
    ProcessEndWatch watch(start.pid, ProcessEndWatch::Kind::OwnChild);
    QSignalSpy ended(&watch, &ProcessEndWatch::ended);
    QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("started"))));
    // getsid equal to the pid means the tool leads a session of its own.
    QCOMPARE(getsid(pid_t(start.pid)), pid_t(start.pid));
    QCoreApplication::processEvents();
    QVERIFY(!watch.hasEnded());
    // Before the end there is no status to give.
    QCOMPARE(watch.waitStatus(), std::nullopt);

    QVERIFY(hold.remove());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
    // The status the watch got from reaping is what processEndText turns into the expected text.
    QCOMPARE(processEndText(watch.waitStatus()), how);
    errno = 0;
    QCOMPARE(waitpid(pid_t(start.pid), nullptr, WNOHANG), -1); // reaped: no zombie is left
    QCOMPARE(errno, ECHILD);
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 1);
}

// A watch given up while its child still runs (the window that watched it closed) leaves no zombie.
void TestProcesses::childLetGoOfIsStillReaped()
{
    // The script just holds on until "hold" is removed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tool = dir.filePath(QString::fromLatin1(kTool));
    writeScript(tool, "while [ -e hold ]; do sleep 0.02; done\n");
    QFile hold(dir.filePath(QStringLiteral("hold")));
    QVERIFY(hold.open(QIODevice::WriteOnly));
    hold.close();
    const DetachedStart start = SpawnLauncher().startWatched(tool, {}, dir.path());
    QVERIFY(start.pid > 0);
    {
        // The watch is gone at once, while the child still runs.
        ProcessEndWatch watch(start.pid, ProcessEndWatch::Kind::OwnChild);
    }

    QVERIFY(hold.remove());
    // A zombie keeps its /proc entry, so the entry vanishing means the child was reaped after its
    // watch was destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(start.pid)), 5000);
}

// A QCoreApplication without a GUI gives the event loop that QTRY and the queued ended signal rely
// on.
QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
