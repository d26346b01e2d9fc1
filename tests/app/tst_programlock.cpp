// One program per folder: a second start is refused before it touches a file, a lock left by a killed
// program is taken over. The holders are real programs started from a copy in a temporary folder.
#include "Fakes.h"
#include "app/ProgramLock.h"
#include "app/RaiseChannel.h"
#include "platform/TextFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every entry of the folder with its size, time and content, to show that nothing was touched.
QStringList snapshot(const QString &folder)
{
    QStringList out;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        QFile file(entry.filePath());
        const QByteArray hash =
            entry.isFile() && file.open(QIODevice::ReadOnly)
                ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()
                : QByteArray("-");
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(entry.fileName())
                   .arg(entry.size())
                   .arg(entry.lastModified().toMSecsSinceEpoch())
                   .arg(QString::fromLatin1(hash));
    }
    return out;
}

struct ProgramFolder
{
    QTemporaryDir root;
    Directories dirs{root.path() + QLatin1Char('/'), root.path() + QLatin1Char('/')};
    QProcess program;

    ~ProgramFolder()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // The real program started from this folder, once it holds the folder's lock.
    bool startHolder()
    {
        const QString copy = dirs.programFile(QStringLiteral("Quorvane"));
        if (!QFile::copy(qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/Quorvane"), copy))
            return false;
        program.setWorkingDirectory(root.path());
        program.start(copy, {});
        if (!program.waitForStarted())
            return false;
        QLockFile probe(dirs.programFile(kProgramLockFileName));
        qint64 pid = 0;
        QString host;
        QString application;
        for (int waited = 0; waited < 20000; waited += 50) {
            if (probe.getLockInfo(&pid, &host, &application) && pid == program.processId())
                return true;
            QTest::qWait(50);
        }
        return false;
    }
};

} // namespace

class TestProgramLock : public QObject
{
    Q_OBJECT

private slots:
    void aFreeFolderIsTaken()
    {
        ProgramFolder folder;
        FakeDialogs dialogs;
        std::optional<QDateTime> leftAt = QDateTime::currentDateTime();
        const std::unique_ptr<QLockFile> lock = takeProgramLock(folder.dirs, dialogs, &leftAt);
        QVERIFY(lock);
        QVERIFY(lock->isLocked());
        QVERIFY(dialogs.errors.isEmpty());
        QVERIFY(!leftAt); // nothing was left behind
        QCOMPARE(QDir(folder.root.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Quorvane.lock"});
    }

    void aSecondStartIsRefusedTouchingNothing()
    {
        ProgramFolder folder;
        QVERIFY(folder.startHolder());
        // Files the program's windows would remove or rewrite at start.
        writeFileAtomic(folder.dirs.programFile("Filter.txt"), "{\r\n}\r\n", FileErrors::Stream);
        writeFileAtomic(folder.dirs.programFile("LcLastFilter.cfg"), "/home/u/a.flt\r\n", FileErrors::Stream);
        const QStringList before = snapshot(folder.root.path());

        FakeDialogs dialogs;
        QVERIFY(!takeProgramLock(folder.dirs, dialogs));

        QCOMPARE(dialogs.errors.size(), 1);
        const QString error = dialogs.errors.first();
        QVERIFY2(error.contains(QStringLiteral("process %1 on ").arg(folder.program.processId())),
                 qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("Quorvane")), qPrintable(error));
        QCOMPARE(snapshot(folder.root.path()), before);
        QCOMPARE(folder.program.state(), QProcess::Running);
    }

    // The running program answers a second start from its folder once it has come to the front; a start
    // from another folder finds no program to ask.
    void aSecondStartBringsTheRunningProgramForward()
    {
        ProgramFolder folder;
        QVERIFY(folder.startHolder());
        // The channel opens once the windows are built, a little after the lock is taken.
        QTRY_VERIFY_WITH_TIMEOUT(askRunningProgramToRaise(folder.dirs, 500), 20000);

        FakeDialogs dialogs;
        QVERIFY(!takeProgramLock(folder.dirs, dialogs));
        QCOMPARE(dialogs.errors.size(), 1);
        QCOMPARE(folder.program.state(), QProcess::Running);

        ProgramFolder other;
        QVERIFY(!askRunningProgramToRaise(other.dirs, 500));
    }

    void aLockLeftByAKilledProgramIsTakenOver()
    {
        ProgramFolder folder;
        QVERIFY(folder.startHolder());
        folder.program.kill();
        QVERIFY(folder.program.waitForFinished());
        QVERIFY(QFile::exists(folder.dirs.programFile(kProgramLockFileName)));
        const QDateTime lockTime = QFileInfo(folder.dirs.programFile(kProgramLockFileName)).lastModified();

        FakeDialogs dialogs;
        std::optional<QDateTime> leftAt;
        const std::unique_ptr<QLockFile> lock = takeProgramLock(folder.dirs, dialogs, &leftAt);
        QVERIFY(lock);
        QVERIFY(dialogs.errors.isEmpty());
        // Taken over, but not silently: the start is told when the lock was left.
        QCOMPARE(leftAt, std::optional<QDateTime>(lockTime));
        qint64 pid = 0;
        QString host;
        QString application;
        QVERIFY(lock->getLockInfo(&pid, &host, &application));
        QCOMPARE(pid, QCoreApplication::applicationPid());
    }

    void aFolderWithoutRoomForTheLockSaysSo()
    {
        QTemporaryDir root;
        // A file where the folder should be: the lock cannot be made, also for root.
        const QString notAFolder = root.filePath("prog");
        writeFileAtomic(notAFolder, "x", FileErrors::Stream);
        const Directories dirs{notAFolder + QLatin1Char('/'), root.path() + QLatin1Char('/')};
        FakeDialogs dialogs;
        QVERIFY(!takeProgramLock(dirs, dialogs));
        QCOMPARE(
            dialogs.errors,
            QStringList(QStringLiteral("Cannot create file %1.").arg(dirs.programFile("Quorvane.lock"))));
        QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"prog"});
    }
};

QTEST_GUILESS_MAIN(TestProgramLock)
#include "tst_programlock.moc"
