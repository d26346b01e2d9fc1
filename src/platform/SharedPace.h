// One pace of requests kept by several processes: every tool of an account takes its turns from one small
// file, so that a Summary clicked during a real buy waits its turn instead of meeting the service's
// throttle. The file holds when the next request may go, on the machine's monotonic clock.
#pragma once

#include <QString>
#include <functional>

class SharedPace
{
public:
    // Opens (or creates, 0600) the pace file: never through a link, only a plain file. A file that cannot
    // be used leaves the pace unshared (usable() false): the caller's own pace still holds.
    explicit SharedPace(const QString &path);
    ~SharedPace();
    SharedPace(const SharedPace &) = delete;
    SharedPace &operator=(const SharedPace &) = delete;

    bool usable() const { return fd_ >= 0; }

    // Waits, under the file's lock, until the shared turn comes, and books the next one spacingMs later.
    // Returns the milliseconds waited. `sleep` waits that long (a test may count instead).
    qint64 takeTurn(qint64 spacingMs, const std::function<void(qint64)> &sleep);

private:
    int fd_ = -1;
};
