// The notice after a real buyer's run, sent to a small notification service of the test's own on a
// private session bus (ctest starts the test under dbus-run-session), and the program going on without
// a bus or without the service.
#include "Fakes.h"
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
    QStringList appNames;

public slots:
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &,
                const QStringList &, const QVariantMap &, int)
    {
        appNames << appName;
        summaries << summary;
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

class FakeMainWindow : public MainWindowAccess
{
public:
    QString caption() const override { return QStringLiteral("/home/u/good.flt"); }
    QByteArray firstHeading() const override { return "addrState <>"; }
    QList<QByteArray> buyingFilterText() const override { return {"{", "}"}; }
    void showMainWindow() override {}
};

// The investing window with a buyer that leaves the journal lines and LoansBought.txt of a run.
struct BuyRig
{
    QTemporaryDir dir;
    FakeClock clock;
    RecordingSleeper sleeper;
    RecordingAttributes attributes;
    RecordingLauncher launcher;
    FakeProcessList processes;
    FakeDialogs dialogs;
    RecordingPageOpener pages;
    Services services{{dir.path() + QLatin1Char('/'), dir.path() + QLatin1Char('/')},
                      clock,
                      sleeper,
                      attributes,
                      launcher,
                      processes,
                      dialogs,
                      pages};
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
        form.findChild<QCheckBox *>("CheckBox1")->click();
        for (int i = 1; i <= kSettleChanges + 1; ++i)
            reportAt(QTime(9, 0, i));
        reportAt(QTime(9, 0, 20));
        QCOMPARE(launcher.starts.size(), 1);
        reportAt(QTime(9, 1, 0));
    }
};

QByteArray runJournal(const QDateTime &at, QList<double> invested)
{
    QList<JournalOrder> orders;
    QList<JournalConfirmation> confirmations;
    for (int i = 0; i < invested.size(); ++i) {
        orders.append({100 + i, 25.0, "B", "B2", "car", 11.0, 36});
        confirmations.append({100 + i, 25.0, invested[i], {}});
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
        QTest::addColumn<QStringList>("notices");

        const QDateTime at(QDate(2026, 12, 16), QTime(9, 0, 21));
        QTest::addRow("a buy") << runJournal(at, {25, 25, 25, 25, 0})
                               << QByteArray("Loan 100 requested 25 invested 25\r\n")
                               << QStringList{"Bought 4 notes, $100"};
        QTest::addRow("a failure") << QByteArray()
                                   << QByteArray("Error: The API key in config.txt is empty\r\n")
                                   << QStringList{"Buy failed: Error: The API key in config.txt is empty"};
        QTest::addRow("an empty run")
            << runJournal(at, {0}) << QByteArray("Loan 100 requested 25 invested 0\r\n") << QStringList{};
    }

    void runEndSendsItsNotice()
    {
        QFETCH(QByteArray, journal);
        QFETCH(QByteArray, loansBought);
        QFETCH(QStringList, notices);
        if (!sessionBusUp())
            QSKIP("needs a session bus; ctest runs this under dbus-run-session");
        ServiceOnBus bus;
        QVERIFY(bus.registered);

        BuyRig rig(journal, loansBought);
        rig.runOnce();
        QVERIFY(rig.dialogs.errors.isEmpty());
        QCOMPARE(rig.form.findChild<QPlainTextEdit *>("Memo3")->toPlainText(),
                 QString::fromLatin1(loansBought).trimmed());
        if (notices.isEmpty())
            QTest::qWait(300);
        QTRY_COMPARE(bus.service.summaries, notices);
        if (!notices.isEmpty())
            QCOMPARE(bus.service.appNames.first(), QStringLiteral("Quorvane"));

        // One notice per run: the next minute reloads again but tells nothing new.
        rig.reportAt(QTime(9, 2, 0));
        QTest::qWait(200);
        QCOMPARE(bus.service.summaries, notices);
    }

    void goesOnWithoutTheService()
    {
        if (!sessionBusUp())
            QSKIP("needs a session bus; ctest runs this under dbus-run-session");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));
        BuyRig rig(runJournal(QDateTime(QDate(2026, 12, 16), QTime(9, 0, 21)), {25}), "Loan 100\r\n");
        QElapsedTimer timer;
        timer.start();
        rig.runOnce();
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
        notifier.notify(QStringLiteral("Bought 1 note, $25")); // nothing to send it over; nothing happens

        // And the window itself with whatever bus this run has, or none at all.
        BuyRig rig(runJournal(QDateTime(QDate(2026, 12, 16), QTime(9, 0, 21)), {25}), "Loan 100\r\n");
        rig.form.setNotifier(std::make_unique<DBusNotifier>(nowhere));
        rig.runOnce();
        QVERIFY(rig.dialogs.errors.isEmpty());
        QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    }
};

QTEST_MAIN(TestNotification)
#include "tst_notification.moc"
