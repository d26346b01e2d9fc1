// The second report, the buy step, the minute reload and the settle rule, driven by reports; and the line
// under the bought-loans log.
#include "InvestingRig.h"
#include "account/BuyerLocks.h"

#include "account/OrderJournal.h"

#include <QtTest>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Drops every log entry that starts with "hour ", "minute " or "second ", so a test can compare
// only the buy-step entries. These readouts are written by each report whenever a clock field
// changes, as reportSetsReadoutsThenCompares shows.
QStringList withoutReadouts(const QStringList &log)
{
    QStringList out;
    for (const QString &entry : log) {
        if (!entry.startsWith(QLatin1String("hour ")) && !entry.startsWith(QLatin1String("minute ")) &&
            !entry.startsWith(QLatin1String("second ")))
            out << entry;
    }
    return out;
}

// Builds the log that each matched trigger line is expected to leave, four entries per line in
// line order. For example, lines {"2", "4"} give "trigger 2", "hidden Filter.txt", "loans ''",
// "start Myrealbuy.exe", then the same four for 4. An empty list gives an empty log.
QStringList buyStepsFor(const QList<QByteArray> &lines)
{
    QStringList steps;
    for (const QByteArray &line : lines)
        steps << QStringLiteral("trigger ") + QString::fromLatin1(line) << QStringLiteral("hidden Filter.txt")
              << QStringLiteral("loans ''") << QStringLiteral("start Myrealbuy.exe");
    return steps;
}

// Two CRLF-terminated lines used as the content of LoansBought.txt. Tests compare boughtLoans to
// these exact bytes, so a reload has to keep the line endings as they are.
const QByteArray kLoans = "loan 1\r\nloan 2\r\n";

// Sets the file's modification time so a test can place LoansBought.txt before or after a trigger.
// The && stops at a failed open, so setFileTime is tried only on an open file. Callers wrap the
// result in QVERIFY.
bool setWrittenAt(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// An flock held by this process, as a running buyer holds its locks.
class HeldLock
{
public:
    // Takes an exclusive flock without LOCK_NB, so the call waits until the lock can be had. held_
    // becomes true only when flock returns 0, and tests check held() before they rely on the lock.
    explicit HeldLock(const QString &path) : fd_(openBuyerLockFile(path))
    {
        held_ = ::flock(fd_, LOCK_EX) == 0;
    }
    // Closing the descriptor drops the flock. That is why triggerFindsALockHeld can free the lock
    // partway through by destroying the object. Copying is deleted so the descriptor is closed
    // once.
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

} // namespace

// QtTest runs these private slots in declaration order, initTestCase first. Each test builds its
// own InvestingRig, so no buyer, file or log carries over from one test to the next.
class TestInvestingScheduler : public QObject
{
    Q_OBJECT

    QTemporaryDir runtimeDir_; // where the account locks of this test live

private slots:
    void initTestCase()
    {
        QVERIFY(runtimeDir_.isValid());
        // Set before any test function runs, so every lock path that later reads this variable
        // points into the temporary directory and not the user's real runtime directory.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir_.path()));
    }

    // Each row sets up to four triggers, reports one time, and lists the trigger lines expected to
    // match. The rows show that hour, minute and second must all be equal. For example, 11:20:30
    // does not match 10:20:30, and 10:00:05 does not match 10:00:06, so there is no tolerance. The
    // hour is compared on the 24-hour clock, so 13:05:00 matches 13:05:00 but not 01:05:00.
    void triggers_data()
    {
        QTest::addColumn<QList<QTime>>("triggers"); // an invalid time keeps the field values 01:01:01
        QTest::addColumn<QTime>("reported");
        QTest::addColumn<QList<QByteArray>>("lines");

        // A default QTime is invalid, so triggers() skips setTrigger for it and that field keeps
        // its starting value of 01:01:01.
        const QTime keep;
        QTest::addRow("all four left at 01:01:01") << QList<QTime>{keep, keep, keep, keep} << QTime(1, 1, 1)
                                                   << QList<QByteArray>{"1", "2", "3", "4"};
        QTest::addRow("two equal triggers, in trigger order")
            << QList<QTime>{QTime(10, 20, 29), QTime(10, 20, 30), QTime(11, 20, 30), QTime(10, 20, 30)}
            << QTime(10, 20, 30) << QList<QByteArray>{"2", "4"};
        QTest::addRow("13:05:00 in the afternoon")
            << QList<QTime>{QTime(13, 5, 0), keep, keep, keep} << QTime(13, 5, 0) << QList<QByteArray>{"1"};
        QTest::addRow("13:05:00 not at five past one at night")
            << QList<QTime>{QTime(13, 5, 0), keep, keep, keep} << QTime(1, 5, 0) << QList<QByteArray>{};
        QTest::addRow("no tolerance: one second late")
            << QList<QTime>{QTime(10, 0, 5), keep, keep, keep} << QTime(10, 0, 6) << QList<QByteArray>{};
        QTest::addRow("nothing in the hour after midnight")
            << QList<QTime>{keep, keep, keep, keep} << QTime(0, 1, 1) << QList<QByteArray>{};
    }
    // With every trigger left at 01:01:01, a report of 00:01:01 differs only in the hour and so
    // matches nothing.
    void triggers()
    {
        QFETCH(QList<QTime>, triggers);
        QFETCH(QTime, reported);
        QFETCH(QList<QByteArray>, lines);
        InvestingRig rig;
        rig.putBuyer();
        // k runs from 1 to kTriggerCount and reads entry k-1, so each row must hold at least
        // kTriggerCount times. Every row here holds four.
        for (int k = 1; k <= kTriggerCount; ++k) {
            const QTime t = triggers.at(k - 1);
            if (t.isValid())
                rig.controls.setTrigger(k, t.hour(), t.minute(), t.second());
        }
        // Investing is switched on so that each match starts the buyer. triggerLog is cleared so
        // that only the lines matched by this one report are compared.
        rig.controls.checked = true;
        rig.controls.triggerLog.clear();

        rig.scheduler.report(reported.hour(), reported.minute(), reported.second(), kDay);

        QCOMPARE(rig.controls.triggerLog, lines);
        // Each buy step runs to its end, buyer started, before the next trigger is compared.
        QCOMPARE(withoutReadouts(rig.log), buyStepsFor(lines));
        // Starting a buyer must raise no error dialog.
        QVERIFY(rig.dialogs.errors.isEmpty());
        // Every start uses the buyer's path inside the rig's program directory and the fixed
        // arguments param1 and param2.
        for (const auto &start : rig.launcher.starts) {
            QCOMPARE(start.program, rig.programFile("Myrealbuy.exe"));
            QCOMPARE(start.arguments, QStringList({"param1", "param2"}));
            QVERIFY(start.watched); // so that its exit code can be logged
        }
        // Filter.txt is checked only when some trigger matched, because only a buy step writes it.
        // Its content is filterText joined with CRLF.
        if (!lines.isEmpty())
            QCOMPARE(rig.read("Filter.txt"), joinCrLf(rig.controls.filterText));
    }

    // On the first report all three readouts are set, in the order second, minute, hour. On the
    // next report only the second changed, so only "second 8" is logged.
    void reportSetsReadoutsThenCompares()
    {
        InvestingRig rig;
        rig.scheduler.report(9, 5, 7, kDay);
        QCOMPARE(rig.log, QStringList({"second 7", "minute 5", "hour 9"}));
        rig.log.clear();
        rig.scheduler.report(9, 5, 8, kDay);
        QCOMPARE(rig.log, QStringList({"second 8"}));
    }

    // checked is left unset. A match still writes Filter.txt, empties boughtLoans and turns
    // BuyerName from two spaces into Myrealbuy.exe, but no buyer is started and no information box
    // is shown.
    void triggerWhileHiddenStartsNothing()
    {
        InvestingRig rig;
        rig.putBuyer();
        rig.controls.boughtLoans = "earlier loans";
        QCOMPARE(rig.scheduler.BuyerName(), QByteArray("  "));

        rig.scheduler.report(1, 1, 1, kDay);

        QCOMPARE(rig.read("Filter.txt"), joinCrLf(rig.controls.filterText));
        QVERIFY(rig.log.contains("hidden Filter.txt"));
        QCOMPARE(rig.controls.boughtLoans, QByteArray());
        QCOMPARE(rig.scheduler.BuyerName(), QByteArray("Myrealbuy.exe"));
        QVERIFY(rig.launcher.starts.isEmpty());
        QVERIFY(rig.dialogs.informations.isEmpty());
    }

    // After settling at 10:00, the report at 10:01:00 changes the minute and reloads
    // LoansBought.txt. It first asks about the blank buyer name, because no buy step has set one.
    // The trigger at 10:01:30 empties the log, and the log stays empty for the rest of that
    // minute. The next minute change, at 10:02:00, reloads the file and this time asks about
    // Myrealbuy.exe. No buyer is started because checked is unset.
    void investingOffClearsAndNextMinuteReloads()
    {
        InvestingRig rig;
        rig.put("LoansBought.txt", kLoans);
        rig.settle(10, 0);
        // Before any buy step the reload asks for the blank buyer name, which never runs.
        rig.scheduler.report(10, 1, 0, kDay);
        QCOMPARE(rig.processes.asked, QList<QByteArray>{"  "});
        QCOMPARE(rig.controls.boughtLoans, kLoans);

        rig.controls.setTrigger(1, 10, 1, 30);
        rig.scheduler.report(10, 1, 30, kDay);
        QCOMPARE(rig.controls.boughtLoans, QByteArray());
        rig.scheduler.report(10, 1, 31, kDay);
        QCOMPARE(rig.controls.boughtLoans, QByteArray());
        rig.scheduler.report(10, 2, 0, kDay);
        QCOMPARE(rig.controls.boughtLoans, kLoans);
        QCOMPARE(rig.processes.asked.last(), QByteArray("Myrealbuy.exe"));
        QVERIFY(rig.launcher.starts.isEmpty());
    }

    // A trigger at second 0 shares its report with the minute change. The log order shows the
    // reload of kLoans comes first and the buy step's "loans ''" comes last, so the trigger's
    // empty log is what is left.
    void triggerAtSecondZeroReloadsFirst()
    {
        InvestingRig rig;
        rig.put("LoansBought.txt", kLoans);
        rig.settle(10, 0);
        rig.controls.setTrigger(1, 10, 1, 0);
        rig.scheduler.report(10, 1, 0, kDay);
        QCOMPARE(rig.log, QStringList({"second 0", "minute 1", "loans 'loan 1\r\nloan 2\r\n'", "trigger 1",
                                       "hidden Filter.txt", "loans ''"}));
    }

    // Three visible reports are too few to settle the window. So crossing into 10:01 neither asks
    // about any process nor loads the file.
    void unsettledWindowDoesNotReload()
    {
        InvestingRig rig;
        rig.put("LoansBought.txt", kLoans);
        rig.controls.visible = true;
        rig.scheduler.report(10, 0, 58, kDay);
        rig.scheduler.report(10, 0, 59, kDay);
        rig.scheduler.report(10, 1, 0, kDay);
        QVERIFY(!rig.scheduler.Settled());
        QCOMPARE(rig.controls.boughtLoans, QByteArray());
        QVERIFY(rig.processes.asked.isEmpty());
    }

    // While Myrealbuy.exe is reported running, the 10:01:00 reload leaves boughtLoans empty. Once
    // it is gone, the 10:02:00 reload picks up the new file content.
    void runningBuyerKeepsLogEmpty()
    {
        InvestingRig rig;
        rig.putBuyer();
        rig.put("LoansBought.txt", kLoans);
        rig.settle(10, 0);
        rig.controls.checked = true;
        rig.controls.setTrigger(1, 10, 0, 30);
        rig.scheduler.report(10, 0, 30, kDay);
        QCOMPARE(rig.launcher.starts.size(), 1);

        rig.processes.running.insert("Myrealbuy.exe");
        rig.scheduler.report(10, 1, 0, kDay);
        QCOMPARE(rig.controls.boughtLoans, QByteArray());

        rig.processes.running.clear();
        rig.put("LoansBought.txt", "new loan\r\n");
        rig.scheduler.report(10, 2, 0, kDay);
        QCOMPARE(rig.controls.boughtLoans, QByteArray("new loan\r\n"));
    }

    // Trigger 1 matched at 10:00:30 while investing was off. Checking the box one second later
    // does not start that trigger late. Only trigger 2, matched at its own second with the box
    // checked, starts a buyer.
    void checkingAfterTheTriggerSecondStartsNothing()
    {
        InvestingRig rig;
        rig.putBuyer();
        rig.controls.setTrigger(1, 10, 0, 30);
        rig.controls.setTrigger(2, 10, 0, 40);
        rig.scheduler.report(10, 0, 30, kDay);
        rig.controls.checked = true;
        rig.scheduler.report(10, 0, 31, kDay);
        QVERIFY(rig.launcher.starts.isEmpty());
        rig.scheduler.report(10, 0, 40, kDay);
        QCOMPARE(rig.launcher.starts.size(), 1);
    }

    void reshowingEmptiesTriggerLogWithoutBuyStep()
    {
        InvestingRig rig;
        rig.scheduler.report(1, 1, 1, kDay);
        // With all four triggers at their starting 01:01:01, the report at 1:01:01 matches every
        // one of them.
        QCOMPARE(rig.controls.triggerLog.size(), 5); // "Memo2" and four trigger lines
        rig.log.clear();
        rig.controls.boughtLoans = "shown";

        // activate empties triggerLog and restores the main caption. It logs nothing and leaves
        // boughtLoans as it is, so reshowing the window is not a buy step.
        rig.scheduler.activate();

        QVERIFY(rig.controls.triggerLog.isEmpty());
        QVERIFY(rig.log.isEmpty());
        QCOMPARE(rig.controls.boughtLoans, QByteArray("shown"));
        QCOMPARE(rig.controls.caption, rig.controls.mainCaptionText);
    }

    // With no buyer file put in place, the buy step still writes Filter.txt and empties the log.
    // It then reports the missing program as a message instead of starting anything.
    void missingBuyerIsReportedAtEveryMatch()
    {
        InvestingRig rig;
        rig.controls.checked = true;
        rig.controls.setTrigger(2, 10, 0, 30);
        rig.scheduler.report(10, 0, 30, kDay);
        QCOMPARE(withoutReadouts(rig.log), QStringList({"trigger 2", "hidden Filter.txt", "loans ''",
                                                        "message Myrealbuy.exe does not exist"}));
        QVERIFY(rig.launcher.starts.isEmpty());
    }

    // A buyer that cannot be started (not executable, its interpreter missing) leaves no result file:
    // the status line is all that says this trigger bought nothing, and the next trigger that starts
    // one clears it.
    void buyerThatCannotStartIsShown()
    {
        // launcher.failure makes the first start fail with that reason. The status line names the
        // trigger's time, the program and the reason. After the failure is reset, the second
        // trigger's successful start removes that text.
        InvestingRig rig;
        rig.putBuyer();
        rig.controls.checked = true;
        rig.controls.setTrigger(1, 10, 0, 30);
        rig.controls.setTrigger(2, 10, 1, 30);
        rig.launcher.failure = QStringLiteral("Permission denied");
        rig.scheduler.report(10, 0, 30, kDay);
        QCOMPARE(rig.launcher.starts.size(), 1);
        QCOMPARE(rig.controls.buyerStatus,
                 QStringLiteral("Trigger 10:00:30: Myrealbuy.exe could not be started: Permission denied"));
        rig.launcher.failure.reset();
        rig.scheduler.report(10, 1, 30, kDay);
        QCOMPARE(rig.launcher.starts.size(), 2);
        QVERIFY2(!rig.controls.buyerStatus.contains(QLatin1String("could not be started")),
                 qPrintable(rig.controls.buyerStatus));
    }

    // A directory named Filter.txt makes the file impossible to create. Triggers 1 and 3 both
    // match at 10:00:30, so there is one error each. Both still reach triggerLog, and the buy
    // steps end before boughtLoans is emptied, BuyerName is set or a buyer is started.
    void filterWriteFailureEndsOnlyThatBuyStep()
    {
        InvestingRig rig;
        rig.putBuyer();
        QVERIFY(QDir(rig.dir.path()).mkdir("Filter.txt"));
        rig.controls.setTrigger(1, 10, 0, 30);
        rig.controls.setTrigger(3, 10, 0, 30);
        rig.controls.checked = true;
        rig.controls.boughtLoans = "kept";
        rig.controls.triggerLog.clear();

        rig.scheduler.report(10, 0, 30, kDay);

        const QString error = QStringLiteral("Cannot create file %1.").arg(rig.programFile("Filter.txt"));
        QCOMPARE(rig.dialogs.errors, QStringList({error, error}));
        QCOMPARE(rig.controls.triggerLog, QList<QByteArray>({"1", "3"}));
        QCOMPARE(rig.controls.boughtLoans, QByteArray("kept"));
        QCOMPARE(rig.scheduler.BuyerName(), QByteArray("  "));
        QVERIFY(rig.launcher.starts.isEmpty());
    }

    // The settle count goes up only on reports made while the window is visible. kSettleChanges
    // such reports leave it at 5 and not settled. Two reports while closed leave it at 5. One more
    // visible report makes it 6 and settled. Once settled, a closed report neither unsettles the
    // window nor changes the count.
    void settleRule()
    {
        InvestingRig rig;
        rig.controls.visible = true;
        for (int s = 0; s < kSettleChanges; ++s)
            rig.scheduler.report(10, 0, s, kDay);
        QCOMPARE(rig.scheduler.SettleCount(), 5);
        QVERIFY(!rig.scheduler.Settled());

        rig.controls.visible = false; // closed: the count waits
        rig.scheduler.report(10, 0, 5, kDay);
        rig.scheduler.report(10, 0, 6, kDay);
        QCOMPARE(rig.scheduler.SettleCount(), 5);

        rig.controls.visible = true;
        rig.scheduler.report(10, 0, 7, kDay);
        QVERIFY(rig.scheduler.Settled());
        QCOMPARE(rig.scheduler.SettleCount(), 6);
        rig.controls.visible = false;
        rig.scheduler.report(10, 0, 8, kDay);
        QVERIFY(rig.scheduler.Settled());
        QCOMPARE(rig.scheduler.SettleCount(), 6);
    }

    // Before settling, a field change unchecks investing but writes no LC_Config.cfg, and close
    // still returns true without writing. After settling, the next change writes every field, one
    // CRLF line each. That includes the 7 set earlier, so the file reads 7, 8, then 1 for each
    // remaining field. scratch holds the same lines as the file.
    void changesBeforeSettlingAreNotWritten()
    {
        InvestingRig rig;
        rig.controls.visible = true;
        rig.scheduler.report(10, 0, 0, kDay);
        rig.controls.checked = true;
        rig.controls.fields[0] = 7;
        rig.scheduler.timeFieldChanged();
        QVERIFY(!rig.controls.checked);
        QVERIFY(!fileExists(rig.programFile("LC_Config.cfg")));
        QVERIFY(rig.scheduler.close());
        QVERIFY(!fileExists(rig.programFile("LC_Config.cfg")));

        rig.settle(10, 1);
        rig.controls.fields[1] = 8;
        rig.scheduler.timeFieldChanged();
        QCOMPARE(rig.read("LC_Config.cfg"),
                 QByteArray("7\r\n8\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n"));
        QCOMPARE(rig.controls.scratch, splitAnyLineEnds(rig.read("LC_Config.cfg")));
    }

    // Closing once settled clears checked and writes each field, all still at their starting value
    // 1.
    void closingOnceSettledWritesTheFields()
    {
        InvestingRig rig;
        rig.settle();
        rig.controls.checked = true;
        QVERIFY(rig.scheduler.close());
        QVERIFY(!rig.controls.checked);
        QCOMPARE(rig.read("LC_Config.cfg"), QByteArray("1\r\n").repeated(kTimeFieldCount));
    }

    // A directory named LC_Config.cfg makes the save fail, so close returns false and shows one
    // error. checked has already been cleared by then.
    void failedSaveAbandonsTheClose()
    {
        InvestingRig rig;
        rig.settle();
        rig.controls.checked = true;
        QVERIFY(QDir(rig.dir.path()).mkdir("LC_Config.cfg"));
        QVERIFY(!rig.scheduler.close());
        QCOMPARE(rig.dialogs.errors,
                 QStringList(QStringLiteral("Cannot create file %1.").arg(rig.programFile("LC_Config.cfg"))));
        QVERIFY(!rig.controls.checked);
    }

    // The account's lock is found by the account number parsed from config.txt. " 01234678 " finds
    // the same lock as "1234678". With investing off no buyer starts, so nothing is said about the
    // lock.
    void triggerFindsALockHeld_data()
    {
        QTest::addColumn<QString>("lock");       // "folder" or "account"
        QTest::addColumn<QByteArray>("account"); // config.txt's account number line
        QTest::addColumn<bool>("investing");

        QTest::addRow("the folder's lock") << "folder" << QByteArray("1234678") << true;
        QTest::addRow("the account's lock") << "account" << QByteArray("1234678") << true;
        QTest::addRow("the account's lock, its number written otherwise")
            << "account" << QByteArray(" 01234678 ") << true;
        QTest::addRow("investing off: no buyer, nothing to say")
            << "folder" << QByteArray("1234678") << false;
    }
    void triggerFindsALockHeld()
    {
        QFETCH(QString, lock);
        QFETCH(QByteArray, account);
        QFETCH(bool, investing);
        InvestingRig rig;
        rig.putBuyer();
        // config.txt's second line is the account number. LoansBought.txt is dated 10:00:00,
        // before the 10:00:30 trigger, so the reload later has an older file to report.
        rig.put("config.txt", joinCrLf({"key", account, "v1", "6789123", "25", "100"}));
        rig.put("LoansBought.txt", kLoans);
        QVERIFY(setWrittenAt(rig.programFile("LoansBought.txt"), QDateTime(kDay, QTime(10, 0, 0))));
        rig.settle(10, 0);
        rig.controls.setTrigger(1, 10, 0, 30);
        rig.controls.setTrigger(2, 10, 0, 40);
        rig.controls.checked = investing;
        // The lock is held on the heap so held.reset() can release it before the last trigger. The
        // folder lock lies in the program directory. The account lock lies in the directory that
        // prepareAccountLockDirectory prepares, under the file name for account 1234678.
        auto held = std::make_unique<HeldLock>(
            lock == "folder"
                ? rig.programFile(kBuyerLockFile)
                : prepareAccountLockDirectory(LockPlaceInputs::ofProcess()) + accountLockFileName("1234678"));
        QVERIFY(held->held());

        rig.scheduler.report(10, 0, 30, kDay);
        // The buyer is started all the same; it ends at once by itself.
        QCOMPARE(rig.launcher.starts.size(), investing ? 1 : 0);
        if (!investing) {
            QCOMPARE(rig.controls.buyerStatus, QString());
            return;
        }
        // The lock holder is this test process, so the status line has to name ::getpid() as the
        // buyer that still runs.
        const QRegularExpression skipped(QStringLiteral("^Trigger 10:00:30: the buyer started [0-9 :-]+ "
                                                        "\\(process %1\\) still runs, so this trigger bought "
                                                        "nothing$")
                                             .arg(::getpid()));
        QVERIFY2(skipped.match(rig.controls.buyerStatus).hasMatch(), qPrintable(rig.controls.buyerStatus));
        const QString skippedLine = rig.controls.buyerStatus;

        // The running buyer ends without a new LoansBought.txt: the reload says the file is the older one.
        rig.scheduler.report(10, 1, 0, kDay);
        // The reload still shows the older file's loans. The status keeps the skipped line and
        // adds a second line, after a newline, giving the file's time and the trigger's time.
        QCOMPARE(rig.controls.boughtLoans, kLoans);
        QCOMPARE(rig.controls.buyerStatus, skippedLine + "\nLoansBought.txt of 10:00:00 is older than the "
                                                         "trigger at 10:00:30: that run left no result");

        // A later trigger whose buyer finds no lock held takes the line away.
        held.reset();
        rig.controls.setTrigger(2, 10, 1, 40);
        rig.scheduler.report(10, 1, 40, kDay);
        QCOMPARE(rig.launcher.starts.size(), 2);
        QCOMPARE(rig.controls.buyerStatus, QString());
    }

    // Times are compared to the second. A file written at 10:01:00.500 counts as the trigger's own
    // run and is not older. A file from another day is shown with its date. A trigger with
    // investing off starts no run, so even a file written before it is not called older.
    void boughtLoansAge_data()
    {
        QTest::addColumn<QDateTime>("written"); // LoansBought.txt's time
        QTest::addColumn<QTime>("trigger");     // invalid: no trigger in this run
        QTest::addColumn<bool>("investing");
        QTest::addColumn<QString>("status");

        const QTime none;
        const QString older =
            QStringLiteral(" is older than the trigger at 10:01:00: that run left no result");
        QTest::addRow("no trigger yet")
            << QDateTime(kDay, QTime(9, 58, 40)) << none << true << "LoansBought.txt of 09:58:40";
        QTest::addRow("written after the trigger")
            << QDateTime(kDay, QTime(10, 1, 7)) << QTime(10, 1, 0) << true << "LoansBought.txt of 10:01:07";
        QTest::addRow("written in the trigger's own second")
            << QDateTime(kDay, QTime(10, 1, 0, 500)) << QTime(10, 1, 0) << true
            << "LoansBought.txt of 10:01:00";
        QTest::addRow("written before the trigger") << QDateTime(kDay, QTime(9, 58, 40)) << QTime(10, 1, 0)
                                                    << true << "LoansBought.txt of 09:58:40" + older;
        QTest::addRow("written the day before")
            << QDateTime(kDay.addDays(-1), QTime(23, 59, 0)) << QTime(10, 1, 0) << true
            << "LoansBought.txt of 2026-12-15 23:59:00" + older;
        QTest::addRow("a trigger with investing off starts no run")
            << QDateTime(kDay, QTime(9, 58, 40)) << QTime(10, 1, 0) << false << "LoansBought.txt of 09:58:40";
    }
    // The trigger's buy step empties boughtLoans and clears the status line. The file's time is
    // set after that step, and the minute change at 10:05:00 then reloads the file and writes the
    // status.
    void boughtLoansAge()
    {
        QFETCH(QDateTime, written);
        QFETCH(QTime, trigger);
        QFETCH(bool, investing);
        QFETCH(QString, status);
        InvestingRig rig;
        rig.putBuyer();
        rig.put("LoansBought.txt", kLoans);
        rig.settle(10, 0);
        rig.controls.checked = investing;
        if (trigger.isValid()) {
            rig.controls.setTrigger(1, trigger.hour(), trigger.minute(), trigger.second());
            rig.scheduler.report(trigger.hour(), trigger.minute(), trigger.second(), kDay);
            QCOMPARE(rig.controls.boughtLoans, QByteArray());
            QCOMPARE(rig.controls.buyerStatus, QString()); // the log was cleared, and what it said with it
        }
        QVERIFY(setWrittenAt(rig.programFile("LoansBought.txt"), written));
        rig.scheduler.report(10, 5, 0, kDay);
        QCOMPARE(rig.controls.boughtLoans, kLoans); // the log shows the file as the reload always did
        QCOMPARE(rig.controls.buyerStatus, status);
    }

    // A buyer that bought but could not write LoansBought.txt: the line under the log tells what the
    // order journal holds of the trigger's run.
    void journalTellsWhatAnUnwrittenResultDoesNot_data()
    {
        // The third field of each confirmation carries the amount invested for that note, and the
        // status adds these up. For example, {25, 25} gives 2 notes and $50.00. {0} gives orders
        // that bought nothing. An empty list writes no order, which leaves only the older-file
        // line, or no line at all when there is no file.
        QTest::addColumn<bool>("oldFile");           // an earlier run's LoansBought.txt; else none at all
        QTest::addColumn<QList<double>>("invested"); // one order after the trigger, per note; none: no order
        QTest::addColumn<QString>("status");
        const QString older = QStringLiteral(
            "LoansBought.txt of 09:58:40 is older than the trigger at 10:01:00: that run left no "
            "result");
        QTest::addRow("older file, two notes bought")
            << true << QList<double>{25, 25}
            << older + "; the order journal says: Bought 2 notes, $50.00 invested at the 10:01:00 trigger";
        QTest::addRow("no file, two notes bought") << false << QList<double>{25, 25}
                                                   << "No LoansBought.txt after the trigger at 10:01:00; the "
                                                      "order journal says: Bought 2 notes, $50.00 "
                                                      "invested at the 10:01:00 trigger";
        QTest::addRow("older file, the order bought nothing")
            << true << QList<double>{0}
            << older + "; the order journal holds its orders, which bought nothing";
        QTest::addRow("older file, no order") << true << QList<double>{} << older;
        QTest::addRow("no file, no order") << false << QList<double>{} << QString();
    }
    void journalTellsWhatAnUnwrittenResultDoesNot()
    {
        QFETCH(bool, oldFile);
        QFETCH(QList<double>, invested);
        QFETCH(QString, status);
        InvestingRig rig;
        rig.putBuyer();
        if (oldFile) {
            rig.put("LoansBought.txt", kLoans);
            QVERIFY(setWrittenAt(rig.programFile("LoansBought.txt"), QDateTime(kDay, QTime(9, 58, 40))));
        }
        rig.settle(10, 0);
        rig.controls.checked = true;
        rig.controls.setTrigger(1, 10, 1, 0);
        rig.scheduler.report(10, 1, 0, kDay);
        // The journal is written after the trigger, in the program directory, as the buyer's run
        // would have left it.
        const QString journal = rig.programFile("OrderJournal.jsonl");
        // An earlier run's order, which says nothing of this one.
        appendJournalLine(
            journal,
            journalIntentLine("k0", QDateTime(kDay, QTime(9, 0)), "1234678", std::nullopt,
                              {JournalOrder{3, *Decimal::fromDouble(25.0), "A", "A1", "car", 7.0, 36}}));
        appendJournalLine(
            journal, journalOutcomeLine("k0", QDateTime(kDay, QTime(9, 0, 1)), JournalStatus::answered, 1,
                                        {JournalConfirmation{
                                            3, *Decimal::fromDouble(25.0), *Decimal::fromDouble(25.0), {}}}));
        // The k1 intent at 10:01:02 and its outcome at 10:01:03 fall after the 10:01:00 trigger,
        // so only these count as the trigger's orders. Note numbers start at 10 so they differ
        // from the earlier run's 3.
        if (!invested.isEmpty()) {
            QList<JournalOrder> orders;
            QList<JournalConfirmation> confirmations;
            for (qsizetype i = 0; i < invested.size(); ++i) {
                orders << JournalOrder{10 + i, *Decimal::fromDouble(25.0), "A", "A1", "car", 7.0, 36};
                confirmations << JournalConfirmation{
                    10 + i, *Decimal::fromDouble(25.0), *Decimal::fromDouble(invested.at(i)), {}};
            }
            appendJournalLine(journal, journalIntentLine("k1", QDateTime(kDay, QTime(10, 1, 2)), "1234678",
                                                         std::nullopt, orders));
            appendJournalLine(journal, journalOutcomeLine("k1", QDateTime(kDay, QTime(10, 1, 3)),
                                                          JournalStatus::answered, 2, confirmations));
        }
        // The minute change reloads the file and reads the journal into the status line.
        rig.scheduler.report(10, 5, 0, kDay);
        QCOMPARE(rig.controls.buyerStatus, status);
    }

    // The reload at 10:01:00 cannot open the file. The error is posted, not shown as a box inside
    // the report, and the old "kept" log is left alone. The same report then runs trigger 1's buy
    // step, which empties boughtLoans.
    void unreadableBoughtLoansKeepsTheLog()
    {
        InvestingRig rig;
        rig.settle(10, 0);
        QVERIFY(rig.putUnreadable("LoansBought.txt"));
        rig.controls.boughtLoans = "kept";
        rig.controls.setTrigger(1, 10, 1, 0);
        rig.controls.triggerLog.clear();
        rig.scheduler.report(10, 1, 0, kDay);
        QCOMPARE(rig.dialogs.postedErrors,
                 QStringList(QStringLiteral("Cannot open file %1.").arg(rig.programFile("LoansBought.txt"))));
        QVERIFY(rig.dialogs.errors.isEmpty());                     // no box waits inside the report
        QCOMPARE(rig.controls.triggerLog, QList<QByteArray>{"1"}); // the report went on to the buy step
        QCOMPARE(rig.controls.boughtLoans, QByteArray());
    }
};

// Runs the tests on a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestInvestingScheduler)
#include "tst_investingscheduler.moc"
