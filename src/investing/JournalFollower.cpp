// The order journal followed: a watch on the file and its folder, and reads away from the caller's thread.
#include "JournalFollower.h"

#include "account/OrderJournal.h"
#include "platform/AppError.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QtConcurrent>

namespace {

// A burst of appends (one per order step) is read once.
constexpr int kReloadDelayMs = 200;

} // namespace

JournalFollower::JournalFollower(const Directories &dirs, QObject *parent) : QObject(parent), dirs_(dirs)
{
    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(kReloadDelayMs);
    connect(reloadTimer_, &QTimer::timeout, this, &JournalFollower::reload);
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, reloadTimer_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, reloadTimer_, qOverload<>(&QTimer::start));
    read_ = new QFutureWatcher<JournalRead>(this);
    preview_ = new QFutureWatcher<JournalRead>(this);
    connect(preview_, &QFutureWatcher<JournalRead>::finished, this, [this] {
        const JournalRead read = preview_->result();
        if (wholeRead_ || !read.problem.isEmpty())
            return;
        emit previewRead(read);
        watchJournal();
    });
    connect(read_, &QFutureWatcher<JournalRead>::finished, this, [this] {
        reading_ = false;
        wholeRead_ = true;
        emit wholeRead(read_->result());
        watchJournal();
        if (readAgain_) {
            readAgain_ = false;
            reload();
        }
    });
}

QString JournalFollower::journalPath() const
{
    return dirs_.programFile(kOrderJournalFileName);
}

JournalRead JournalFollower::readJournal(const Directories &dirs)
{
    const QString path = dirs.programFile(kOrderJournalFileName);
    JournalRead read;
    // Read with the journal, so that the rows and whose they are come from one moment.
    read.current = currentOrderOwner(dirs);
    read.exists = QFileInfo::exists(path);
    try {
        if (read.exists)
            read.rows = historyRows(readOrderJournalFile(path));
    } catch (const AppError &error) {
        read.problem = QStringLiteral("Cannot read the order journal: %1").arg(error.text());
    }
    return read;
}

JournalRead JournalFollower::readJournalTail(const Directories &dirs, qint64 bytes)
{
    JournalRead read;
    read.current = currentOrderOwner(dirs);
    try {
        read.rows = historyRows(readOrderJournalTail(dirs.programFile(kOrderJournalFileName), bytes));
        read.exists = true;
    } catch (const AppError &error) {
        read.problem = error.text();
    }
    return read;
}

void JournalFollower::reload()
{
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    // Watched before the read, so that a line appended meanwhile brings another read.
    watchJournal();
    // Years of orders take a while to parse; the caller's thread goes on meanwhile.
    read_->setFuture(QtConcurrent::run(&JournalFollower::readJournal, dirs_));
    // The first read of a long journal brings its newest orders at once, read beside the whole.
    constexpr qint64 kPreviewBytes = 1 << 20;
    if (!wholeRead_ && QFileInfo(journalPath()).size() > 4 * kPreviewBytes)
        preview_->setFuture(QtConcurrent::run(&JournalFollower::readJournalTail, dirs_, kPreviewBytes));
}

void JournalFollower::watchJournal()
{
    // A file replaced or created anew drops out of the watch, so both are added again at every read.
    const QString path = journalPath();
    const QString dir = QFileInfo(path).absolutePath();
    if (!watcher_->directories().contains(dir) && QFileInfo(dir).isDir())
        watcher_->addPath(dir);
    if (!watcher_->files().contains(path) && QFileInfo::exists(path))
        watcher_->addPath(path);
}
