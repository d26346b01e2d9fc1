// The buyers' lock places and lock files.
#include "BuyerLocks.h"

#include "platform/AppError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// XDG_RUNTIME_DIR's own rule: owned by the user, access for the user alone.
constexpr mode_t kOthersAccess = 077;
constexpr mode_t kOwnerOnly = 0700;
constexpr qsizetype kAccountDigits = 18; // as config.txt's account number is read

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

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

bool usableRuntimeDir(const QString &dir, uint uid)
{
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        return false;
    struct stat info; // filled by stat
    return ::stat(QFile::encodeName(dir).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == uid && (info.st_mode & kOthersAccess) == 0;
}

} // namespace

QString accountLockFileName(const QByteArray &investorId)
{
    return QStringLiteral("account-%1.lock").arg(QString::fromLatin1(investorId));
}

std::optional<QByteArray> lockAccountId(const QByteArray &accountNumberLine)
{
    const QByteArray digits = accountNumberLine.trimmed();
    if (digits.isEmpty() || digits.size() > kAccountDigits)
        return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return QByteArray::number(digits.toULongLong());
}

LockPlaceInputs LockPlaceInputs::ofProcess()
{
    return {qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), uint(::getuid())};
}

QString accountLockDirectory(const LockPlaceInputs &inputs)
{
    if (usableRuntimeDir(inputs.runtimeDir, inputs.uid))
        return QDir(inputs.runtimeDir).filePath(QStringLiteral("quorvane")) + QLatin1Char('/');
    return QDir(inputs.tempDir).filePath(QStringLiteral("quorvane-%1").arg(inputs.uid)) + QLatin1Char('/');
}

QString prepareAccountLockDirectory(const LockPlaceInputs &inputs)
{
    const QString dir = accountLockDirectory(inputs);
    const QString path = dir.chopped(1);
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), kOwnerOnly) == 0) {
        // Exactly 0700, whatever the umask took away.
        if (::chmod(name.constData(), kOwnerOnly) != 0)
            unusableDirectory(path, errnoText(errno));
    } else if (errno != EEXIST) {
        unusableDirectory(path, errnoText(errno));
    }
    struct stat info; // filled by lstat
    if (::lstat(name.constData(), &info) != 0)
        unusableDirectory(path, errnoText(errno));
    if (S_ISLNK(info.st_mode))
        unusableDirectory(path, QStringLiteral("it is a link"));
    if (!S_ISDIR(info.st_mode))
        unusableDirectory(path, QStringLiteral("it is not a folder"));
    if (info.st_uid != inputs.uid)
        unusableDirectory(path, QStringLiteral("it belongs to another user"));
    if ((info.st_mode & kOthersAccess) != 0)
        unusableDirectory(path, QStringLiteral("other users have access to it"));
    return dir;
}

int openBuyerLockFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    // Without blocking and without following a link: a FIFO or a link of that name is refused below.
    do {
        fd =
            ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP)
        unusableLockFile(path, QStringLiteral("it is a link"));
    if (fd < 0)
        unusableLockFile(path, errnoText(errno));
    struct stat info; // filled by fstat
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        unusableLockFile(path, errnoText(err));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        unusableLockFile(path, QStringLiteral("it is not a plain file"));
    }
    return fd;
}
