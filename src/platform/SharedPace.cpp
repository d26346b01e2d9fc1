// The shared pace over flock(2) and an 8-byte file.
#include "SharedPace.h"

#include "LockFile.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Milliseconds on the monotonic clock, the same for every process of the machine.
qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool lockWaiting(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void unlock(int fd)
{
    while (::flock(fd, LOCK_UN) != 0 && errno == EINTR) {
    }
}

} // namespace

SharedPace::SharedPace(const QString &path)
{
    const LockFileOpen opened = openLockFile(path);
    if (opened.failure == LockFileOpen::Failure::None)
        fd_ = opened.fd;
}

SharedPace::~SharedPace()
{
    if (fd_ >= 0)
        closeLockFile(fd_);
}

qint64 SharedPace::takeTurn(qint64 spacingMs, const std::function<void(qint64)> &sleep)
{
    if (fd_ < 0 || !lockWaiting(fd_))
        return 0;
    qint64 next = 0;
    // A file too short or holding a time far ahead (another boot's, or garbage) is taken as no booking.
    const bool read = ::pread(fd_, &next, sizeof next, 0) == ssize_t(sizeof next);
    qint64 now = monotonicMs();
    if (!read || next > now + spacingMs)
        next = now;
    qint64 waited = 0;
    if (next > now) {
        waited = next - now;
        sleep(waited);
        now = monotonicMs();
    }
    const qint64 booked = std::max(now, next) + spacingMs;
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, &booked, sizeof booked, 0);
    unlock(fd_);
    return waited;
}
