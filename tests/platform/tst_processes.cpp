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

extern char **environ;

namespace {

// Names of their own, so that tests running beside these, which start tools, never see these processes.
const QByteArray kTool = "Myproctest.exe";
const QByteArray kLongTool = "Myproctests1.exe"; // 16 bytes: the kernel keeps 15 of its name

void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

QByteArray procField(qint64 pid, const char *entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

char procState(qint64 pid)
{
    const QByteArray stat = procField(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? '?' : stat.at(close + 2);
}

// Sleeping under its final name: the exec is complete and argv is in place.
bool sleepsAs(qint64 pid, const QByteArray &comm)
{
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
    void launcherPassesArgumentsAndDirectory();
    void launcherReportsWhatCannotStart_data();
    void launcherReportsWhatCannotStart();
    void endOfAStartedTool();
    void endOfWhatIsGone_data();
    void endOfWhatIsGone();
};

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
    QTest::addRow("name of a directory")
        << QByteArray("/opt/Mysummary.exe/") << QByteArray("Mysummary.exe") << false;
    QTest::addRow("accented letter in the other case")
        << QByteArray("My\xe9summary.exe") << QByteArray("My\xc9summary.exe") << false;
    QTest::addRow("accented letter in the same case")
        << QByteArray("MY\xe9SUMMARY.EXE") << QByteArray("My\xe9summary.exe") << true;
    QTest::addRow("letter against the byte 32 apart") << QByteArray("[") << QByteArray("{") << false;
    QTest::addRow("empty against a name") << QByteArray() << QByteArray("Mysummary.exe") << false;
}

void TestProcesses::namesCompare()
{
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, name);
    QFETCH(bool, same);
    QCOMPARE(sameProgramName(lastPathComponent(entry), name), same);
}

void TestProcesses::commNamesScript_data()
{
    QTest::addColumn<QByteArray>("comm");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("names");

    QTest::addRow("whole file name") << QByteArray("Mysummary.exe") << QByteArray("/d/Mysummary.exe") << true;
    QTest::addRow("16-byte name cut to 15")
        << QByteArray("Myportfolios.ex") << QByteArray("/d/Myportfolios.exe") << true;
    QTest::addRow("cut shorter than the kernel cuts")
        << QByteArray("Myportfolios.e") << QByteArray("/d/Myportfolios.exe") << false;
    QTest::addRow("the interpreter's own name")
        << QByteArray("sh") << QByteArray("/d/Mysummary.exe") << false;
    QTest::addRow("empty process name") << QByteArray() << QByteArray("/d/") << false;
}

void TestProcesses::commNamesScript()
{
    QFETCH(QByteArray, comm);
    QFETCH(QByteArray, script);
    QFETCH(bool, names);
    QCOMPARE(::commNamesScript(comm, script), names);
}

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
    QTest::addRow("link of that name to another program (argv[0])")
        << kTool << QStringLiteral("link to sleep") << QStringList{QStringLiteral("30")} << kTool << true;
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
    if (program == QLatin1String("copy of sleep"))
        QVERIFY(QFile::copy(sleepPath, toolPath));
    else if (program == QLatin1String("link to sleep"))
        QVERIFY(QFile::link(sleepPath, toolPath));
    else
        writeScript(toolPath, "read line\n"); // waits on stdin, with no child of its own
    if (program != QLatin1String("tail"))
        program = toolPath;
    arguments.replaceInStrings(QStringLiteral("tool"), toolPath);

    const ProcProcessList processes;
    QVERIFY(!processes.isRunning(toolName));
    QProcess process;
    process.start(program, arguments);
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY(sleepsAs(process.processId(), comm));
    QCOMPARE(processes.isRunning(toolName), running);

    process.kill();
    QVERIFY(process.waitForFinished());
    QVERIFY(!processes.isRunning(toolName));
}

void TestProcesses::zombieIsNotRunning()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QString::fromLatin1(kTool)));
    writeScript(QString::fromLocal8Bit(path), "exit 0\n");

    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = 0;
    QCOMPARE(posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ), 0);
    QTRY_COMPARE(procState(pid), 'Z'); // ended, not yet reaped
    QCOMPARE(procField(pid, "comm").trimmed(), kTool);
    QVERIFY(!ProcProcessList().isRunning(kTool));
    QCOMPARE(waitpid(pid, nullptr, 0), pid);
}

void TestProcesses::unreadableProcAnswersNo()
{
    QTemporaryDir dir;
    QVERIFY(!ProcProcessList(QFile::encodeName(dir.filePath(QStringLiteral("absent")))).isRunning("sh"));
}

void TestProcesses::launcherPassesArgumentsAndDirectory()
{
    // Blanks in both paths would split them if a shell were involved.
    QTemporaryDir programDir(QDir::tempPath() + QStringLiteral("/tool dir XXXXXX"));
    QTemporaryDir workDir(QDir::tempPath() + QStringLiteral("/work dir XXXXXX"));
    QVERIFY(programDir.isValid() && workDir.isValid());
    const QString tool = programDir.filePath(QString::fromLatin1(kTool));
    writeScript(
        tool, "{ echo $#; printf '%s\\n' \"$@\"; pwd; echo $$; } > started.tmp && mv started.tmp started\n");

    const DetachedStart start = SpawnLauncher().startDetached(
        tool, {QStringLiteral("param1"), QStringLiteral("param2")}, workDir.path());
    QCOMPARE(start.failure, std::nullopt);
    QVERIFY(start.pid > 0);
    // The start has left us no child at all, so no zombie of ours can ever remain.
    errno = 0;
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);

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

    const auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    QTest::addRow("not executable") << QByteArray("#!/bin/sh\ntrue\n") << false << false << system(EACCES);
    QTest::addRow("interpreter missing") << QByteArray("#!/nonexistent/interpreter\ntrue\n") << true << false
                                         << "its interpreter /nonexistent/interpreter: " + system(ENOENT);
    QTest::addRow("interpreter with an option, missing")
        << QByteArray("#! /nonexistent/interpreter -e\ntrue\n") << true << false
        << "its interpreter /nonexistent/interpreter: " + system(ENOENT);
    QTest::addRow("neither program nor script") << QByteArray("true\n") << true << false << system(ENOEXEC);
    // The interpreter is there, so it is not blamed for the directory that is not.
    QTest::addRow("working directory gone")
        << QByteArray("#!/bin/sh\ntrue\n") << true << true << system(ENOENT);
}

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
    const QString workDir = workingDirGone ? dir.filePath(QStringLiteral("gone")) : dir.path();

    QCOMPARE(SpawnLauncher().startDetached(tool, {QStringLiteral("param1")}, workDir),
             (DetachedStart{reason, 0}));
}

// A tool the launcher handed to init is no child of ours, and its end is still seen as it happens.
void TestProcesses::endOfAStartedTool()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tool = dir.filePath(QString::fromLatin1(kTool));
    writeScript(tool, "touch started\nwhile [ -e hold ]; do sleep 0.02; done\n");
    QFile hold(dir.filePath(QStringLiteral("hold")));
    QVERIFY(hold.open(QIODevice::WriteOnly));
    hold.close();

    const DetachedStart start = SpawnLauncher().startDetached(tool, {}, dir.path());
    QVERIFY(start.pid > 0);
    ProcessEndWatch watch(start.pid);
    QSignalSpy ended(&watch, &ProcessEndWatch::ended);
    QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("started"))));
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
    QCOMPARE(ended.count(), 0);
    QTRY_COMPARE(ended.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 1);
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
