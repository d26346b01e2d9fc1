// Fakes for the seams: a clock that is set, a sleeper that records, dialogs answered from a queue.
#pragma once

#include "platform/Seams.h"

#include <QList>
#include <QPair>
#include <QQueue>
#include <QSet>
#include <functional>

class FakeClock : public WallClock
{
public:
    QDateTime current = QDateTime(QDate(2026, 12, 16), QTime(9, 0, 0));
    QDateTime now() const override { return current; }
};

class RecordingSleeper : public Sleeper
{
public:
    QList<int> pauses;
    std::function<void(int)> onSleep; // lets a test act during a pause
    void sleep(int milliseconds) override
    {
        pauses.append(milliseconds);
        if (onSleep)
            onSleep(milliseconds);
    }
};

class RecordingAttributes : public FileAttributes
{
public:
    QList<QPair<QString, FileAttribute>> calls;
    void set(const QString &path, FileAttribute attribute) override { calls.append({path, attribute}); }
};

class RecordingLauncher : public ProcessLauncher
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingDir;
        bool watched = false; // started for its caller to watch its end
    };
    QList<Start> starts;
    std::function<void(const Start &)> onStart;
    std::optional<QString> failure; // what every start answers; nothing: the program runs
    DetachedStart startDetached(const QString &program, const QStringList &arguments,
                                const QString &workingDir) override
    {
        return record({program, arguments, workingDir, false});
    }
    DetachedStart startWatched(const QString &program, const QStringList &arguments,
                               const QString &workingDir) override
    {
        return record({program, arguments, workingDir, true});
    }

private:
    DetachedStart record(const Start &start)
    {
        starts.append(start);
        if (onStart)
            onStart(starts.last());
        return {failure, 0}; // no process to watch
    }
};

class FakeProcessList : public ProcessList
{
public:
    QSet<QByteArray> running;
    mutable QList<QByteArray> asked;
    bool isRunning(const QByteArray &programName) const override
    {
        asked.append(programName);
        return running.contains(programName);
    }
};

class FakeDialogs : public UserDialogs
{
public:
    QStringList errors;
    QStringList postedErrors; // shown without waiting: they open no loop of their own
    QStringList informations;
    QStringList questions;
    QQueue<bool> nextAnswers;                     // Yes/No answers; No when empty
    QQueue<std::optional<QString>> nextFileNames; // file dialogs; cancelled when empty
    QList<FileDialogRequest> fileRequests;
    std::function<void(const QString &)> onInformation; // runs while the box would be open
    std::function<void(const QString &)> onQuestion;    // likewise, for a Yes/No question

    void showError(const QString &text) override { errors.append(text); }
    void postError(const QString &text) override { postedErrors.append(text); }
    void showInformation(const QString &text) override
    {
        informations.append(text);
        if (onInformation)
            onInformation(text);
    }
    bool askYesNo(const QString &text) override
    {
        questions.append(text);
        if (onQuestion)
            onQuestion(text);
        return nextAnswers.isEmpty() ? false : nextAnswers.dequeue();
    }
    std::optional<QString> openFileName(const FileDialogRequest &request) override
    {
        fileRequests.append(request);
        return nextFileNames.isEmpty() ? std::nullopt : nextFileNames.dequeue();
    }
    std::optional<QString> saveFileName(const FileDialogRequest &request) override
    {
        fileRequests.append(request);
        return nextFileNames.isEmpty() ? std::nullopt : nextFileNames.dequeue();
    }
};

class RecordingPageOpener : public PageOpener
{
public:
    QStringList opened;
    QList<Ended> pending; // a test ends an opener by calling its entry
    void open(const QString &path, Ended ended) override
    {
        opened.append(path);
        pending.append(std::move(ended));
    }
};
