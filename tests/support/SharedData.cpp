// Finds the shared folder and reads captured answers from it, skipping or failing as the machine asks.
#include "SharedData.h"

#include "RunsInCi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

const char kSharedDirVariable[] = "QUORVANE_SHARED_DIR";

} // namespace

QString sharedDir()
{
    // A set variable wins even when empty or naming no folder; readSharedFile then reports it as
    // missing.
    if (qEnvironmentVariableIsSet(kSharedDirVariable))
        return qEnvironmentVariable(kSharedDirVariable);
    QDir dir(QCoreApplication::applicationDirPath());
    // Climbs from the program's folder to the root, checking e.g. build/tests/shared, then
    // build/shared, and so on, until one holds real-answers.
    do {
        const QString candidate = dir.filePath(QStringLiteral("shared"));
        if (QFileInfo(candidate + QStringLiteral("/real-answers")).isDir())
            return candidate;
    } while (dir.cdUp());
    return {};
}

bool readSharedFile(const QString &relative, QByteArray &data, const char *file, int line)
{
    const QString dir = sharedDir();
    // A nonempty path that is not a folder can only come from the environment variable.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        const QString missing =
            dir.isEmpty()
                ? QStringLiteral("no folder \"shared\" beside %1 or any folder above it, and %2 is not set")
                      .arg(QCoreApplication::applicationDirPath(), QLatin1String(kSharedDirVariable))
                : QStringLiteral("the captured data folder %1 is missing").arg(dir);
        // qFail and qSkip only record the result, so the false return tells READ_SHARED to leave
        // the test at once.
        if (runsInCi()) {
            QTest::qFail(qPrintable(QStringLiteral("CI=true, and %1").arg(missing)), file, line);
        } else {
            QTest::qSkip(qPrintable(missing), file, line);
        }
        return false;
    }
    QFile captured(dir + QLatin1Char('/') + relative);
    // Once the folder exists, a missing or unreadable file fails both locally and in CI.
    if (!captured.open(QIODevice::ReadOnly)) {
        QTest::qFail(qPrintable(QStringLiteral("%1 is missing or unreadable in %2: %3")
                                    .arg(relative, dir, captured.errorString())),
                     file, line);
        return false;
    }
    data = captured.readAll();
    return true;
}
