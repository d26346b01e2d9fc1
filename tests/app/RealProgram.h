// The real built program run from a copy in a temporary folder, its log in a state folder of the test's
// own: what the tests of how the program ends build on.
#pragma once

#include "app/ActivityLog.h"
#include "app/RaiseChannel.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

constexpr int kProgramWaitMs = 20000;

struct ProgramFolder
{
    QTemporaryDir root;
    QTemporaryDir state;
    Directories dirs{root.path() + QLatin1Char('/'), root.path() + QLatin1Char('/')};

    ProgramFolder()
    {
        QFile::copy(qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/Quorvane"),
                    dirs.programFile(QStringLiteral("Quorvane")));
    }

    QString logPath() const
    {
        return activityLogPath(dirs, {state.path(), QString(), realUserId()}).value_or(QString());
    }
    QByteArray log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray lastLogLine() const
    {
        const QList<QByteArray> lines = log().trimmed().split('\n');
        return lines.last();
    }
    bool has(const QString &name) const { return QFile::exists(dirs.programFile(name)); }
    QByteArray read(const QString &name) const
    {
        QFile file(dirs.programFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile file(dirs.programFile(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
};

// The program started from the folder, once its windows are up (its raise channel answers).
class Program
{
public:
    explicit Program(const ProgramFolder &folder) : folder_(folder)
    {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("XDG_STATE_HOME"), folder.state.path());
        process_.setWorkingDirectory(folder.root.path());
        // A fault below must not leave a core of the whole program in the folder.
        process_.setChildProcessModifier([] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
    }
    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Before start().
    void setEnvironment(const QString &name, const QString &value) { environment_.insert(name, value); }

    // Events are handled while it waits, so that a peer of the test's own can answer the program.
    bool start()
    {
        process_.setProcessEnvironment(environment_);
        process_.start(folder_.dirs.programFile(QStringLiteral("Quorvane")), {});
        if (!process_.waitForStarted())
            return false;
        for (int waited = 0; waited < kProgramWaitMs; waited += 100) {
            if (answers(500))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    // Whether the running program's event loop answers its raise channel.
    bool answers(int timeoutMs = 2000) const { return askRunningProgramToRaise(folder_.dirs, timeoutMs); }
    bool endWith(int signalNumber)
    {
        ::kill(pid_t(process_.processId()), signalNumber);
        return process_.waitForFinished(kProgramWaitMs);
    }
    QProcess &process() { return process_; }

private:
    const ProgramFolder &folder_;
    QProcessEnvironment environment_;
    QProcess process_;
};
