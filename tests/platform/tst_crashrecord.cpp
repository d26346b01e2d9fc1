// The crash line: a child process that installs the record and then dies of a fault leaves its
// reason as the last line of the log, ends by the same signal it would have ended by without it,
// and writes nothing else.
#include "SanitizerFaults.h"
#include "platform/CrashRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Fault { Kill, NullWrite, StackOverflow, Abort, Uncaught };

// Deep enough to run out of any stack; the volatile array keeps each frame.
int recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth < 0) // never: a way out, so the compiler keeps the frames
        return 0;
    return recurse(depth + 1) + frame[0];
}

void throwIt()
{
    throw std::runtime_error("the order book\nwas empty");
}
// Called through a pointer the compiler cannot see through; the noexcept ends the thrown exception's
// way up here, in std::terminate, as one that leaves main does, instead of in the test's own catch.
void (*volatile thrower)() = throwIt;
void throwUncaught() noexcept
{
    thrower();
}

[[noreturn]] void die(Fault fault)
{
    switch (fault) {
    case Fault::Kill:
        ::kill(::getpid(), SIGSEGV);
        break;
    case Fault::NullWrite: {
        volatile std::uintptr_t bad = 8; // read at run time: the compiler sees no bad address
        *reinterpret_cast<volatile int *>(bad) = 1;
    } break;
    case Fault::StackOverflow:
        recurse(0);
        break;
    case Fault::Abort:
        std::abort();
    case Fault::Uncaught:
        throwUncaught();
    }
    ::_exit(0); // not reached when the fault ends the process
}

} // namespace

class TestCrashRecord : public QObject
{
    Q_OBJECT

private slots:
    void faultLeavesItsReason_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QByteArray>("reason");
        QTest::addRow("killed with SIGSEGV")
            << int(Fault::Kill) << int(SIGSEGV) << QByteArray("crash SIGSEGV (invalid memory access)");
        QTest::addRow("a write through a bad pointer")
            << int(Fault::NullWrite) << int(SIGSEGV) << QByteArray("crash SIGSEGV (invalid memory access)");
        // The handler runs on a stack of its own, or it could not run at all.
        QTest::addRow("stack overflow") << int(Fault::StackOverflow) << int(SIGSEGV)
                                        << QByteArray("crash SIGSEGV (invalid memory access)");
        QTest::addRow("abort") << int(Fault::Abort) << int(SIGABRT) << QByteArray("crash SIGABRT (aborted)");
        // One line, not a second one for the abort that follows; its line break flattened.
        QTest::addRow("uncaught exception")
            << int(Fault::Uncaught) << int(SIGABRT)
            << QByteArray("crash uncaught exception: the order book was empty");
    }
    void faultLeavesItsReason()
    {
        QFETCH(int, fault);
        QFETCH(int, signalNumber);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("a.log"));
        {
            QFile log(QString::fromLocal8Bit(path));
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.write("2026-12-16T10:00:00+01:00 start Quorvane\n");
        }
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            installCrashRecord(path, 3600);
            die(Fault(fault));
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        if (sanitizerReportsFault(signalNumber)) {
            QVERIFY(WIFSIGNALED(status) || WEXITSTATUS(status) != 0);
        } else {
            QVERIFY(WIFSIGNALED(status));
            QCOMPARE(WTERMSIG(status), signalNumber);
        }

        checkCrashLine(path, reason, 3);
    }

    // A handler that had the signal before (a sanitizer's, a debugger's) still gets it, after the line.
    void earlierHandlerStillRuns()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("a.log"));
        QVERIFY(QFile(QString::fromLocal8Bit(path)).open(QIODevice::WriteOnly));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            struct sigaction earlier = {};
            earlier.sa_handler = [](int) { ::_exit(7); };
            sigemptyset(&earlier.sa_mask);
            ::sigaction(SIGSEGV, &earlier, nullptr);
            installCrashRecord(path, 0);
            installCrashRecord(path, 0); // twice changes nothing
            die(Fault::NullWrite);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 7);
        QFile log(QString::fromLocal8Bit(path));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().endsWith("+00:00 crash SIGSEGV (invalid memory access)\n"));
    }

private:
    static void checkCrashLine(const QByteArray &path, const QByteArray &reason, qsizetype lineCount)
    {
        QFile log(QString::fromLocal8Bit(path));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        QCOMPARE(lines.size(), lineCount); // start, crash, and nothing after the crash line's LF
        QVERIFY(lines.at(2).isEmpty());
        QVERIFY2(lines.at(1).endsWith("+01:00 " + reason), lines.at(1).constData());
        const QDateTime written =
            QDateTime::fromString(QString::fromLatin1(lines.at(1).left(25)), Qt::ISODate);
        QVERIFY(qAbs(written.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }
};

QTEST_GUILESS_MAIN(TestCrashRecord)
#include "tst_crashrecord.moc"
