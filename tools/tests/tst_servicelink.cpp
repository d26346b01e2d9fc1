// How the tools reach the service: which address Companion.cfg gives, what happens when it cannot be used,
// and how answers that are odd on the wire end.
#include "FakeService.h"
#include "TestFiles.h"
#include "ToolProcess.h"
#include "common/ToolRun.h"
#include "lendingclub/ServiceClient.h"
#include "platform/AppError.h"

#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kKey = "SECRET-key-0123456789abcdefghij";
const QList<QByteArray> kSettings{kKey, "1234678", "v1", "6789123", "25", "75"};
const QByteArray kSummary = R"({"investorId":1234678,"availableCash":500.0})";

QByteArray chunked(const QByteArray &chunks)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
           "Connection: close\r\n\r\n" +
           chunks;
}

} // namespace

class TestServiceLink : public QObject
{
    Q_OBJECT

private slots:
    void companionSettings_data();
    void companionService_data();
    void companionService();
    void companionSettings();
    void serviceNames();
    void companionSettingsFile_data();
    void companionSettingsFile();
    void answersOnTheWire_data();
    void answersOnTheWire();
};

void TestServiceLink::companionSettings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("base");    // empty: refused
    QTest::addColumn<QString>("refusal"); // part of the one line

    const QString noBase = QStringLiteral("holds no base=<address> line");
    const QString notAddress = QStringLiteral("must be an http or https address");
    const QString inClear = QStringLiteral("would send the API key unencrypted");
    QTest::addRow("local marketplace")
        << QByteArray("base=http://127.0.0.1:8080\r\n") << "http://127.0.0.1:8080" << QString();
    QTest::addRow("anywhere in 127/8, with a root")
        << QByteArray("base=http://127.4.5.6:80/root/\r\n") << "http://127.4.5.6:80/root/" << QString();
    QTest::addRow("localhost, LF only, no last line end")
        << QByteArray("# test\nbase=http://localhost:9000") << "http://localhost:9000" << QString();
    QTest::addRow("IPv6 loopback") << QByteArray("base=http://[::1]:9000\r\n") << "http://[::1]:9000"
                                   << QString();
    QTest::addRow("https anywhere, blanks around")
        << QByteArray("other=1\r\n  base= https://api.example.com \r\nbase=http://10.0.0.1\r\n")
        << "https://api.example.com" << QString();
    QTest::addRow("http to another host")
        << QByteArray("base=http://10.0.0.5:8080\r\n") << QString() << inClear;
    QTest::addRow("http to a name that starts like localhost")
        << QByteArray("base=http://localhost.example.com\r\n") << QString() << inClear;
    QTest::addRow("http to a name that starts like 127")
        << QByteArray("base=http://127.0.0.1.example.com\r\n") << QString() << inClear;
    QTest::addRow("other scheme") << QByteArray("base=ftp://127.0.0.1/\r\n") << QString() << notAddress;
    QTest::addRow("empty address") << QByteArray("base=\r\n") << QString() << notAddress;
    QTest::addRow("user in the address")
        << QByteArray("base=https://me:secret@api.example.com\r\n") << QString() << notAddress;
    QTest::addRow("query in the address")
        << QByteArray("base=https://api.example.com/?x=1\r\n") << QString() << notAddress;
    QTest::addRow("blank inside the host")
        << QByteArray("base=https://api.exa mple.com\r\n") << QString() << notAddress;
    QTest::addRow("empty file") << QByteArray() << QString() << noBase;
    QTest::addRow("other settings only") << QByteArray("port=8080\r\n") << QString() << noBase;
    QTest::addRow("base in capitals")
        << QByteArray("BASE=https://api.example.com\r\n") << QString() << noBase;
    QTest::addRow("binary") << QByteArray("\xff\xfe\0base\0=\x1a", 10) << QString() << noBase;
}

void TestServiceLink::companionSettings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, base);
    QFETCH(QString, refusal);

    try {
        const QUrl url = parseCompanionSettings(bytes);
        QVERIFY2(!base.isEmpty(), qPrintable(url.toString()));
        QCOMPARE(url.toString(), base);
    } catch (const AppError &error) {
        QVERIFY2(base.isEmpty() && error.text().contains(refusal), qPrintable(error.text()));
        QVERIFY(!error.text().contains(QLatin1Char('\n')));
    }
}

void TestServiceLink::companionService_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind"); // empty: refused
    QTest::addColumn<QString>("base"); // or the refusal
    QTest::addRow("no service line: Lending Club")
        << QByteArray("base=http://127.0.0.1:9000\r\n") << "lendingclub"
        << "http://127.0.0.1:9000";
    QTest::addRow("prosper with a base")
        << QByteArray("service=prosper\r\nbase=http://127.0.0.1:9000\r\n") << "prosper"
        << "http://127.0.0.1:9000";
    QTest::addRow("prosper without a base: the real service")
        << QByteArray(" service= prosper \n") << "prosper"
        << "https://api.prosper.com";
    QTest::addRow("lendingclub still needs its base")
        << QByteArray("service=lendingclub\n") << QString() << "holds no base=<address> line";
    QTest::addRow("unknown service is never a fallback")
        << QByteArray("service=prosperr\nbase=http://127.0.0.1:9000\n") << QString()
        << "service must be lendingclub or prosper, not \"prosperr\"";
    QTest::addRow("empty service") << QByteArray("service=\nbase=http://127.0.0.1:9000\n") << QString()
                                   << "service must be lendingclub or prosper";
    QTest::addRow("prosper pace and waits")
        << QByteArray("service=prosper\nrequests_per_second=2.5\nlisting_wait=0\norder_wait=5\n") << "prosper"
        << "https://api.prosper.com 2.5 0 5";
    QTest::addRow("prosper pace out of range")
        << QByteArray("service=prosper\nrequests_per_second=50\n") << QString()
        << "requests_per_second must be a number from 0.1 to 20, not \"50\"";
    QTest::addRow("prosper wait as hex")
        << QByteArray("service=prosper\nlisting_wait=0x10\n") << QString() << "listing_wait must be a number";
    QTest::addRow("prosper keeps the clear-text rule")
        << QByteArray("service=prosper\nbase=http://api.prosper.com\n") << QString()
        << "would send the API key unencrypted";
    QTest::addRow("prosper sign-in in a folder of its own")
        << QByteArray("service=prosper\ncredentials_folder= /home/u/demo creds \n") << "prosper"
        << "https://api.prosper.com 4 240 60 /home/u/demo creds";
    QTest::addRow("a relative sign-in folder would differ between the program and the tools")
        << QByteArray("service=prosper\ncredentials_folder=creds\n") << QString()
        << "credentials_folder must be an absolute folder, not \"creds\"";
}

void TestServiceLink::companionService()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QString, base);
    try {
        const CompanionService service = parseCompanionService(bytes);
        QVERIFY2(!kind.isEmpty(), qPrintable(service.base.toString()));
        QCOMPARE(serviceKindWord(service.kind), kind);
        const QString defaults = QStringLiteral(" 4 240 60");
        const QString got =
            service.base.toString() +
            QStringLiteral(" %1 %2 %3")
                .arg(service.requestsPerSecond)
                .arg(service.listingWaitSeconds)
                .arg(service.orderWaitSeconds) +
            (service.credentialsFolder.isEmpty() ? QString() : ' ' + service.credentialsFolder);
        QCOMPARE(got, base.contains(QLatin1Char(' ')) ? base : base + defaults);
    } catch (const AppError &error) {
        QVERIFY2(kind.isEmpty() && error.text().contains(base), qPrintable(error.text()));
    }
}

// The journal and the history window tell services apart by these names.
void TestServiceLink::serviceNames()
{
    QCOMPARE(serviceName(QUrl("http://127.0.0.1:8080/")), QStringLiteral("http://127.0.0.1:8080"));
    QCOMPARE(serviceName(QUrl("http://127.0.0.1:8080")), QStringLiteral("http://127.0.0.1:8080"));
    QCOMPARE(serviceName(QUrl("https://api.example.com/lc/")), QStringLiteral("https://api.example.com/lc"));
    QCOMPARE(serviceName(kDefaultServiceBase), QStringLiteral("https://api.lendingclub.com"));
}

void TestServiceLink::companionSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("refusal"); // empty: the tool goes where the file says
    QTest::addColumn<QByteArray>("reached"); // the one request the proxy or service sees; empty: none

    QTest::addRow("absent: the real service, through the proxy")
        << "absent" << QByteArray() << QByteArray("CONNECT api.lendingclub.com:443");
    QTest::addRow("https elsewhere, through the proxy")
        << "https" << QByteArray() << QByteArray("CONNECT service.example:8443");
    QTest::addRow("local service, never through the proxy")
        << "local" << QByteArray() << QByteArray("GET /api/investor/v1/accounts/1234678/summary");
    QTest::addRow("directory") << "directory"
                               << QByteArray("Cannot read Companion.cfg: it is not a plain file")
                               << QByteArray();
    QTest::addRow("FIFO without a writer")
        << "fifo" << QByteArray("Cannot read Companion.cfg: it is not a plain file") << QByteArray();
    QTest::addRow("too large") << "large"
                               << QByteArray("Cannot read Companion.cfg: it is larger than a megabyte")
                               << QByteArray();
    QTest::addRow("link to nothing") << "dangling" << QByteArray("Cannot read Companion.cfg: No such file")
                                     << QByteArray();
    QTest::addRow("no permission") << "private" << QByteArray("Cannot read Companion.cfg: Permission denied")
                                   << QByteArray();
    QTest::addRow("no base line") << "nobase" << QByteArray("Companion.cfg holds no base=<address> line")
                                  << QByteArray();
    QTest::addRow("http to another host")
        << "remote-http" << QByteArray("would send the API key unencrypted") << QByteArray();
}

void TestServiceLink::companionSettingsFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, refusal);
    QFETCH(QByteArray, reached);

    if (kind == QLatin1String("private") && ::geteuid() == 0)
        QSKIP("permissions do not stop root");
    // The service doubles as the proxy, so a request that leaves for the real service is seen too.
    FakeService service;
    service.on("/summary", kSummary);
    ToolProcess tools;
    QVERIFY(tools.install("Mysummary.exe", service.base()));
    tools.writeConfig(kSettings);
    tools.environment.insert("https_proxy", service.base());
    tools.environment.insert("http_proxy", service.base());
    tools.environment.remove("no_proxy");
    tools.environment.remove("NO_PROXY");

    const QString settings = tools.programFile("Companion.cfg");
    QVERIFY(QFile::remove(settings));
    const QByteArray path = QFile::encodeName(settings);
    auto write = [&](const QByteArray &bytes) { writeFileAtomic(settings, bytes, FileErrors::Stream); };
    if (kind == QLatin1String("https"))
        write("base=https://service.example:8443\r\n");
    else if (kind == QLatin1String("local"))
        write("base=" + service.base() + "\r\n");
    else if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(settings));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else if (kind == QLatin1String("large"))
        write("base=" + service.base() + "\r\n" + QByteArray(kCompanionSettingsLimit, '#'));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(tools.programFile("gone.cfg"), settings));
    else if (kind == QLatin1String("private")) {
        write("base=" + service.base() + "\r\n");
        QVERIFY(QFile::setPermissions(settings, QFileDevice::WriteOwner));
    } else if (kind == QLatin1String("nobase"))
        write("port=8080\r\n");
    else if (kind == QLatin1String("remote-http"))
        write("base=http://192.0.2.10:8080\r\n");

    QVERIFY2(tools.run("Mysummary.exe", 30000), "the tool hung");
    const QByteArray text = fileText(tools.programFile("Mysummary.txt"));
    if (refusal.isEmpty()) {
        QVERIFY2(!text.contains("Companion.cfg"), text);
    } else {
        QCOMPARE(tools.exitCode, 1);
        QVERIFY2(text.startsWith("Error: ") && text.contains(refusal) && text.count("\r\n") == 1, text);
    }
    QList<QByteArray> seen;
    for (const RecordedRequest &request : service.requests) {
        seen << request.method + ' ' + request.path;
        if (request.method == "CONNECT")
            QVERIFY2(request.authorization.isEmpty(), "the key went to the proxy");
    }
    QCOMPARE(seen, reached.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{reached});
}

void TestServiceLink::answersOnTheWire_data()
{
    QTest::addColumn<CannedAnswer>("answer");
    QTest::addColumn<QByteArray>("expected"); // the result starts with "Error: " + expected, or holds it

    QTest::addRow("chunked answer")
        << CannedAnswer{.raw = chunked("10\r\n{\"investorId\":12\r\n1d\r\n34678,\"availableCash\":500.0}\r\n"
                                       "0\r\n\r\n")}
        << QByteArray("availableCash: 500\r\n");
    QTest::addRow("answer ended by the close")
        << CannedAnswer{.raw = "HTTP/1.0 200 OK\r\n\r\n" + kSummary} << QByteArray("availableCash: 500\r\n");
    QTest::addRow("closed before any answer")
        << CannedAnswer{.closeWithoutAnswer = true}
        << QByteArray("Error: The service closed the connection without an answer");
    QTest::addRow("chunk size beyond any integer")
        << CannedAnswer{.raw = chunked("7fffffffffffffff\r\n{\"availableCash\":5}\r\n0\r\n\r\n")}
        << QByteArray("Error: The service's answer could not be read");
    QTest::addRow("chunk size beyond 64 bits")
        << CannedAnswer{.raw = chunked("fffffffffffffffff\r\n{}\r\n0\r\n\r\n")}
        << QByteArray("Error: The service's answer could not be read");
    QTest::addRow("answer announced above the limit")
        << CannedAnswer{.raw = "HTTP/1.1 200 OK\r\nContent-Length: " +
                               QByteArray::number(kAnswerLimitBytes + 1) + "\r\n\r\n{}"}
        << QByteArray("Error: The service's answer is larger than sixty-four megabytes");
    QTest::addRow("answer growing above the limit")
        << CannedAnswer{.raw = chunked(QByteArray::number(kAnswerLimitBytes + 1, 16) + "\r\n" +
                                       QByteArray(kAnswerLimitBytes + 1, ' ') + "\r\n0\r\n\r\n")}
        << QByteArray("Error: The service's answer is larger than sixty-four megabytes");
    QTest::addRow("redirect, not followed")
        << CannedAnswer{.raw =
                            "HTTP/1.1 302 Found\r\nLocation: /elsewhere/summary\r\nContent-Length: 0\r\n\r\n"}
        << QByteArray("Error: The service answered \"Found\"");
    QTest::addRow("not HTTP") << CannedAnswer{.raw = "SSH-2.0-OpenSSH_9.2\r\n\r\n"}
                              << QByteArray("Error: The service's answer could not be read");
    QTest::addRow("shorter than announced")
        << CannedAnswer{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"availableCash\":5}"}
        << QByteArray("Error: The service's answer could not be read: it ended early");
}

void TestServiceLink::answersOnTheWire()
{
    QFETCH(CannedAnswer, answer);
    QFETCH(QByteArray, expected);

    FakeService service;
    service.on("/summary", {answer});
    service.on("/elsewhere", kSummary);
    ToolProcess tools;
    QVERIFY(tools.install("Mysummary.exe", service.base()));
    tools.writeConfig(kSettings);
    QVERIFY2(tools.run("Mysummary.exe", 30000), "the tool hung");

    const QByteArray text = fileText(tools.programFile("Mysummary.txt"));
    QVERIFY2(expected.startsWith("Error: ") ? text.startsWith(expected) : text.contains(expected),
             text.left(300));
    QCOMPARE(tools.exitCode, expected.startsWith("Error: ") ? 1 : 0);
    QCOMPARE(service.requests.size(), 1); // a redirect is not followed: the key stays with the service
    QCOMPARE(tools.standardError, QByteArray());
}

QTEST_GUILESS_MAIN(TestServiceLink)
#include "tst_servicelink.moc"
