// How the real program ends when it is not closed by hand: a termination signal (logout, shutdown)
// runs the closing sequence and writes a stop line; a fault writes its reason to the log, and the next
// start says that the last session ended unexpectedly. The program runs from a copy in a temporary folder.
#include "SanitizerFaults.h"
#include "app/ActivityLog.h"
#include "app/ProgramLock.h"
#include "app/RaiseChannel.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {

constexpr int kWaitMs = 20000;
const QByteArray kLastFilter = "/home/u/filters/Good one.flt";

struct ProgramFolder
{
    QTemporaryDir root;
    QTemporaryDir state;
    Directories dirs{root.path() + QLatin1Char('/'), root.path() + QLatin1Char('/')};

    ProgramFolder()
    {
        QFile::copy(qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/Quorvane"),
                    dirs.programFile(QStringLiteral("Quorvane")));
    }

    QString logPath() const
    {
        return activityLogPath(dirs, {state.path(), QString(), realUserId()}).value_or(QString());
    }
    QByteArray log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray lastLogLine() const
    {
        const QList<QByteArray> lines = log().trimmed().split('\n');
        return lines.last();
    }
    bool has(const QString &name) const { return QFile::exists(dirs.programFile(name)); }
    QByteArray read(const QString &name) const
    {
        QFile file(dirs.programFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile file(dirs.programFile(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
};

// The program started from the folder, once its windows are up (its raise channel answers).
class Program
{
public:
    explicit Program(const ProgramFolder &folder) : folder_(folder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.state.path());
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(folder.root.path());
        // A fault below must not leave a core of the whole program in the folder.
        process_.setChildProcessModifier([] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
    }
    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool start()
    {
        process_.start(folder_.dirs.programFile(QStringLiteral("Quorvane")), {});
        if (!process_.waitForStarted())
            return false;
        for (int waited = 0; waited < kWaitMs; waited += 100) {
            if (askRunningProgramToRaise(folder_.dirs, 500))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    bool endWith(int signalNumber)
    {
        ::kill(pid_t(process_.processId()), signalNumber);
        return process_.waitForFinished(kWaitMs);
    }
    QProcess &process() { return process_; }

private:
    const ProgramFolder &folder_;
    QProcess process_;
};

} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void terminationRunsTheClosingSequence_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QByteArray>("reason");
        QTest::addRow("SIGTERM: shutdown") << int(SIGTERM) << QByteArray("SIGTERM");
        QTest::addRow("SIGHUP: the terminal or session went") << int(SIGHUP) << QByteArray("SIGHUP");
    }
    void terminationRunsTheClosingSequence()
    {
        QFETCH(int, signalNumber);
        QFETCH(QByteArray, reason);
        ProgramFolder folder;
        folder.put(QStringLiteral("LcLastFilter.cfg"), kLastFilter);
        Program program(folder);
        QVERIFY(program.start());
        // What only the closing sequence puts back or takes away.
        QVERIFY(QFile::remove(folder.dirs.programFile(QStringLiteral("LcLastFilter.cfg"))));
        folder.put(QStringLiteral("Filter.txt"), "{\r\n}\r\n");
        QVERIFY(folder.has(kProgramLockFileName));

        QVERIFY(program.endWith(signalNumber));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        QCOMPARE(folder.read(QStringLiteral("LcLastFilter.cfg")), kLastFilter);
        QVERIFY(!folder.has(QStringLiteral("Filter.txt")));
        QVERIFY(!folder.has(kProgramLockFileName));
        QVERIFY2(folder.lastLogLine().endsWith(" stop " + reason), folder.log().constData());
    }

    void aFaultIsRecordedAndToldAtTheNextStart_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QByteArray>("reason");
        QTest::addRow("SIGSEGV") << int(SIGSEGV) << QByteArray("crash SIGSEGV (invalid memory access)");
        QTest::addRow("SIGABRT") << int(SIGABRT) << QByteArray("crash SIGABRT (aborted)");
        QTest::addRow("SIGBUS") << int(SIGBUS) << QByteArray("crash SIGBUS (bus error)");
        QTest::addRow("SIGFPE") << int(SIGFPE) << QByteArray("crash SIGFPE (arithmetic fault)");
        QTest::addRow("SIGILL") << int(SIGILL) << QByteArray("crash SIGILL (illegal instruction)");
        // Nothing can be written: the next start tells from the last line and the lock left behind.
        QTest::addRow("SIGKILL") << int(SIGKILL) << QByteArray();
    }
    void aFaultIsRecordedAndToldAtTheNextStart()
    {
        QFETCH(int, signalNumber);
        QFETCH(QByteArray, reason);
        ProgramFolder folder;
        {
            Program crashing(folder);
            QVERIFY(crashing.start());
            QVERIFY(crashing.endWith(signalNumber));
            if (sanitizerReportsFault(signalNumber))
                QVERIFY(crashing.process().exitStatus() == QProcess::CrashExit ||
                        crashing.process().exitCode() != 0);
            else
                QCOMPARE(crashing.process().exitStatus(), QProcess::CrashExit);
        }
        if (!reason.isEmpty())
            QVERIFY2(folder.lastLogLine().endsWith(" " + reason), folder.log().constData());
        else
            QVERIFY2(folder.lastLogLine().contains(" start "), folder.log().constData());
        QVERIFY(folder.has(kProgramLockFileName)); // left behind, taken over below

        Program next(folder);
        QVERIFY(next.start());
        const QByteArray log = folder.log();
        const QByteArray told = reason.isEmpty()
                                    ? QByteArray("notice The last session ended unexpectedly after ")
                                    : "notice The last session ended unexpectedly at ";
        QVERIFY2(log.contains(told), log.constData());
        if (!reason.isEmpty())
            QVERIFY2(log.contains(reason.mid(6) + ". Investing stopped"), log.constData());
        // The notice's box is open; the end still comes as it should.
        QVERIFY(next.endWith(SIGTERM));
        QCOMPARE(next.process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(folder.lastLogLine().endsWith(" stop SIGTERM"), folder.log().constData());
    }
};

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "tst_programend.moc"
