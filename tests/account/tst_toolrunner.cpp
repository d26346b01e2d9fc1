// Tests of the tool runner with real script tools in a temporary program directory.
#include "account/CompanionTools.h"
#include "account/ToolRunner.h"
#include "platform/ProcessEnd.h"
#include "platform/Processes.h"

#include "Fakes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/wait.h>

namespace {

// A name of its own for the tools these tests run, so that tests running beside these, which start
// the real tool names, never see them or are seen by them.
const QByteArray kTool = "Myruntest.exe";

// Records its arguments, working directory and process id in "started" in its working directory,
// then runs for as long as a file "hold" lies there.
const QByteArray kToolScript =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$@\"; pwd; echo $$; } > started.tmp && mv started.tmp started\n"
    "while [ -e hold ]; do sleep 0.02; done\n";

constexpr int kStartTimeoutMs = 10000;

void createFile(const QString &path, const QByteArray &bytes = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

bool waitForFile(const QString &path)
{
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(5);
    return QFile::exists(path);
}

QList<QByteArray> startedLines(const QString &dir)
{
    QFile file(dir + QStringLiteral("/started"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
}

// Gone, or a zombie waiting for a parent that never reaps it.
bool processEnded(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) == 'Z';
}

// Waits until the tool started in dir has ended, by its process id, so that the runner's look
// after the pause finds it gone.
bool waitForEnd(const QString &dir)
{
    if (!waitForFile(dir + QStringLiteral("/started")))
        return false;
    const QByteArray pid = startedLines(dir).value(3);
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!processEnded(pid) && !deadline.hasExpired())
        QThread::msleep(5);
    return processEnded(pid);
}

} // namespace

class TestToolRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void toolThatEndsAtOnce();
    void toolThatKeepsRunning();
    void onlyAToolNotWaitedForIsLeftOurChild();
    void secondCopyKeepsWaitGoing();
    void noTool_data();
    void noTool();
    void toolThatCannotStart();
    void checkTellsANewResultFromAnEarlierOne_data();
    void checkTellsANewResultFromAnEarlierOne();

private:
    QString installTool();

    std::unique_ptr<QTemporaryDir> programDir_;
    std::unique_ptr<QTemporaryDir> workDir_;
    Directories dirs_;
    SpawnLauncher launcher_;
    ProcProcessList processes_;
    RecordingSleeper sleeper_;
    FakeDialogs dialogs_;
    std::unique_ptr<ToolRunner> runner_;
};

void TestToolRunner::init()
{
    programDir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/program dir XXXXXX"));
    workDir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/work dir XXXXXX"));
    QVERIFY(programDir_->isValid() && workDir_->isValid());
    dirs_ = {Directories::withSeparator(programDir_->path()), Directories::withSeparator(workDir_->path())};
    sleeper_ = RecordingSleeper();
    dialogs_ = FakeDialogs();
    runner_ = std::make_unique<ToolRunner>(dirs_, launcher_, processes_, sleeper_, dialogs_);
    QVERIFY2(!processes_.isRunning(kTool), "a tool of that name runs already");
}

void TestToolRunner::cleanup()
{
    // Whatever the test left running ends here, so the next test starts with no tool.
    QFile::remove(workDir_->filePath(QStringLiteral("hold")));
    QTRY_VERIFY_WITH_TIMEOUT(!processes_.isRunning(kTool), kStartTimeoutMs);
    runner_.reset();
}

QString TestToolRunner::installTool()
{
    const QString path = dirs_.programFile(QString::fromLatin1(kTool));
    createFile(path, kToolScript);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

void TestToolRunner::toolThatEndsAtOnce()
{
    installTool();
    sleeper_.onSleep = [this](int) { QVERIFY(waitForEnd(workDir_->path())); };

    runner_->RunCompanionTool(kTool, true);

    QCOMPARE(sleeper_.pauses, QList<int>{kToolWaitPause});
    QVERIFY(dialogs_.informations.isEmpty());
    const QList<QByteArray> lines = startedLines(workDir_->path());
    QCOMPARE(lines.mid(0, 3), (QList<QByteArray>{"param1", "param2", QFile::encodeName(workDir_->path())}));
}

void TestToolRunner::toolThatKeepsRunning()
{
    installTool();
    createFile(workDir_->filePath(QStringLiteral("hold")));
    sleeper_.onSleep = [this](int) { QVERIFY(waitForFile(workDir_->filePath(QStringLiteral("started")))); };

    runner_->RunCompanionTool(kTool, true);

    QCOMPARE(sleeper_.pauses.size(), kToolWaitTests);
    QCOMPARE(sleeper_.pauses.count(kToolWaitPause), kToolWaitTests);
}

// The buyer is not waited for: its caller watches its end and so learns its exit code. A tool waited for
// by the process list is handed to init and leaves us nothing to reap.
void TestToolRunner::onlyAToolNotWaitedForIsLeftOurChild()
{
    installTool();
    sleeper_.onSleep = [this](int) { QVERIFY(waitForEnd(workDir_->path())); };
    const ToolStart waited = runner_->RunCompanionTool(kTool, true);
    QVERIFY(waited.started() && waited.pid > 0 && !waited.child);
    errno = 0;
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);

    const ToolStart watched = runner_->RunCompanionTool(kTool, false);
    QVERIFY(watched.started() && watched.pid > 0 && watched.child);
    ProcessEndWatch watch(watched.pid, ProcessEndWatch::Kind::OwnChild);
    QTRY_VERIFY(watch.hasEnded());
    QCOMPARE(watch.waitStatus(), 0);
    QCOMPARE(startedLines(workDir_->path()).mid(0, 3),
             (QList<QByteArray>{"param1", "param2", QFile::encodeName(workDir_->path())}));
}

void TestToolRunner::secondCopyKeepsWaitGoing()
{
    // A copy left from an earlier check, still running in a directory of its own.
    const QString tool = installTool();
    QTemporaryDir earlierDir;
    QVERIFY(earlierDir.isValid());
    const QString earlierHold = earlierDir.filePath(QStringLiteral("hold"));
    createFile(earlierHold);
    launcher_.startDetached(tool, toolArguments(), earlierDir.path());
    QVERIFY(waitForFile(earlierDir.filePath(QStringLiteral("started"))));

    // The copy this call starts ends at once; the earlier one is let go during the third pause.
    constexpr int kReleasePause = 3;
    sleeper_.onSleep = [&](int) {
        if (sleeper_.pauses.size() == 1)
            QVERIFY(waitForEnd(workDir_->path()));
        if (sleeper_.pauses.size() == kReleasePause) {
            QFile::remove(earlierHold);
            QVERIFY(waitForEnd(earlierDir.path()));
        }
    };

    runner_->RunCompanionTool(kTool, true);

    QCOMPARE(sleeper_.pauses.size(), kReleasePause);
}

void TestToolRunner::noTool_data()
{
    QTest::addColumn<bool>("directoryOfThatName");
    QTest::addRow("missing") << false;
    QTest::addRow("a directory named like the tool") << true;
}

void TestToolRunner::noTool()
{
    QFETCH(bool, directoryOfThatName);
    const QByteArray tool = kSummaryTool.toolName();
    if (directoryOfThatName)
        QVERIFY(QDir(programDir_->path()).mkdir(QString::fromLatin1(tool)));
    FakeProcessList processes; // nothing starts, and a real summary tool elsewhere must not count
    ToolRunner runner(dirs_, launcher_, processes, sleeper_, dialogs_);

    const ToolStart start = runner.RunCompanionTool(tool, true);

    QVERIFY(start.missing);
    QCOMPARE(start.failure, std::nullopt);
    QCOMPARE(dialogs_.informations, QStringList{QStringLiteral("Mysummary.exe does not exist")});
    QCOMPARE(sleeper_.pauses, QList<int>{kToolWaitPause});
    QCOMPARE(processes.asked, QList<QByteArray>{tool});
}

void TestToolRunner::toolThatCannotStart()
{
    const QString path = installTool();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    FakeProcessList processes;
    ToolRunner runner(dirs_, launcher_, processes, sleeper_, dialogs_);

    const ToolStart start = runner.RunCompanionTool(kTool, true);

    QCOMPARE(start.failure, QString::fromLocal8Bit(std::strerror(EACCES)));
    QVERIFY(!start.missing);
    QVERIFY(dialogs_.informations.isEmpty());
    QCOMPARE(sleeper_.pauses, QList<int>{kToolWaitPause}); // the wait runs as for any tool
}

void TestToolRunner::checkTellsANewResultFromAnEarlierOne_data()
{
    QTest::addColumn<bool>("earlierResult");
    QTest::addColumn<QByteArray>("toolBody");
    QTest::addColumn<int>("age");

    // The tools replace their result by a rename; a tool may also write it in place.
    const QByteArray replace = "printf 'R\\r\\n' > result.tmp && mv result.tmp Myruntest.txt\n";
    const QByteArray inPlace = "printf 'R\\r\\n' > Myruntest.txt\n";
    QTest::addRow("replaced by a rename") << true << replace << int(ResultAge::New);
    QTest::addRow("rewritten in place with the same text") << true << inPlace << int(ResultAge::New);
    QTest::addRow("first result") << false << replace << int(ResultAge::New);
    QTest::addRow("left alone") << true << QByteArray("true\n") << int(ResultAge::Earlier);
    QTest::addRow("none before, none after") << false << QByteArray("true\n") << int(ResultAge::None);
}

void TestToolRunner::checkTellsANewResultFromAnEarlierOne()
{
    QFETCH(bool, earlierResult);
    QFETCH(QByteArray, toolBody);
    QFETCH(int, age);
    constexpr CompanionTool tool{"Myruntest.exe", "Myruntest.txt", ResultPlace::WorkingDirectory, true};
    const QString path = installTool();
    createFile(path, kToolScript + toolBody); // its trace first, so the wait below knows its end
    const QString result = tool.resultPath(dirs_);
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600); // an earlier run's
    if (earlierResult) {
        createFile(result, "R\r\n");
        QFile file(result);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(earlier, QFileDevice::FileModificationTime));
    }
    FakeProcessList processes; // the start is waited for below, by the tool's own trace
    ToolRunner runner(dirs_, launcher_, processes, sleeper_, dialogs_);
    sleeper_.onSleep = [this](int) { QVERIFY(waitForEnd(workDir_->path())); };

    const CheckRun run = runner.runCheck(tool);

    QCOMPARE(run.toolName, QByteArray("Myruntest.exe"));
    QCOMPARE(int(run.result), age);
    QCOMPARE(run.resultIsNew(), age == int(ResultAge::New));
    if (age == int(ResultAge::Earlier)) {
        QCOMPARE(run.earlierResultTime, QDateTime::fromSecsSinceEpoch(earlier.toSecsSinceEpoch()));
        QCOMPARE(run.notes(),
                 QStringList{"This result is from an earlier run (" +
                             earlier.toString("yyyy-MM-dd HH:mm:ss") + "); Myruntest.exe left no new one"});
    } else {
        QVERIFY(run.notes().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestToolRunner)
#include "tst_toolrunner.moc"
