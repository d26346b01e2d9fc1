// The buyers' lock places and lock files.
#include "BuyerLocks.h"

#include "platform/AppError.h"
#include "platform/FileSystem.h"
#include "platform/LockFile.h"

#include <QDir>
#include <QFile>
#include <cerrno>

namespace {

// XDG_RUNTIME_DIR's own rule: owned by the user, access for the user alone.
constexpr uint kOthersAccess = 077;
// Used both to create folders and to force their mode after creation.
constexpr uint kOwnerOnly = 0700;
// At most 18 digits always fits toULongLong, whose range ends near 1.8e19, so the conversion
// cannot overflow.
constexpr qsizetype kAccountDigits = 18; // as config.txt's account number is read

[[noreturn]] void unusableDirectory(const QString &path, const QString &why)
{
    throw AppError(QStringLiteral("Cannot use the folder of the buyers' account locks %1: %2")
                       .arg(QDir::toNativeSeparators(path), why));
}

[[noreturn]] void unusableLockFile(const QString &path, const QString &why)
{
    throw AppError(
        QStringLiteral("Cannot use the buyers' lock file %1: %2").arg(QDir::toNativeSeparators(path), why));
}

// Links are followed here, unlike in preparePrivateFolder: a runtime directory reached through a
// link still counts when its target is ours and closed to others.
bool usableRuntimeDir(const QString &dir, uint uid)
{
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        return false;
    const FileStatus info = fileStatus(dir, Links::Follow);
    return info.kind == FileKind::Directory && info.owner == uid && (info.mode & kOthersAccess) == 0;
}

} // namespace

QString accountLockFileName(const QByteArray &investorId)
{
    return QStringLiteral("account-%1.lock").arg(QString::fromLatin1(investorId));
}

QString accountPaceFileName(const QByteArray &investorId)
{
    return QStringLiteral("account-%1.pace").arg(QString::fromLatin1(investorId));
}

std::optional<QByteArray> lockAccountId(const QByteArray &accountNumberLine)
{
    const QByteArray digits = accountNumberLine.trimmed();
    // Rejects empty text, signs, inner spaces and any other non-digit; surrounding whitespace is
    // trimmed first.
    if (digits.isEmpty() || digits.size() > kAccountDigits)
        return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // The round trip through a number drops leading zeros: "007" gives "7" and "000" gives "0".
    return QByteArray::number(digits.toULongLong());
}

LockPlaceInputs LockPlaceInputs::ofProcess()
{
    return {qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), realUserId()};
}

QString accountLockDirectory(const LockPlaceInputs &inputs)
{
    if (usableRuntimeDir(inputs.runtimeDir, inputs.uid))
        return QDir(inputs.runtimeDir).filePath(QStringLiteral("quorvane")) + QLatin1Char('/');
    // The uid in the name keeps each user's fallback folder apart in a shared temp directory, for
    // example quorvane-1000.
    return QDir(inputs.tempDir).filePath(QStringLiteral("quorvane-%1").arg(inputs.uid)) + QLatin1Char('/');
}

void preparePrivateFolder(const QString &path, uint uid, const std::function<void(const QString &)> &unusable)
{
    // makeFolder returns 0 or an error number. EEXIST means something already sits at the path, of
    // any kind, and it is only checked below.
    const int made = makeFolder(path, kOwnerOnly);
    if (made == 0) {
        // Exactly 0700, whatever the umask took away.
        if (const int err = changeMode(path, kOwnerOnly))
            unusable(systemErrorText(err));
    } else if (made != EEXIST) {
        unusable(systemErrorText(made));
    }
    // Checked without following links, so a link at the path is reported as a link instead of
    // being judged by its target.
    const FileStatus info = fileStatus(path, Links::DoNotFollow);
    if (info.kind == FileKind::Missing)
        unusable(systemErrorText(info.error));
    else if (info.kind == FileKind::Link)
        unusable(QStringLiteral("it is a link"));
    else if (info.kind != FileKind::Directory)
        unusable(QStringLiteral("it is not a folder"));
    else if (info.owner != uid)
        unusable(QStringLiteral("it belongs to another user"));
    else if ((info.mode & kOthersAccess) != 0)
        unusable(QStringLiteral("other users have access to it"));
}

QString prepareAccountLockDirectory(const LockPlaceInputs &inputs)
{
    const QString dir = accountLockDirectory(inputs);
    // The folder path without the trailing slash that accountLockDirectory adds, since the checks
    // look at the folder itself.
    const QString path = dir.chopped(1);
    preparePrivateFolder(path, inputs.uid, [&](const QString &why) { unusableDirectory(path, why); });
    return dir;
}

int openBuyerLockFile(const QString &path)
{
    const LockFileOpen opened = openLockFile(path);
    // Link and Open throw through the noreturn helper, so no case falls through; NotRegular, and
    // any failure not listed, reach the throw after the switch.
    switch (opened.failure) {
    case LockFileOpen::Failure::None:
        return opened.fd;
    case LockFileOpen::Failure::Link:
        unusableLockFile(path, QStringLiteral("it is a link"));
    case LockFileOpen::Failure::Open:
        unusableLockFile(path, systemErrorText(opened.error));
    case LockFileOpen::Failure::NotRegular:
        break;
    }
    unusableLockFile(path, QStringLiteral("it is not a plain file"));
}
