// The notice after a real buyer's run, sent to a small notification service of the test's own on a
// private session bus (ctest starts the test under dbus-run-session): after a run the fakes stand for,
// and a few seconds after the end of the real buyer against the real marketplace. And the program going
// on without a bus or without the service.
#include "Dollars.h"
#include "FakeSeams.h"
#include "RealBuyer.h"
#include "RenamedTools.h"
#include "account/OrderJournal.h"
#include "account/ToolRunner.h"
#include "app/InvestingWindow.h"
#include "app/Notifier.h"
#include "platform/TextFile.h"
#include "platform/ui/AnalogClock.h"
#include "platform/ui/SpinEdit.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList summaries;
    QStringList bodies;
    QStringList appNames;
    QStringList icons;
    QList<QVariantMap> hints;

public slots:
    uint Notify(const QString &appName, uint, const QString &icon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hint, int)
    {
        appNames << appName;
        icons << icon;
        summaries << summary;
        bodies << body;
        hints << hint;
        return uint(summaries.size());
    }
};

// The service on a connection of its own, as a notification daemon would be.
struct ServiceOnBus
{
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-service");
    FakeNotificationService service;
    bool registered = false;

    ServiceOnBus()
    {
        registered = connection.isConnected() &&
                     connection.registerObject("/org/freedesktop/Notifications", &service,
                                               QDBusConnection::ExportAllSlots) &&
                     connection.registerService(kService);
    }
    ~ServiceOnBus()
    {
        connection.unregisterService(kService);
        connection.unregisterObject("/org/freedesktop/Notifications");
        QDBusConnection::disconnectFromBus("fake-service");
    }
};

// The notices that came before a mark sent now over the program's own bus connection: messages on
// one connection arrive in order, so every notice sent before this call has arrived with the mark.
QStringList summariesSoFar(ServiceOnBus &bus)
{
    FakeNotificationService &service = bus.service;
    const QString mark = QStringLiteral("mark %1").arg(service.summaries.size());
    DBusNotifier(QDBusConnection::sessionBus()).notify(mark, {});
    if (!QTest::qWaitFor([&] { return service.summaries.contains(mark); }, 10000))
        return {QStringLiteral("<the mark never came>")};
    const qsizetype at = service.summaries.indexOf(mark);
    for (QStringList *list : {&service.summaries, &service.bodies, &service.appNames, &service.icons})
        list->removeAt(at);
    service.hints.removeAt(at);
    return service.summaries;
}

// Alive and not yet a zombie.
bool processLives(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

const QByteArray kMarketKey = "NoticeTestKey0000000000000000";

class FakeMainWindow : public MainWindowAccess
{
public:
    QString caption() const override { return QStringLiteral("/home/u/good.flt"); }
    QByteArray firstHeading() const override { return "addrState <>"; }
    QList<QByteArray> buyingFilterText() const override { return {"{", "}"}; }
    void showMainWindow() override {}
};

// The investing window with a buyer that leaves the journal lines and LoansBought.txt of a run.
struct BuyRig : FakeSeams
{
    QTemporaryDir dir;
    RecordingLauncher launcher;
    FakeProcessList processes;
    Services services = servicesWith(sameFolder(dir), launcher, processes);
    ToolRunner tools{services.dirs, launcher, processes, sleeper, dialogs};
    FakeMainWindow main;
    TForm2 form{services, tools, main};

    BuyRig(const QByteArray &journal, const QByteArray &loansBought)
    {
        writeFileAtomic(services.dirs.programFile("Myrealbuy.exe"), "#!/bin/sh\n", FileErrors::Stream);
        launcher.onStart = [this, journal, loansBought](const RecordingLauncher::Start &) {
            const QDateTime afterStart = clock.current.addSecs(1);
            if (!journal.isEmpty()) {
                QFile file(services.dirs.programFile(kOrderJournalFileName));
                QVERIFY(file.open(QIODevice::Append));
                file.write(journal);
            }
            const QString path = services.dirs.programFile("LoansBought.txt");
            writeFileAtomic(path, loansBought, FileErrors::Stream);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(afterStart, QFileDevice::FileModificationTime));
        };
    }

    void reportAt(const QTime &time)
    {
        clock.current.setTime(time);
        form.clock()->tick();
    }
    SpinEdit *spin(int n) const { return form.findChild<SpinEdit *>(QStringLiteral("SpinEdit%1").arg(n)); }

    // Settles, buys at 9:00:20 with investing on, and reports the next minute, when the run has ended.
    void runOnce()
    {
        form.showInvesting();
        spin(1)->setValue(9);
        spin(2)->setValue(0);
        spin(3)->setValue(20);
        dialogs.nextAnswers.enqueue(true); // yes, invest with a filter that sets no criterion
        form.findChild<QCheckBox *>("CheckBox1")->click();
        for (int i = 1; i <= kSettleChanges + 1; ++i)
            reportAt(QTime(9, 0, i));
        reportAt(QTime(9, 0, 20));
        QCOMPARE(launcher.starts.size(), 1);
        reportAt(QTime(9, 1, 0));
    }
};

// The investing window with the real buyer under a name of the test's own, started and watched as
// the program does it.
struct RealBuyRig : FakeSeams
{
    QTemporaryDir dir;
    RenamedTools tools;
    Services services = servicesWith(sameFolder(dir), tools, tools);
    ToolRunner runner{services.dirs, tools, tools, sleeper, dialogs};
    FakeMainWindow main;
    TForm2 form{services, runner, main};

    void reportAt(const QTime &time)
    {
        clock.current.setTime(time);
        form.clock()->tick();
    }
    SpinEdit *spin(int n) const { return form.findChild<SpinEdit *>(QStringLiteral("SpinEdit%1").arg(n)); }
};

QByteArray runJournal(const QDateTime &at, QList<double> invested)
{
    QList<JournalOrder> orders;
    QList<JournalConfirmation> confirmations;
    for (int i = 0; i < invested.size(); ++i) {
        orders.append({100 + i, dollars(25), "B", "B2", "car", 11.0, 36});
        confirmations.append({100 + i, dollars(25), dollars(invested[i]), {}});
    }
    return journalIntentLine("k", at, "1", std::nullopt, orders) +
           journalOutcomeLine("k", at.addMSecs(300), JournalStatus::answered, 5, confirmations);
}

bool sessionBusUp()
{
    return QDBusConnection::sessionBus().isConnected();
}

} // namespace

class TestNotification : public QObject
{
    Q_OBJECT

private slots:
    void runEndSendsItsNotice_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<QByteArray>("loansBought");
        QTest::addColumn<QStringList>("summaries");
        QTest::addColumn<QStringList>("bodies");

        const QDateTime at(QDate(2026, 12, 16), QTime(9, 0, 21));
        QTest::addRow("a buy") << runJournal(at, {25, 25, 25, 25, 0})
                               << QByteArray("Loan 100 requested 25 invested 25\r\n")
                               << QStringList{"Bought 4 notes"}
                               << QStringList{"$100.00 invested at the 09:00:20 trigger"};
        QTest::addRow("one note") << runJournal(at, {25})
                                  << QByteArray("Loan 100 requested 25 invested 25\r\n")
                                  << QStringList{"Bought 1 note"}
                                  << QStringList{"$25.00 invested at the 09:00:20 trigger"};
        // Amounts as the windows show them, grouped in thousands.
        QTest::addRow("a large buy") << runJournal(at, QList<double>(500, 25))
                                     << QByteArray("Loan 100 requested 25 invested 25\r\n")
                                     << QStringList{"Bought 500 notes"}
                                     << QStringList{"$12,500.00 invested at the 09:00:20 trigger"};
        QTest::addRow("a failure") << QByteArray()
                                   << QByteArray("Error: The API key in config.txt is empty\r\n")
                                   << QStringList{"Buy failed"}
                                   << QStringList{"The API key in config.txt is empty"};
        QTest::addRow("an empty run")
            << runJournal(at, {0}) << QByteArray("Loan 100 requested 25 invested 0\r\n") << QStringList{}
            << QStringList{};
    }

    // A run whose buyer the launcher gave no id for ends at the minute reload that shows its result.
    void runEndSendsItsNotice()
    {
        QFETCH(QByteArray, journal);
        QFETCH(QByteArray, loansBought);
        QFETCH(QStringList, summaries);
        QFETCH(QStringList, bodies);
        if (!sessionBusUp())
            QSKIP("needs a session bus; ctest runs this under dbus-run-session");
        ServiceOnBus bus;
        QVERIFY(bus.registered);

        BuyRig rig(journal, loansBought);
        QSignalSpy ended(&rig.form.runWatch(), &RunWatch::runEnded);
        rig.runOnce();
        QVERIFY(rig.dialogs.errors.isEmpty());
        QCOMPARE(rig.form.findChild<QPlainTextEdit *>("Memo3")->toPlainText(),
                 QString::fromLatin1(loansBought).trimmed());
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(summariesSoFar(bus), summaries);
        QCOMPARE(bus.service.bodies, bodies);
        for (int i = 0; i < summaries.size(); ++i) {
            QCOMPARE(bus.service.appNames.at(i), QStringLiteral("Quorvane"));
            // The icon and the desktop entry by the names the package installs them under.
            QCOMPARE(bus.service.icons.at(i), QStringLiteral("io.quorvane.Quorvane"));
            QCOMPARE(bus.service.hints.at(i).value("desktop-entry").toString(),
                     QStringLiteral("io.quorvane.Quorvane"));
        }

        // One notice per run: the next minute reloads again but ends no run and tells nothing new.
        rig.reportAt(QTime(9, 2, 0));
        QVERIFY(!rig.form.runWatch().runOpen());
        QCOMPARE(summariesSoFar(bus), summaries);
        QCOMPARE(ended.count(), 1);
    }

    // The real buyer against the real marketplace, started by a trigger as it is at night: its notice
    // comes within a few seconds of its end, long before the next minute's reload.
    void realBuyersNoticeFollowsItsEnd()
    {
        if (!sessionBusUp())
            QSKIP("needs a session bus; ctest runs this under dbus-run-session");
        if (qEnvironmentVariableIsEmpty("QUORVANE_BIN_DIR"))
            QSKIP("needs the built buyer and marketplace (QUORVANE_BIN_DIR)");
        ServiceOnBus bus;
        QVERIFY(bus.registered);
        QTemporaryDir marketDir;
        QProcess market;
        const quint16 port = startMarket(market, marketDir.filePath("market.db"), kMarketKey);
        QVERIFY(port != 0);

        RealBuyRig rig;
        QVERIFY(!installBuyer(rig.dir.path(), port, kMarketKey).isEmpty());
        // The day before: whatever the time now, the buyer's files and journal lines come after the
        // trigger, as they do when the clock is the real one.
        rig.clock.current = QDateTime(QDate::currentDate().addDays(-1), QTime(9, 0, 19));
        rig.form.showInvesting();
        rig.spin(1)->setValue(9);
        rig.spin(2)->setValue(0);
        rig.spin(3)->setValue(20);
        rig.dialogs.nextAnswers.enqueue(true); // yes, invest with a filter that sets no criterion
        rig.form.findChild<QCheckBox *>("CheckBox1")->click();
        QSignalSpy activity(&rig.form.runWatch(), &RunWatch::activity);
        rig.reportAt(QTime(9, 0, 20));
        QCOMPARE(rig.tools.starts.size(), 1);
        const qint64 pid = rig.tools.starts.first().pid;
        QVERIFY(pid > 0);
        QVERIFY(rig.tools.starts.first().child);

        QTRY_VERIFY_WITH_TIMEOUT(!processLives(pid), 60000);
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        QTRY_VERIFY_WITH_TIMEOUT(!bus.service.summaries.isEmpty(), 5000);
        QVERIFY2(sinceEnd.elapsed() < 5000, "the notice came too late");
        const QByteArray bought =
            readWholeFile(rig.services.dirs.programFile("LoansBought.txt"), FileErrors::Stream);
        QVERIFY2(bought.contains("The service's answer, order "), bought);
        QVERIFY2(QRegularExpression("^Bought \\d+ notes?$").match(bus.service.summaries.first()).hasMatch(),
                 qPrintable(bus.service.summaries.first()));
        QVERIFY2(QRegularExpression("^\\$\\d{1,3}(,\\d{3})*\\.\\d\\d invested at the 09:00:20 trigger$")
                     .match(bus.service.bodies.first())
                     .hasMatch(),
                 qPrintable(bus.service.bodies.first()));
        QCOMPARE(bus.service.icons.first(), QStringLiteral("io.quorvane.Quorvane"));
        // No minute went by: the clock has reported only the trigger's second.
        QCOMPARE(rig.form.findChild<QLineEdit *>("Edit1")->text(), QStringLiteral("20"));
        QVERIFY(!rig.form.runWatch().runOpen());
        QVERIFY(rig.dialogs.errors.isEmpty());
        // The activity log hears how the buyer ended.
        QStringList ends;
        for (const QList<QVariant> &event : activity)
            if (event.at(0).toByteArray() == "buyer-end")
                ends << event.at(1).toString();
        QCOMPARE(ends,
                 QStringList{QStringLiteral("Myrealbuy.exe process %1 ended with exit code 0").arg(pid)});
        market.terminate();
        QVERIFY(market.waitForFinished(10000));
    }

    void goesOnWithoutTheService()
    {
        if (!sessionBusUp())
            QSKIP("needs a session bus; ctest runs this under dbus-run-session");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));
        BuyRig rig(runJournal(QDateTime(QDate(2026, 12, 16), QTime(9, 0, 21)), {25}), "Loan 100\r\n");
        QSignalSpy ended(&rig.form.runWatch(), &RunWatch::runEnded);
        QElapsedTimer timer;
        timer.start();
        rig.runOnce();
        QTRY_COMPARE(ended.count(), 1);
        rig.reportAt(QTime(9, 1, 1));
        QVERIFY2(timer.elapsed() < 2000, "the notice waited for an answer");
        QCOMPARE(rig.form.findChild<QLineEdit *>("Edit1")->text(), QStringLiteral("1"));
        QVERIFY(rig.dialogs.errors.isEmpty());
    }

    void goesOnWithoutABus()
    {
        QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("nowhere"));
        QVERIFY(!nowhere.isConnected());
        DBusNotifier notifier(nowhere);
        notifier.notify(QStringLiteral("Bought 1 note"),
                        QStringLiteral("$25.00 invested at the 09:00:20 trigger"));

        // And the window itself with whatever bus this run has, or none at all.
        BuyRig rig(runJournal(QDateTime(QDate(2026, 12, 16), QTime(9, 0, 21)), {25}), "Loan 100\r\n");
        rig.form.setNotifier(std::make_unique<DBusNotifier>(nowhere));
        QSignalSpy ended(&rig.form.runWatch(), &RunWatch::runEnded);
        rig.runOnce();
        QTRY_COMPARE(ended.count(), 1);
        QVERIFY(rig.dialogs.errors.isEmpty());
        QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    }
};

QTEST_MAIN(TestNotification)
#include "tst_notification.moc"
