// The second report, the buy step, the minute reload and the settle rule, driven by reports.
#include "InvestingRig.h"

#include <QtTest>

namespace {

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

QStringList buyStepsFor(const QList<QByteArray> &lines)
{
    QStringList steps;
    for (const QByteArray &line : lines)
        steps << QStringLiteral("trigger ") + QString::fromLatin1(line) << QStringLiteral("hidden Filter.txt")
              << QStringLiteral("loans ''") << QStringLiteral("start Myrealbuy.exe");
    return steps;
}

const QByteArray kLoans = "loan 1\r\nloan 2\r\n";

} // namespace

class TestInvestingScheduler : public QObject
{
    Q_OBJECT

private slots:
    void triggers_data()
    {
        QTest::addColumn<QList<QTime>>("triggers"); // an invalid time keeps the field values 01:01:01
        QTest::addColumn<QTime>("reported");
        QTest::addColumn<QList<QByteArray>>("lines");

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
    void triggers()
    {
        QFETCH(QList<QTime>, triggers);
        QFETCH(QTime, reported);
        QFETCH(QList<QByteArray>, lines);
        InvestingRig rig;
        rig.putBuyer();
        for (int k = 1; k <= kTriggerCount; ++k) {
            const QTime t = triggers.at(k - 1);
            if (t.isValid())
                rig.controls.setTrigger(k, t.hour(), t.minute(), t.second());
        }
        rig.controls.checked = true;
        rig.controls.triggerLog.clear();

        rig.scheduler.report(reported.hour(), reported.minute(), reported.second(), kDay);

        QCOMPARE(rig.controls.triggerLog, lines);
        // Each buy step runs to its end, buyer started, before the next trigger is compared.
        QCOMPARE(withoutReadouts(rig.log), buyStepsFor(lines));
        QVERIFY(rig.dialogs.errors.isEmpty());
        for (const auto &start : rig.launcher.starts) {
            QCOMPARE(start.program, rig.programFile("Myrealbuy.exe"));
            QCOMPARE(start.arguments, QStringList({"param1", "param2"}));
        }
        if (!lines.isEmpty())
            QCOMPARE(rig.read("Filter.txt"), joinCrLf(rig.controls.filterText));
    }

    void reportSetsReadoutsThenCompares()
    {
        InvestingRig rig;
        rig.scheduler.report(9, 5, 7, kDay);
        QCOMPARE(rig.log, QStringList({"second 7", "minute 5", "hour 9"}));
        rig.log.clear();
        rig.scheduler.report(9, 5, 8, kDay);
        QCOMPARE(rig.log, QStringList({"second 8"}));
    }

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
        QCOMPARE(rig.controls.triggerLog.size(), 5); // "Memo2" and four trigger lines
        rig.log.clear();
        rig.controls.boughtLoans = "shown";

        rig.scheduler.activate();

        QVERIFY(rig.controls.triggerLog.isEmpty());
        QVERIFY(rig.log.isEmpty());
        QCOMPARE(rig.controls.boughtLoans, QByteArray("shown"));
        QCOMPARE(rig.controls.caption, rig.controls.mainCaptionText);
    }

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

    void closingOnceSettledWritesTheFields()
    {
        InvestingRig rig;
        rig.settle();
        rig.controls.checked = true;
        QVERIFY(rig.scheduler.close());
        QVERIFY(!rig.controls.checked);
        QCOMPARE(rig.read("LC_Config.cfg"), QByteArray("1\r\n").repeated(kTimeFieldCount));
    }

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

QTEST_GUILESS_MAIN(TestInvestingScheduler)
#include "tst_investingscheduler.moc"
