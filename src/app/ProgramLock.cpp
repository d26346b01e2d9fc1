// The folder's program lock, taken before any window reads or writes a file.
#include "ProgramLock.h"

#include "RaiseChannel.h"

#include <QDir>
#include <QFileInfo>

std::unique_ptr<QLockFile> takeProgramLock(const Directories &dirs, UserDialogs &dialogs,
                                           std::optional<QDateTime> *leftAt)
{
    const QString path = dirs.programFile(kProgramLockFileName);
    // A lock file there before we take it is one a program that no longer runs left behind.
    const QFileInfo before(path);
    const std::optional<QDateTime> left =
        before.exists() ? std::optional<QDateTime>(before.lastModified()) : std::nullopt;
    auto lock = std::make_unique<QLockFile>(path);
    // Only a holder that no longer runs loses the lock: a live program is never taken over, however
    // long it has held it.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        if (leftAt)
            *leftAt = left;
        return lock;
    }

    if (lock->error() == QLockFile::LockFailedError) {
        // The running program comes to the front; the box below then shows in front of it.
        askRunningProgramToRaise(dirs);
        qint64 pid = 0;
        QString host;
        QString application;
        if (lock->getLockInfo(&pid, &host, &application)) {
            dialogs.showError(
                QStringLiteral("Quorvane is already running from this folder (process %1 on %2, %3). "
                               "Use that window, or close it before starting the program again.")
                    .arg(pid)
                    .arg(host, application));
            return nullptr;
        }
        dialogs.showError(QStringLiteral("Quorvane is already running from this folder (lock file %1). "
                                         "Use that window, or close it before starting the program again.")
                              .arg(QDir::toNativeSeparators(path)));
        return nullptr;
    }
    dialogs.showError(QStringLiteral("Cannot create file %1.").arg(QDir::toNativeSeparators(path)));
    return nullptr;
}
