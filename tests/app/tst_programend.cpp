// How the real program ends when it is not closed by hand: a termination signal (logout, shutdown)
// runs the closing sequence and writes a stop line; a fault writes its reason to the log, and the next
// start says that the last session ended unexpectedly. The program runs from a copy in a temporary folder.
#include "RealProgram.h"
#include "SanitizerFaults.h"
#include "app/ProgramLock.h"

#include <QtTest>
#include <csignal>

namespace {

const QByteArray kLastFilter = "/home/u/filters/Good one.flt";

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
