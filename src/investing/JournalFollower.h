// Follows the order journal: watches it and its folder, and reads it again after each burst of changes,
// away from the caller's thread, telling the history's rows and whose they are when a read is done.
#pragma once

#include "investing/PurchaseHistory.h"
#include "platform/Directories.h"

#include <QFutureWatcher>
#include <QObject>

class QFileSystemWatcher;
class QTimer;

// One reading of the journal.
struct JournalRead
{
    bool exists = false;
    QList<HistoryRow> rows;
    QString problem; // the journal could not be read; the rows shown before stay
    CurrentOwner current;
};

class JournalFollower : public QObject
{
    Q_OBJECT

public:
    explicit JournalFollower(const Directories &dirs, QObject *parent = nullptr);

    // Reads the journal again; while a read runs, once more after it.
    void reload();
    bool reading() const { return reading_; }
    QString journalPath() const;

signals:
    // The newest orders of a long journal, before its first whole read is done.
    void previewRead(const JournalRead &read);
    void wholeRead(const JournalRead &read);

private:
    static JournalRead readJournal(const Directories &dirs);
    static JournalRead readJournalTail(const Directories &dirs, qint64 bytes);
    void watchJournal();

    const Directories &dirs_;
    bool reading_ = false;
    bool readAgain_ = false; // the journal changed while it was being read
    bool wholeRead_ = false;
    QFutureWatcher<JournalRead> *read_ = nullptr;
    QFutureWatcher<JournalRead> *preview_ = nullptr; // the newest orders, while a long journal is read
    QFileSystemWatcher *watcher_ = nullptr;
    QTimer *reloadTimer_ = nullptr;
};
