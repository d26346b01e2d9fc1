// A test's own time zone, set for as long as the object lives and then put back as it was.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

class LocalZone
{
public:
    explicit LocalZone(const char *zone) : had_(qEnvironmentVariableIsSet("TZ")), before_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (had_)
            qputenv("TZ", before_);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    bool had_;
    QByteArray before_;
};
