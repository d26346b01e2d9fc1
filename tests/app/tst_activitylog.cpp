// The activity log: its lines and their times, the crash line's agreement with them, how the last
// session's end is read back and told, the size bound, and the investing window's events in it.
#include "../investing/InvestingRig.h"
#include "Fakes.h"
#include "app/ActivityLog.h"
#include "app/LoggedDialogs.h"
#include "platform/AppError.h"
#include "platform/CrashRecord.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <csignal>

namespace {

// Returns an empty array when the file cannot be opened, so a log or rotated file that was never
// written reads as empty rather than failing the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. A failed open or a short write is recorded as a test failure,
// but QVERIFY and QCOMPARE return only from this helper, and the calling test goes on.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The offset in the text is kept in the result, so at("...+01:00") formats back with +01:00. A
// string that does not parse gives an invalid QDateTime.
QDateTime at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// A WallClock whose now() returns the public field, so every line written through it carries one
// stamp; that is why every expected line in investingEventsAndErrorsAreLogged begins with
// 2026-12-16T10:00:00+01:00.
class FixedClock : public WallClock
{
public:
    QDateTime time = at("2026-12-16T10:00:00+01:00");
    QDateTime now() const override { return time; }
};

} // namespace

class TestActivityLog : public QObject
{
    Q_OBJECT

private slots:
    // The signal handler works its time out by hand; it must read as the log's other lines do.
    void crashLineTimeAgreesWithTheLog_data()
    {
        // Seconds since the epoch, and the zone's offset from UTC in seconds, as crashLine takes
        // them.
        QTest::addColumn<qint64>("epoch");
        QTest::addColumn<int>("offset");
        QTest::addRow("epoch, UTC") << qint64(0) << 0;
        QTest::addRow("winter, one hour east") << qint64(1797498000) << 3600;
        // -(4*3600 + 30*60) is -16200 seconds, a zone four and a half hours behind UTC, so the
        // minutes of the offset must come out as :30.
        QTest::addRow("half hours west") << qint64(1797498000) << -(4 * 3600 + 30 * 60);
        QTest::addRow("leap day")
            << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch() << 0;
        // 23:30 UTC plus one hour is 00:30 on 2000-01-01 locally, so the hand-made date must carry
        // over the day, month and year.
        QTest::addRow("new year by the offset")
            << QDateTime(QDate(1999, 12, 31), QTime(23, 30), Qt::UTC).toSecsSinceEpoch() << 3600;
        // -86401 is one day and one second before the epoch, 1969-12-30T23:59:59 UTC; division
        // must round toward the earlier day.
        QTest::addRow("before the epoch") << qint64(-86401) << 0;
        // 2100 is divisible by 100 but not by 400, so it has no 29 February. At -60 seconds, 1
        // March 00:00 UTC is 28 February 23:59 locally.
        QTest::addRow("year 2100, no leap day")
            << QDateTime(QDate(2100, 3, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch() << -60;
    }
    void crashLineTimeAgreesWithTheLog()
    {
        QFETCH(qint64, epoch);
        QFETCH(int, offset);
        // The same instant at the same fixed offset, built by Qt; ActivityLog::line formats it as
        // ordinary log lines are, and crashLine must match that line byte for byte, newline
        // included.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(epoch, Qt::OffsetFromUTC, offset);
        QCOMPARE(crashLine(SIGSEGV, epoch, offset),
                 ActivityLog::line(when, "crash", QStringLiteral("SIGSEGV (invalid memory access)")) + '\n');
    }

    void lineKeepsOneEventOnOneLine()
    {
        // CR LF counts as one break, and lone LF and CR each count as one, every break becoming "
        // | ". The Z time is written with +00:00.
        QCOMPARE(
            ActivityLog::line(at("2026-12-16T10:00:00Z"), "error", QStringLiteral("Cannot read\r\nA\nB\rC")),
            QByteArray("2026-12-16T10:00:00+00:00 error Cannot read | A | B | C"));
    }

    void lastSessionIsReadFromTheLastLine_data()
    {
        // The contents of the current log file and of the rotated older file. A null array means
        // that file is not written at all.
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<int>("end");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("reason");
        const QByteArray start = "2026-12-16T09:00:00+01:00 start Quorvane 1.0 in /p/, process 7\n";
        const QDateTime trigger = at("2026-12-16T10:00:00+01:00");
        QTest::addRow("no log: a first start")
            << QByteArray() << QByteArray() << int(LastSession::End::None) << QDateTime() << QString();
        QTest::addRow("stopped") << start + "2026-12-16T11:00:00+01:00 stop SIGTERM\n"
                                 << QByteArray() << int(LastSession::End::Stopped)
                                 << at("2026-12-16T11:00:00+01:00") << QStringLiteral("SIGTERM");
        QTest::addRow("crashed") << start +
                                        "2026-12-16T10:00:00+01:00 crash SIGSEGV (invalid memory access)\n"
                                 << QByteArray() << int(LastSession::End::Crashed) << trigger
                                 << QStringLiteral("SIGSEGV (invalid memory access)");
        // The last line is neither stop nor crash, so the session vanished; when is that last
        // line's time, and there is no reason.
        QTest::addRow("killed after a trigger")
            << start + "2026-12-16T10:00:00+01:00 trigger 1 at 10:00:00, investing on\n"
            << QByteArray() << int(LastSession::End::Vanished) << trigger << QString();
        // The stop line comes before the start, so it ended an earlier session. The start is the
        // last line, and gives the time of a vanished end.
        QTest::addRow("killed at once after its start")
            << "2026-12-16T08:00:00+01:00 stop the window was closed\n" + start << QByteArray()
            << int(LastSession::End::Vanished) << at("2026-12-16T09:00:00+01:00") << QString();
        QTest::addRow("blank lines and CR LF after the stop")
            << start + "2026-12-16T11:00:00+01:00 stop SIGHUP\r\n\r\n\n"
            << QByteArray() << int(LastSession::End::Stopped) << at("2026-12-16T11:00:00+01:00")
            << QStringLiteral("SIGHUP");
        // The time is still read from the front of a line cut short; what follows it is not a
        // whole event, so the end counts as vanished.
        QTest::addRow("a line torn by a power cut")
            << start + "2026-12-16T10:00:00+01:00 trig" << QByteArray() << int(LastSession::End::Vanished)
            << trigger << QString();
        // The current file is absent and the older one ends with the crash, so the last session is
        // read from the older file.
        QTest::addRow("rotated just before the end")
            << QByteArray() << start + "2026-12-16T10:00:00+01:00 crash SIGABRT (aborted)\n"
            << int(LastSession::End::Crashed) << trigger << QStringLiteral("SIGABRT (aborted)");
    }
    void lastSessionIsReadFromTheLastLine()
    {
        QFETCH(QByteArray, current);
        QFETCH(QByteArray, older);
        QFETCH(int, end);
        QFETCH(QDateTime, when);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        ActivityLog log(dir.filePath("a.log"));
        // isNull rather than isEmpty: rows that give QByteArray() leave that file absent, as after
        // a first start.
        if (!current.isNull())
            put(log.path(), current);
        if (!older.isNull())
            put(log.olderPath(), older);
        const LastSession last = log.lastSession();
        QCOMPARE(int(last.end), end);
        QCOMPARE(last.when, when);
        QCOMPARE(last.reason, reason);
    }

    void noticeSaysWhatTheLastSessionLeft_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("lockLeft");
        // Each entry is a fragment the notice must contain, not the whole text.
        QTest::addColumn<QStringList>("says"); // empty: no notice
        QTest::addRow("first start") << int(LastSession::End::None) << QString() << false << QStringList();
        QTest::addRow("stopped") << int(LastSession::End::Stopped) << QString() << false << QStringList();
        QTest::addRow("crashed") << int(LastSession::End::Crashed)
                                 << QStringLiteral("SIGSEGV (invalid memory access)") << false
                                 << QStringList{"ended unexpectedly at 2026-12-16 10:00:00",
                                                "SIGSEGV (invalid memory access)", "Show log"};
        QTest::addRow("vanished, its lock left too")
            << int(LastSession::End::Vanished) << QString() << true
            << QStringList{"ended unexpectedly after 2026-12-16 10:00:00", "Start Investing"};
        // The log says the session stopped, yet the lock left behind still brings a notice, dated
        // by the lock's 08:00 time.
        QTest::addRow("stopped by its log, but its lock left")
            << int(LastSession::End::Stopped) << QString() << true
            << QStringList{"started at 2026-12-16 08:00:00 left the folder's lock behind"};
        QTest::addRow("no log, a lock left")
            << int(LastSession::End::None) << QString() << true << QStringList{"ended unexpectedly", "lock"};
    }
    void noticeSaysWhatTheLastSessionLeft()
    {
        QFETCH(int, end);
        QFETCH(QString, reason);
        QFETCH(bool, lockLeft);
        QFETCH(QStringList, says);
        // A local time with no offset, which the notice shows as "2026-12-16 10:00:00".
        const QDateTime when(QDate(2026, 12, 16), QTime(10, 0));
        const std::optional<QDateTime> lock =
            lockLeft ? std::optional<QDateTime>(QDateTime(QDate(2026, 12, 16), QTime(8, 0))) : std::nullopt;
        const QString notice = sessionEndNotice({LastSession::End(end), when, reason}, lock);
        // A notice is given exactly when the row expects some fragment.
        QCOMPARE(notice.isEmpty(), says.isEmpty());
        for (const QString &part : says)
            QVERIFY2(notice.contains(part), qPrintable(notice));
    }

    // Months of triggers and errors stay within twice the bound, and no line is lost or cut where the
    // file turns over.
    void sizeIsBoundedAndNoLineLost()
    {
        QTemporaryDir dir;
        // 200 lines of this length come to many times 1000 bytes, so the file turns over many
        // times during the loop.
        constexpr qint64 bound = 1000;
        ActivityLog log(dir.filePath("a.log"), bound);
        QDateTime when = at("2026-12-16T10:00:00+01:00");
        QByteArray expected;
        for (int i = 0; i < 200; ++i) {
            const QString text = QStringLiteral("trigger %1 at 10:00:00, investing on").arg(i);
            QVERIFY(log.write(when, "trigger", text));
            expected += ActivityLog::line(when, "trigger", text) + '\n';
            when = when.addSecs(1);
        }
        const QByteArray current = readAll(log.path());
        const QByteArray older = readAll(log.olderPath());
        QVERIFY(current.size() <= bound);
        QVERIFY(older.size() <= bound);
        QVERIFY(!older.isEmpty());
        // The two files together are a tail of all that was written, in order. The earliest lines
        // go when the file turns over, but nothing between kept lines is dropped.
        QVERIFY(expected.endsWith(older + current));
        // The kept text begins at the start of a line, so no line was cut at a turnover.
        QVERIFY((older + current).startsWith("2026-"));
        // The last line is a trigger with no stop after it, so the session reads as vanished.
        QCOMPARE(log.lastSession().end, LastSession::End::Vanished);
    }

    void logFolderIsPrivateAndPerProgramFolder()
    {
        QTemporaryDir state;
        const StatePlaceInputs inputs{state.path(), QString(), realUserId()};
        // Both calls share the second folder and differ in the first, and get different log paths;
        // both paths sit in one logs folder under the state folder.
        const QString a = prepareActivityLogPath({state.filePath("a/"), state.filePath("a/")}, inputs);
        const QString b = prepareActivityLogPath({state.filePath("b/"), state.filePath("a/")}, inputs);
        QVERIFY(a != b);
        QCOMPARE(QFileInfo(a).path(), state.path() + QStringLiteral("/quorvane/logs"));
        // Neither group nor others may read the logs folder.
        QCOMPARE(QFileInfo(QFileInfo(a).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        // A file where the folder should be is a clear error.
        QTemporaryDir blocked;
        // A plain file takes the name the folder needs, so the folder cannot be made.
        put(blocked.filePath("quorvane"), "x");
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 prepareActivityLogPath({state.filePath("a/"), state.filePath("a/")},
                                                        {blocked.path(), QString(), realUserId()}));
    }

    // A trigger, the buyer it starts and that buyer's end, and an error shown, each a line of the log.
    void investingEventsAndErrorsAreLogged()
    {
        QTemporaryDir dir;
        ActivityLog log(dir.filePath("a.log"));
        FixedClock clock;
        InvestingRig rig;
        // Each RunWatch event is written with the clock's fixed time, so the lines can be matched
        // exactly.
        QObject::connect(
            &rig.scheduler.runWatch(), &RunWatch::activity,
            [&](const QByteArray &event, const QString &text) { log.write(clock.now(), event, text); });
        // Counts the two runs' ends: the first seen in LoansBought.txt, the second by the shell
        // process exiting.
        QSignalSpy ended(&rig.scheduler.runWatch(), &RunWatch::runEnded);
        rig.putBuyer();
        rig.settle(10, 0);
        rig.controls.setTrigger(1, 10, 1, 0);
        rig.controls.checked = true;
        // Trigger 1 is set for 10:01:00 and investing is on, so this report at 10:01 fires it and
        // starts the buyer.
        rig.scheduler.report(10, 1, 0, kDay);
        // The fake launcher knows no process: the run's end is the LoansBought.txt it left.
        rig.put(QString(kBoughtLoansFileName), "Error: the service refused the order\r\n");
        // The next report finds the file the buyer left and ends that run with its error line.
        rig.scheduler.report(10, 2, 0, kDay);

        // A buyer whose process is known ends by its own end; one left our child tells its exit code.
        const DetachedStart buyer = SpawnLauncher().startWatched(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, dir.path());
        QVERIFY(buyer.child);
        const qint64 pid = buyer.pid;
        rig.scheduler.runWatch().buyerStarted(QDateTime(kDay, QTime(10, 3)), pid, buyer.child);
        // QTRY_COMPARE runs the event loop, which lets the child's exit be seen and reported.
        QTRY_COMPARE(ended.count(), 2);

        FakeDialogs shown;
        // Errors posted here reach the fake dialogs and are also written to the log with the
        // clock's time.
        LoggedDialogs dialogs(shown, &log, clock);
        dialogs.postError(QStringLiteral("Cannot open file /p/LoansBought.txt."));
        QCOMPARE(shown.postedErrors.size(), 1);

        const QList<QByteArray> lines = readAll(log.path()).split('\n');
        const QByteArray text = lines.join('\n');
        const QByteArray stamp = "2026-12-16T10:00:00+01:00 ";
        for (const QByteArray &expected :
             {stamp + "trigger 1 at 10:01:00, investing on",
              stamp + "buyer-start Myrealbuy.exe for the trigger at 10:01:00",
              stamp + "buyer-end Myrealbuy.exe of the trigger at 10:01:00 ended (seen in LoansBought.txt)",
              stamp + "run-end Buy failed: the service refused the order",
              stamp + "buyer-start Myrealbuy.exe for the trigger at 10:03:00, process " +
                  QByteArray::number(pid),
              stamp + "buyer-end Myrealbuy.exe process " + QByteArray::number(pid) +
                  " ended with exit code 3",
              stamp + "error Cannot open file /p/LoansBought.txt."})
            QVERIFY2(text.contains(expected), text.constData());
        // Exactly two run-end lines for two runs, so neither run's outcome was logged twice.
        QCOMPARE(text.count(" run-end "), 2); // one outcome per run
    }
};

QTEST_GUILESS_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
