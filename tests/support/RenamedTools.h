// The companion tools under names of the test's own. The process list is the whole system's, and the
// tool tests run the real Myrealbuy.exe and its kin beside a window test: a window test that ran its
// tools under their real names would see those, and they would see its own. Here the window asks for
// "Myrealbuy.exe" as ever, and the process started and looked for is "Myrealbuy-t<our pid>".
#pragma once

#include "platform/Processes.h"
#include "platform/Seams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

class RenamedTools : public ProcessLauncher, public ProcessList
{
public:
    QList<DetachedStart> starts; // what every start answered, in order

    // "Myrealbuy.exe" -> "Myrealbuy-t4711"; unique to this test process.
    static QString alias(const QString &toolName)
    {
        QString base = toolName;
        if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            base.chop(4);
        return base + QStringLiteral("-t%1").arg(QCoreApplication::applicationPid());
    }

    // The tool's file under its own name, in `dir`, with its real name beside it as a link, which the
    // program's test for a missing tool follows. Returns the path of the file under its own name.
    static QString place(const QString &dir, const QString &toolName)
    {
        const QString own = QDir(dir).filePath(alias(toolName));
        QFile::link(alias(toolName), QDir(dir).filePath(toolName));
        return own;
    }

    DetachedStart startDetached(const QString &program, const QStringList &arguments,
                                const QString &workingDir) override
    {
        const QFileInfo info(program);
        starts.append(
            real_.startDetached(info.dir().filePath(alias(info.fileName())), arguments, workingDir));
        return starts.last();
    }
    DetachedStart startWatched(const QString &program, const QStringList &arguments,
                               const QString &workingDir) override
    {
        const QFileInfo info(program);
        starts.append(real_.startWatched(info.dir().filePath(alias(info.fileName())), arguments, workingDir));
        return starts.last();
    }

    // Whether the last tool started has ended (a zombie counts): unlike a look for its name, this cannot
    // miss a tool the moment after its start, while the kernel has not yet given it its name.
    bool lastStartEnded() const
    {
        if (starts.isEmpty())
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(starts.last().pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close < 0 || close + 2 >= text.size() || text.at(close + 2) == 'Z';
    }

    bool isRunning(const QByteArray &programName) const override
    {
        return processes_.isRunning(QFile::encodeName(alias(QFile::decodeName(programName))));
    }

private:
    SpawnLauncher real_;
    ProcProcessList processes_;
};
