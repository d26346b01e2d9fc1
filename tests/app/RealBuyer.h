// The real marketplace and the real buyer beside a window under test: the buyer under a name of the
// test's own (RenamedTools.h), talking to a marketplace on a free port.
#pragma once

#include "FilterText.h"
#include "RenamedTools.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

// The marketplace with the test account, on a free port; 0 when it did not come up.
inline quint16 startMarket(QProcess &market, const QString &dataFile, const QByteArray &key)
{
    market.start(qEnvironmentVariable("QUORVANE_BIN_DIR") + "/quorvane-market",
                 {"--port", "0", "--db", dataFile, "--min-interval-ms", "0", "--create-account",
                  QString::fromLatin1(key) + ":1234678:5000:6789123:Main"});
    if (!market.waitForStarted())
        return 0;
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray said;
    while (!said.contains('\n') && market.waitForReadyRead(10000))
        said += market.readAllStandardOutput();
    return quint16(listening.match(QString::fromLatin1(said)).captured(1).toUInt());
}

// A program folder for the real buyer: the buyer itself, the service it talks to, and its settings and
// an open filter (here the working folder is the program folder). Returns the buyer's path under its
// own name, or an empty text when it could not be copied. withSeams: the test build, which a test can
// stop at a step of its own choosing.
inline QString installBuyer(const QString &dir, quint16 port, const QByteArray &key, bool withSeams = false)
{
    const QString buyer = RenamedTools::place(dir, QStringLiteral("Myrealbuy.exe"));
    const QString built =
        qEnvironmentVariable(withSeams ? "QUORVANE_TEST_TOOLS_DIR" : "QUORVANE_BIN_DIR") + "/Myrealbuy.exe";
    if (!QFile::copy(built, buyer))
        return {};
    writeFileAtomic(QDir(dir).filePath("Companion.cfg"), "base=http://127.0.0.1:" + QByteArray::number(port),
                    FileErrors::Stream);
    writeFileAtomic(QDir(dir).filePath("config.txt"), joinCrLf({key, "1234678", "v1", "6789123", "25", "75"}),
                    FileErrors::Stream);
    writeFileAtomic(QDir(dir).filePath("Filter.txt"), openFilter(), FileErrors::Stream);
    return buyer;
}
