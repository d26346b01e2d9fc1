// When a real buyer's run ends and what its notice says: buyers that are real small processes, watched
// through the ids the launcher tells, and buyers whose id is not known, ended by the minute reload.
#include "Dollars.h"
#include "account/OrderJournal.h"
#include "investing/InvestingScheduler.h"
#include "investing/RunWatch.h"
#include "platform/ProcessEnd.h"
#include "platform/Processes.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A name of this test's own, so that no other test's process list ever finds it.
const QString kBuyer = QStringLiteral("Myrunwatch-buyer");

struct WatchRig
{
    QTemporaryDir dir;
    Directories dirs{dir.path() + QLatin1Char('/'), dir.path() + QLatin1Char('/')};
    RunWatch watch{dirs};
    QSignalSpy notices{&watch, &RunWatch::noticeReady};
    QSignalSpy ended{&watch, &RunWatch::runEnded};
    // A run's trigger a little before now: the files the buyers write come after it.
    QDateTime trigger = QDateTime::currentDateTime().addSecs(-5);

    // A buyer that writes `result` to LoansBought.txt and ends once the file `hold` is gone.
    qint64 startBuyer(const QByteArray &hold, const QByteArray &result)
    {
        const QString path = dirs.programFile(kBuyer + QLatin1Char('-') + QString::fromLatin1(hold));
        writeFileAtomic(path,
                        "#!/bin/sh\ncd \"$(dirname \"$0\")\"\ntouch started-" + hold + "\nwhile [ -e " +
                            hold + " ]; do sleep 0.02; done\nprintf '" + result + "' > LoansBought.txt\n",
                        FileErrors::Stream);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFileAtomic(dirs.programFile(QString::fromLatin1(hold)), "", FileErrors::Stream);
        const DetachedStart start = SpawnLauncher().startDetached(path, {}, dirs.working);
        if (!QTest::qWaitFor([&] { return fileExists(dirs.programFile("started-" + hold)); }, 10000))
            return 0;
        return start.pid;
    }
    void release(const QByteArray &hold) { QFile::remove(dirs.programFile(QString::fromLatin1(hold))); }

    // Returns once a watch of our own has seen the buyer's end, and the event loop has gone round since.
    static bool seenEnded(qint64 pid)
    {
        ProcessEndWatch own(pid);
        const bool seen = QTest::qWaitFor([&] { return own.hasEnded(); }, 10000);
        QCoreApplication::processEvents();
        return seen;
    }
};

RunNotice noticeOf(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<RunNotice>();
}

} // namespace

class TestRunWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<RunNotice>(); }

    // Four triggers in one second start four buyers; three end at once, finding the lock held. The run
    // is the last one's, and ends with it, not with the first that ended.
    void runEndsWithItsLastBuyer()
    {
        WatchRig rig;
        const qint64 quick = rig.startBuyer("quick", "");
        QVERIFY(quick > 0);
        const qint64 slow = rig.startBuyer("slow", "Error: Cannot reach the service\\r\\n");
        QVERIFY(slow > 0);
        rig.watch.buyerStarted(rig.trigger, slow);
        rig.watch.buyerStarted(rig.trigger, quick);
        // A minute reload while a watched buyer still runs leaves the run to that buyer's end.
        rig.watch.boughtLoansShown("an earlier run's text\r\n");

        rig.release("quick");
        QVERIFY(WatchRig::seenEnded(quick));
        QVERIFY(rig.watch.runOpen());
        QCOMPARE(rig.ended.count(), 0);

        rig.release("slow");
        QTRY_COMPARE_WITH_TIMEOUT(rig.ended.count(), 1, 5000);
        QCOMPARE(rig.notices.count(), 1);
        QCOMPARE(noticeOf(rig.notices, 0),
                 (RunNotice{QStringLiteral("Buy failed"), QStringLiteral("Cannot reach the service")}));
        QVERIFY(!rig.watch.runOpen());
    }

    // A buyer whose id the launcher did not tell keeps the run open until the minute reload shows
    // LoansBought.txt; the reload's text is the run's when the file is newer than the trigger.
    void unwatchedBuyerEndsAtTheReload_data()
    {
        QTest::addColumn<int>("fileAgeSeconds"); // before the trigger when positive
        QTest::addColumn<QString>("summary");
        QTest::addRow("the run's own file") << -1 << QStringLiteral("Buy failed");
        QTest::addRow("an earlier run's file") << 60 << QString();
    }
    void unwatchedBuyerEndsAtTheReload()
    {
        QFETCH(int, fileAgeSeconds);
        QFETCH(QString, summary);
        WatchRig rig;
        const QString path = rig.dirs.programFile(kBoughtLoansFileName);
        const QByteArray text = "Error: The API key in config.txt is empty\r\n";
        writeFileAtomic(path, text, FileErrors::Stream);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(rig.trigger.addSecs(-fileAgeSeconds), QFileDevice::FileModificationTime));
        file.close();

        rig.watch.buyerStarted(rig.trigger, 0);
        QVERIFY(rig.watch.runOpen());
        rig.watch.boughtLoansShown(text);
        QVERIFY(!rig.watch.runOpen());
        QTRY_COMPARE(rig.ended.count(), 1);
        QCOMPARE(rig.notices.count(), summary.isEmpty() ? 0 : 1);
        if (!summary.isEmpty())
            QCOMPARE(noticeOf(rig.notices, 0).summary, summary);

        // No run, nothing to end.
        rig.watch.boughtLoansShown(text);
        QVERIFY(!rig.watch.runOpen());
        QCOMPARE(rig.ended.count(), 1);
    }

    // The journal's orders of this run count; those of earlier runs do not.
    void boughtNotesFromTheJournal()
    {
        WatchRig rig;
        const QString journal = rig.dirs.programFile(kOrderJournalFileName);
        const auto order = [&](const char *key, const QDateTime &at, double invested) {
            appendJournalLine(journal,
                              journalIntentLine(key, at, "1", std::nullopt,
                                                {JournalOrder{7, dollars(25.0), "A", "A1", "car", 6.0, 36}}));
            appendJournalLine(
                journal, journalOutcomeLine(key, at, JournalStatus::answered, 3,
                                            {JournalConfirmation{7, dollars(25.0), dollars(invested), {}}}));
        };
        order("yesterday", rig.trigger.addDays(-1), 25);
        const qint64 buyer = rig.startBuyer("hold", "The service's answer, order 3:\\r\\n");
        QVERIFY(buyer > 0);
        rig.watch.buyerStarted(rig.trigger, buyer);
        order("now", rig.trigger.addSecs(1), 25);
        rig.release("hold");
        QTRY_COMPARE_WITH_TIMEOUT(rig.ended.count(), 1, 5000);
        QCOMPARE(rig.notices.count(), 1);
        QCOMPARE(noticeOf(rig.notices, 0).summary, QStringLiteral("Bought 1 note"));
        QCOMPARE(noticeOf(rig.notices, 0).body,
                 QStringLiteral("$25.00 invested at the %1 trigger").arg(rig.trigger.toString("HH:mm:ss")));
    }
};

QTEST_GUILESS_MAIN(TestRunWatch)
#include "tst_runwatch.moc"
