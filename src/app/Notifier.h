// Desktop notifications through the freedesktop notification service on the session bus.
#pragma once

#include <QDBusConnection>
#include <QString>

class Notifier
{
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString &text) = 0; // never blocks, never fails
};

class DBusNotifier : public Notifier
{
public:
    explicit DBusNotifier(const QDBusConnection &connection = QDBusConnection::sessionBus());
    // The call is sent without waiting for its answer: a missing bus or service only loses the notice.
    void notify(const QString &text) override;

private:
    QDBusConnection connection_;
};
