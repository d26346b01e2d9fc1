// The desktop session's end as the X11 session manager tells it: a checkpoint or a cancelled logout
// leaves the program running, the manager's "die" after a logout runs the closing sequence. The real
// program shows its windows on a private virtual display, and Qt's xcb platform speaks XSMP (through
// libSM) to a minimal session manager of the test's own, built on libSM's server side.
#include "RealProgram.h"
#include "RunsInCi.h"
#include "VirtualDisplay.h"
#include "app/ProgramLock.h"

#include <QSocketNotifier>
#include <QUuid>
#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

// libICE's own switch (ksmserver uses it as well): no TCP port is opened, only the local socket.
extern "C" int _IceTransNoListen(const char *protocol);

namespace {

// A path with a space in it, so the closing sequence must write it back byte for byte.
const QByteArray kLastFilter = "/home/u/filters/Good one.flt";
// The program's last log line must end with this once the session has ended.
const QByteArray kSessionEnded = " stop the desktop session ended";

// What libICE and libSM would otherwise print and then end the whole test with.
QByteArray protocolErrors;

void recordIceError(IceConn, Bool, int minorOpcode, unsigned long, int errorClass, int, IcePointer)
{
    // Records the error class and message number; cleanup fails the case with them.
    protocolErrors += "ICE error " + QByteArray::number(errorClass) + " on message " +
                      QByteArray::number(minorOpcode) + "\n";
}

void recordSmsError(SmsConn, Bool, int minorOpcode, unsigned long, int errorClass, int, SmPointer)
{
    protocolErrors += "XSMP error " + QByteArray::number(errorClass) + " on message " +
                      QByteArray::number(minorOpcode) + "\n";
}

void ignoreIoError(IceConn) {} // the connection is closed where IceProcessMessages tells of it

// A client on this machine's local socket needs no ICE authentication; nothing else comes in.
Bool allowLocalClient(char *hostname)
{
    // libICE passes host names in the form "local/..."; only those are let in. A null name is
    // refused.
    return hostname && std::strncmp(hostname, "local/", 6) == 0;
}

// The session manager's side of one client at a time: registers it, and sends what a desktop sends at a
// checkpoint and at a logout.
class SessionManager : public QObject
{
public:
    ~SessionManager() override
    {
        // Removes the watch with the same function and pointer that listen() added. The listen
        // objects are freed only if listen() got far enough to make them.
        IceRemoveConnectionWatch(&SessionManager::watchConnection, this);
        if (listenObjects_)
            IceFreeListenObjs(listenCount_, listenObjects_);
    }

    // Empty when it listens, else why not.
    QString listen()
    {
        // The handlers are set before anything can fail, so no libICE or libSM default handler
        // ever runs.
        IceSetIOErrorHandler(&ignoreIoError);
        IceSetErrorHandler(&recordIceError);
        SmsSetErrorHandler(&recordSmsError);
        // Zeroed so the message is terminated even if the call writes nothing into it.
        char error[256] = {};
        if (!SmsInitialize("Quorvane tests", "1", &SessionManager::newClient, this, &allowLocalClient,
                           sizeof error, error))
            return QStringLiteral("SmsInitialize: %1").arg(QLatin1String(error));
        // Must come before IceListenForConnections; otherwise a TCP listener is opened as well.
        _IceTransNoListen("tcp");
        if (!IceListenForConnections(&listenCount_, &listenObjects_, sizeof error, error))
            return QStringLiteral("IceListenForConnections: %1").arg(QLatin1String(error));
        // The watch is in place before any connection can be accepted, so every new connection
        // gets its notifier.
        IceAddConnectionWatch(&SessionManager::watchConnection, this);
        for (int i = 0; i < listenCount_; ++i) {
            const IceListenObj listening = listenObjects_[i];
            IceSetHostBasedAuthProc(listening, &allowLocalClient);
            auto *notifier =
                new QSocketNotifier(IceGetListenConnectionNumber(listening), QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [listening] {
                IceAcceptStatus status;
                IceAcceptConnection(listening, &status); // what follows comes through the watch
            });
        }
        // The composed list is a C string that must be freed. Its copy is what the program gets as
        // SESSION_MANAGER.
        char *ids = IceComposeNetworkIdList(listenCount_, listenObjects_);
        networkIds_ = QString::fromLatin1(ids);
        std::free(ids);
        return {};
    }
    const QString &networkIds() const { return networkIds_; }

    bool hasClient() const { return client_ != nullptr; }
    bool clientGone() const { return clientGone_; }

    // Sends SaveYourself and waits for the client's SaveYourselfDone; its success, false when none came.
    bool saveYourself(int saveType, bool shutdown)
    {
        if (!client_)
            return false;
        saveDone_ = false;
        saveSucceeded_ = false;
        SmsSaveYourself(client_, saveType, shutdown, SmInteractStyleNone, False);
        // libICE buffers what is sent; without the flush the client might never receive the
        // request while the test waits.
        IceFlush(SmsGetIceConnection(client_));
        return QTest::qWaitFor([this] { return saveDone_ || !client_; }, kProgramWaitMs) && saveDone_ &&
               saveSucceeded_;
    }
    void saveComplete() { send(&SmsSaveComplete); }
    void shutdownCancelled() { send(&SmsShutdownCancelled); }
    void die() { send(&SmsDie); }

private:
    void send(void (*message)(SmsConn))
    {
        // With no client connected, any message is silently skipped.
        if (!client_)
            return;
        message(client_);
        IceFlush(SmsGetIceConnection(client_));
    }

    static SessionManager *of(SmPointer data) { return static_cast<SessionManager *>(data); }

    static void watchConnection(IceConn connection, IcePointer data, Bool opening, IcePointer *watchData)
    {
        // libICE calls this when each connection opens and again when it closes. The notifier made
        // at opening is kept in watchData and found there at closing.
        if (!opening) {
            auto *notifier = static_cast<QSocketNotifier *>(*watchData);
            notifier->setEnabled(false);
            notifier->deleteLater(); // it may be the notifier whose signal runs now
            return;
        }
        SessionManager *manager = of(data);
        // The notifier is owned by the manager and reads the connection whenever bytes arrive.
        auto *notifier = new QSocketNotifier(IceConnectionNumber(connection), QSocketNotifier::Read, manager);
        connect(notifier, &QSocketNotifier::activated, manager,
                [manager, connection] { manager->process(connection); });
        *watchData = notifier;
    }

    void process(IceConn connection)
    {
        // Only an I/O error is acted on; any other status leaves the connection open.
        if (IceProcessMessages(connection, nullptr, nullptr) != IceProcessMessagesIOError)
            return;
        // The registered client's connection is dropped together with its SmsConn; any other
        // connection is only closed.
        if (client_ && SmsGetIceConnection(client_) == connection)
            dropClient();
        else
            closeConnection(connection);
    }

    static void closeConnection(IceConn connection)
    {
        // No shutdown negotiation, so closing does not wait on a peer that may already be gone.
        IceSetShutdownNegotiation(connection, False);
        IceCloseConnection(connection);
    }

    void dropClient()
    {
        // The connection is taken before SmsCleanUp, because client_ cannot be used after it.
        const IceConn connection = SmsGetIceConnection(client_);
        SmsCleanUp(client_);
        client_ = nullptr;
        clientGone_ = true;
        closeConnection(connection);
    }

    static Status newClient(SmsConn client, SmPointer data, unsigned long *mask, SmsCallbacks *callbacks,
                            char **)
    {
        SessionManager *manager = of(data);
        // One client at a time: a newer client replaces client_.
        manager->client_ = client;
        manager->clientGone_ = false;
        // Every callback is zeroed, then all ten are set, and the mask below names each of them.
        std::memset(callbacks, 0, sizeof *callbacks);
        callbacks->register_client = {&SessionManager::registerClient, data};
        // An interaction request is granted at once.
        callbacks->interact_request = {[](SmsConn conn, SmPointer, int) { SmsInteract(conn); }, data};
        callbacks->interact_done = {[](SmsConn, SmPointer, Bool) {}, data};
        // Save requests from the client itself are ignored.
        callbacks->save_yourself_request = {[](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}, data};
        callbacks->save_yourself_phase2_request = {
            [](SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }, data};
        callbacks->save_yourself_done = {[](SmsConn, SmPointer data, Bool success) {
                                             of(data)->saveDone_ = true;
                                             of(data)->saveSucceeded_ = success;
                                         },
                                         data};
        callbacks->close_connection = {[](SmsConn, SmPointer data, int count, char **reasons) {
                                           SmFreeReasons(count, reasons);
                                           of(data)->dropClient();
                                       },
                                       data};
        // The properties passed in are freed here, each one and then the array.
        callbacks->set_properties = {[](SmsConn, SmPointer, int count, SmProp **properties) {
                                         for (int i = 0; i < count; ++i)
                                             SmFreeProperty(properties[i]);
                                         std::free(properties);
                                     },
                                     data};
        callbacks->delete_properties = {[](SmsConn, SmPointer, int count, char **names) {
                                            for (int i = 0; i < count; ++i)
                                                std::free(names[i]);
                                            std::free(names);
                                        },
                                        data};
        // GetProperties is answered with no properties.
        callbacks->get_properties = {[](SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); },
                                     data};
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
                SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
                SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        return 1;
    }

    static Status registerClient(SmsConn client, SmPointer, char *previousId)
    {
        std::free(previousId);
        char *id = SmsGenerateClientID(client);
        // Used only when SmsGenerateClientID returns null. The QByteArray keeps its buffer alive
        // until the reply has been sent.
        const QByteArray fallback = "2" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        SmsRegisterClientReply(client, id ? id : const_cast<char *>(fallback.constData()));
        std::free(id);
        return 1;
    }

    // How many listen objects IceListenForConnections made, and the array of them.
    int listenCount_ = 0;
    IceListenObj *listenObjects_ = nullptr;
    QString networkIds_;
    SmsConn client_ = nullptr;
    // Set when the client's connection ends. newClient clears it.
    bool clientGone_ = false;
    bool saveDone_ = false;
    bool saveSucceeded_ = false;
};

// What comes before the logout that ends the program.
enum class Before { Nothing, Checkpoint, CancelledLogout };

} // namespace

class TestSessionEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without Xvfb a local run skips these cases, while a CI run fails.
        if (!virtualDisplayInstalled()) {
            const char *missing = "Xvfb is not installed (scripts/install-deps installs it)";
            if (runsInCi())
                QFAIL(qPrintable(QStringLiteral("CI=true, and %1").arg(QLatin1String(missing))));
            QSKIP(missing);
        }
        const QString problem = startVirtualDisplay();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        std::signal(SIGPIPE, SIG_IGN); // a client that is gone is told by IceProcessMessages
        const QString listening = manager_.listen();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));
    }
    void cleanupTestCase() { stopVirtualDisplay(); }
    void cleanup()
    {
        // Takes the errors and empties the buffer, so each case starts with none.
        const QByteArray errors = std::exchange(protocolErrors, {});
        QVERIFY2(errors.isEmpty(), errors.constData());
    }

    void onlyTheLastWordAfterALogoutEndsTheProgram_data()
    {
        QTest::addColumn<int>("beforeRow");
        QTest::addColumn<int>("saveType");
        // The Nothing row sends no SaveYourself before the logout, so its save type is not used.
        QTest::addRow("logout") << int(Before::Nothing) << 0;
        QTest::addRow("checkpoint (save both), then logout") << int(Before::Checkpoint) << int(SmSaveBoth);
        QTest::addRow("checkpoint (save local), then logout") << int(Before::Checkpoint) << int(SmSaveLocal);
        QTest::addRow("cancelled logout, then logout") << int(Before::CancelledLogout) << int(SmSaveBoth);
    }
    void onlyTheLastWordAfterALogoutEndsTheProgram()
    {
        QFETCH(int, beforeRow);
        const auto before = Before(beforeRow);
        QFETCH(int, saveType);
        ProgramFolder folder;
        folder.put(QStringLiteral("LcLastFilter.cfg"), kLastFilter);
        Program program(folder);
        program.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Points the program's xcb platform at this manager's socket.
        program.setEnvironment(QStringLiteral("SESSION_MANAGER"), manager_.networkIds());
        // No authentication data of the user's own is offered to the test's manager.
        program.setEnvironment(QStringLiteral("ICEAUTHORITY"),
                               folder.state.filePath(QStringLiteral("ICEauthority")));
        QVERIFY(program.start());
        // If no client registered, the program's error output explains why.
        QVERIFY2(manager_.hasClient(), program.process().readAllStandardError().constData());
        // What only the closing sequence puts back or takes away.
        QVERIFY(QFile::remove(folder.dirs.programFile(QStringLiteral("LcLastFilter.cfg"))));
        folder.put(QStringLiteral("Filter.txt"), "{\r\n}\r\n");
        QVERIFY(folder.has(kProgramLockFileName));

        if (before != Before::Nothing) {
            // A cancelled logout sends SaveYourself with shutdown true, then ShutdownCancelled. A
            // checkpoint sends it without shutdown, then SaveComplete.
            const bool logout = before == Before::CancelledLogout;
            QVERIFY(manager_.saveYourself(saveType, logout));
            if (logout)
                manager_.shutdownCancelled();
            else
                manager_.saveComplete();
            // Its event loop has come round after the manager's word, and nothing closed.
            QVERIFY(program.answers());
            // The program is still running, with no stop logged and the files as they were left.
            QCOMPARE(program.process().state(), QProcess::Running);
            QVERIFY2(!folder.log().contains(" stop"), folder.log().constData());
            QVERIFY(folder.has(QStringLiteral("Filter.txt")));
            QVERIFY(folder.has(kProgramLockFileName));
            QVERIFY(!folder.has(QStringLiteral("LcLastFilter.cfg")));
        }

        // The final logout: SaveYourself with shutdown true. The program must report success and
        // keep running until the manager sends Die.
        QVERIFY(manager_.saveYourself(SmSaveBoth, true));
        QVERIFY(program.answers()); // the data is committed; the end is the manager's to say
        manager_.die();
        QVERIFY2(program.process().waitForFinished(kProgramWaitMs), folder.log().constData());
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        // After Die, the closing sequence has written the filter path back, removed Filter.txt and
        // released the lock.
        QCOMPARE(folder.read(QStringLiteral("LcLastFilter.cfg")), kLastFilter);
        QVERIFY(!folder.has(QStringLiteral("Filter.txt")));
        QVERIFY(!folder.has(kProgramLockFileName));
        QVERIFY2(folder.lastLogLine().endsWith(kSessionEnded), folder.log().constData());
        // The manager also sees the client's connection end.
        QVERIFY(QTest::qWaitFor([this] { return manager_.clientGone(); }, kProgramWaitMs));
    }

private:
    SessionManager manager_;
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
