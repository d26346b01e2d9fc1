// Desktop notifications through the freedesktop notification service on the session bus.
#pragma once

#include <QDBusConnection>
#include <QString>

// The name the package installs the program's icon and desktop entry under.
inline const QString kDesktopAppId = QStringLiteral("io.quorvane.Quorvane");

class Notifier
{
public:
    virtual ~Notifier() = default;
    // A short title and the details under it; never blocks, never fails.
    virtual void notify(const QString &summary, const QString &body) = 0;
};

class DBusNotifier : public Notifier
{
public:
    explicit DBusNotifier(const QDBusConnection &connection = QDBusConnection::sessionBus());
    // The call is sent without waiting for its answer: a missing bus or service only loses the notice.
    void notify(const QString &summary, const QString &body) override;

private:
    QDBusConnection connection_;
};
