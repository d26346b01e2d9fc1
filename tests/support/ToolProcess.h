// Runs one built companion tool as a real process: a program directory holding a copy of the tool and
// Companion.cfg, a working directory holding config.txt, and the event loop kept turning meanwhile.
#pragma once

#include "FilterText.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

struct ToolProcess
{
    QTemporaryDir programDir;
    QTemporaryDir workingDir;
    int exitCode = -1;
    QByteArray standardError;                                                   // of the last run
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(); // for the next runs
    // The shipped builds, or with seams the test builds that read their seams (tools/tests/seams) from
    // the environment.
    bool withSeams = false;

    // The test builds with Lending Club's requests 20 ms apart and a second's patience for a passing loan,
    // for tests that are not about the pace (the service they talk to must allow it). Before install().
    void useQuickPace(int listingPatienceMs = 1000)
    {
        withSeams = true;
        environment.insert(QStringLiteral("QUORVANE_TOOL_LC_SPACING_MS"), QStringLiteral("20"));
        environment.insert(QStringLiteral("QUORVANE_TOOL_LC_PATIENCE_MS"),
                           QString::number(listingPatienceMs));
    }

    QString programFile(const QString &name) const { return programDir.filePath(name); }
    QString workingFile(const QString &name) const { return workingDir.filePath(name); }

    // A copy, not a link: the tool finds its program directory through its resolved executable path.
    bool install(const QString &tool, const QByteArray &base)
    {
        const QString built =
            QDir(qEnvironmentVariable(withSeams ? "QUORVANE_TEST_TOOLS_DIR" : "QUORVANE_BIN_DIR"))
                .filePath(tool);
        if (!QFile::copy(built, programFile(tool)))
            return false;
        writeFileAtomic(programFile(QStringLiteral("Companion.cfg")), "base=" + base + "\r\n",
                        FileErrors::Stream);
        return true;
    }

    void writeConfig(const QList<QByteArray> &settings)
    {
        writeFileAtomic(workingFile(QStringLiteral("config.txt")), joinCrLf(settings), FileErrors::Stream);
    }

    // Starts the tool with the two arguments the program passes and returns when it has ended.
    bool run(const QString &tool, int limitMs = 60000)
    {
        QProcess process;
        process.setWorkingDirectory(workingDir.path());
        process.setProcessEnvironment(environment);
        process.setProgram(programFile(tool));
        process.setArguments({QStringLiteral("param1"), QStringLiteral("param2")});
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        process.start();
        loop.exec();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        standardError = process.readAllStandardError();
        return true;
    }
};
