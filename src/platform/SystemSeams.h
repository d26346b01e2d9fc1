// The real clock, sleeper and file attributes.
#pragma once

#include "Seams.h"

class SystemClock : public WallClock
{
public:
    QDateTime now() const override;
};

class ThreadSleeper : public Sleeper
{
public:
    void sleep(int milliseconds) override;
};

// Linux files carry no hidden or archive bit, and a leading dot would rename Filter.txt, which the
// buyer tools find by name; so setting an attribute deliberately changes nothing on disk.
class PosixFileAttributes : public FileAttributes
{
public:
    void set(const QString &, FileAttribute) override {}
};
