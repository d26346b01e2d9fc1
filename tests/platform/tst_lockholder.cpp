// Finding the holder of an flock in /proc: the lines of /proc/locks, a process's start time, and a lock
// that a child process really holds.
#include "TestFiles.h"
#include "platform/LockHolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <unistd.h>

namespace {

} // namespace

class TestLockHolder : public QObject
{
    Q_OBJECT

private slots:
    void procLocksLines_data()
    {
        QTest::addColumn<QByteArray>("locks");
        QTest::addColumn<qint64>("pid"); // 0: nobody holds an flock on fe:00:5310849

        QTest::addRow("the holder") << QByteArray("1: FLOCK  ADVISORY  WRITE 4711 fe:00:5310849 0 EOF\n")
                                    << 4711LL;
        QTest::addRow("among other locks")
            << QByteArray("1: POSIX  ADVISORY  WRITE 12 fe:00:5310849 0 EOF\n"
                          "2: FLOCK  ADVISORY  WRITE 13 fe:00:5310848 0 EOF\n"
                          "3: FLOCK  ADVISORY  WRITE 14 fe:01:5310849 0 EOF\n"
                          "4: FLOCK  ADVISORY  WRITE 4711 fe:00:5310849 0 EOF\n")
            << 4711LL;
        QTest::addRow("a waiter is no holder")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 4711 fe:00:5310849 0 EOF\n"
                          "1: -> FLOCK  ADVISORY  WRITE 99 fe:00:5310849 0 EOF\n")
            << 4711LL;
        QTest::addRow("only a waiter")
            << QByteArray("1: -> FLOCK  ADVISORY  WRITE 99 fe:00:5310849 0 EOF\n") << 0LL;
        QTest::addRow("a POSIX lock on the file is not the buyers'")
            << QByteArray("1: POSIX  ADVISORY  WRITE 12 fe:00:5310849 0 EOF\n") << 0LL;
        QTest::addRow("an inode that only begins alike")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 12 fe:00:53108490 0 EOF\n") << 0LL;
        QTest::addRow("a holder in another pid namespace")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 0 fe:00:5310849 0 EOF\n") << 0LL;
        QTest::addRow("nothing locked") << QByteArray() << 0LL;
    }
    void procLocksLines()
    {
        QFETCH(QByteArray, locks);
        QFETCH(qint64, pid);
        QCOMPARE(flockHolderPid(locks, 0xfe, 0, 5310849).value_or(0), pid);
    }

    void majorAndMinorAreHex()
    {
        const QByteArray line = "7: FLOCK  ADVISORY  WRITE 321 103:1a:77 0 EOF\n";
        QCOMPARE(flockHolderPid(line, 0x103, 0x1a, 77).value_or(0), 321);
        QCOMPARE(flockHolderPid(line, 103, 0x1a, 77).value_or(0), 0);
    }

    // A process name may hold blanks and ')' itself; the start time is counted from the last ')'.
    void startTimeFromStat()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir("4711"));
        QVERIFY(writeFile(root.filePath("stat"), "cpu  1 2 3\nbtime 1797415362\nprocesses 5\n"));
        const long ticks = ::sysconf(_SC_CLK_TCK);
        const QByteArray fields = "S 1 2 3 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 " +
                                  QByteArray::number(qint64(ticks) * 90 + ticks / 2) + " 1000 100\n";
        QVERIFY(writeFile(root.filePath("4711/stat"), "4711 (My) (buyer) " + fields));
        const std::optional<QDateTime> started = processStartTime(QFile::encodeName(root.path()), 4711);
        QVERIFY(started);
        QCOMPARE(started->toMSecsSinceEpoch(), 1797415362LL * 1000 + 90 * 1000 + 500);

        QVERIFY(!processStartTime(QFile::encodeName(root.path()), 4712)); // gone
        QVERIFY(writeFile(root.filePath("4711/stat"), "4711 (cut"));
        QVERIFY(!processStartTime(QFile::encodeName(root.path()), 4711));
    }

    // Boot and start times beyond any date are refused, not multiplied past the range of milliseconds.
    void startTimeOutOfRange_data()
    {
        QTest::addColumn<QByteArray>("btime");
        QTest::addColumn<QByteArray>("startSeconds"); // whole seconds after boot, turned into ticks
        QTest::addColumn<qint64>("msecs");            // -1: no start time

        const QByteArray int64Max = "9223372036854775807";
        QTest::addRow("an ordinary one") << QByteArray("1797415362") << QByteArray("90") << 1797415452000LL;
        QTest::addRow("the last second of year 9999")
            << QByteArray("253402300000") << QByteArray("799") << 253402300799000LL;
        QTest::addRow("one second later") << QByteArray("253402300000") << QByteArray("800") << -1LL;
        QTest::addRow("btime the largest integer") << int64Max << QByteArray("0") << -1LL;
        QTest::addRow("btime that overflows only in milliseconds")
            << QByteArray("9223372036854776") << QByteArray("0") << -1LL;
        QTest::addRow("btime beyond any integer")
            << QByteArray("9223372036854775808") << QByteArray("0") << -1LL;
        QTest::addRow("btime before 1970") << QByteArray("-1") << QByteArray("0") << -1LL;
        QTest::addRow("btime the smallest integer")
            << QByteArray("-9223372036854775808") << QByteArray("0") << -1LL;
        QTest::addRow("start ticks the largest integer")
            << QByteArray("1797415362") << QByteArray("max") << -1LL;
    }
    void startTimeOutOfRange()
    {
        QFETCH(QByteArray, btime);
        QFETCH(QByteArray, startSeconds);
        QFETCH(qint64, msecs);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir("4711"));
        QVERIFY(writeFile(root.filePath("stat"), "cpu  1 2 3\nbtime " + btime + "\nprocesses 5\n"));
        const QByteArray ticks = startSeconds == "max"
                                     ? QByteArray::number(std::numeric_limits<quint64>::max())
                                     : QByteArray::number(startSeconds.toLongLong() * ::sysconf(_SC_CLK_TCK));
        QVERIFY(
            writeFile(root.filePath("4711/stat"),
                      "4711 (buyer) S 1 2 3 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 " + ticks + " 1000 100\n"));
        const std::optional<QDateTime> started = processStartTime(QFile::encodeName(root.path()), 4711);
        QCOMPARE(started ? started->toMSecsSinceEpoch() : -1, msecs);
    }

    // A lock a child really holds is found without taking it: the child keeps it throughout.
    void holderOfARealLock()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Buyer.lock");
        QVERIFY(!flockHolder(path)); // no file yet
        QVERIFY(writeFile(path, {}));
        QVERIFY(!flockHolder(path)); // nobody holds it

        QProcess holder;
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2); // btime is whole seconds
        // The command ends when its input does; --close keeps the lock out of it.
        holder.start("flock", {"--exclusive", "--close", path, "sh", "-c", "echo held; exec cat"});
        if (!holder.waitForStarted())
            QSKIP("needs flock(1)");
        QVERIFY(holder.waitForReadyRead(10000));
        const std::optional<LockHolder> found = flockHolder(path);
        QVERIFY(found);
        // flock(1) takes the lock in its own process, which then waits for its command.
        QCOMPARE(found->pid, holder.processId());
        QVERIFY2(found->started >= before && found->started <= QDateTime::currentDateTime().addSecs(2),
                 qPrintable(found->started.toString(Qt::ISODateWithMs)));

        // A link to the locked file is not the lock file.
        QVERIFY(QFile::link(path, dir.filePath("link.lock")));
        QVERIFY(!flockHolder(dir.filePath("link.lock")));

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(!flockHolder(path));
    }
};

QTEST_GUILESS_MAIN(TestLockHolder)
#include "tst_lockholder.moc"
