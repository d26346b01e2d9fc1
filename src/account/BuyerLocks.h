// Where the buyers' locks live and what makes a lock file usable: shared by the buyers, which take the
// locks, and the investing window, which only looks for their holders.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// One buyer per program directory: Buyer.lock beside the tools.
inline const QString kBuyerLockFile = QStringLiteral("Buyer.lock");

// One buyer per account, whatever its program directory: two folders on one account (a demo folder and
// a per-user one) would otherwise both order the same loans.
QString accountLockFileName(const QByteArray &investorId); // account-<id>.lock
// The pace every tool of the account keeps (platform/SharedPace.h), beside its lock: account-<id>.pace.
QString accountPaceFileName(const QByteArray &investorId);

// config.txt's account number as the account lock names it: digits only, without leading zeros, so
// that "01234678" and "1234678" share a lock. Nothing for a text that is no account number.
std::optional<QByteArray> lockAccountId(const QByteArray &accountNumberLine);

// What decides the account locks' directory.
struct LockPlaceInputs
{
    QString runtimeDir; // XDG_RUNTIME_DIR, empty when unset
    QString tempDir;    // $TMPDIR or /tmp
    uint uid = 0;

    static LockPlaceInputs ofProcess();
};

// <runtimeDir>/quorvane/ when the runtime directory is a directory of ours that nobody else may use,
// else <tempDir>/quorvane-<uid>/. Touches nothing.
QString accountLockDirectory(const LockPlaceInputs &inputs);

// The same directory, created (mode 0700) when missing. A directory that is a link or no directory,
// that belongs to another user or that others may use throws an AppError: a lock there could be taken
// or removed by someone else.
QString prepareAccountLockDirectory(const LockPlaceInputs &inputs);

// A folder of the user's alone: created 0700 when missing, else checked. `unusable` is called with the
// reason (and must throw) when it is a link or no folder, belongs to another user or others may use it.
void preparePrivateFolder(const QString &path, uint uid,
                          const std::function<void(const QString &why)> &unusable);

// Opens (or creates, 0600) a lock file: never through a link, without waiting on a FIFO, and closed on
// exec so that no program a buyer starts inherits the lock. Anything but a plain file throws an
// AppError. Returns the descriptor.
int openBuyerLockFile(const QString &path);
