// Desktop notifications through the freedesktop notification service on the session bus.
#include "Notifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kServerDecidesTimeout = -1;

} // namespace

DBusNotifier::DBusNotifier(const QDBusConnection &connection) : connection_(connection) {}

void DBusNotifier::notify(const QString &text)
{
    if (!connection_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    call << QStringLiteral("Quorvane") << uint(0) << QStringLiteral("quorvane") << text << QString()
         << QStringList() << QVariantMap() << kServerDecidesTimeout;
    // Sent without waiting for the answer: an absent or slow service costs the notice, never the program.
    connection_.send(call);
}
