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

void DBusNotifier::notify(const QString &summary, const QString &body)
{
    if (!connection_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The server shows the application's name beside the title, so the title does not repeat it; the
    // desktop entry lets it find the icon and group the notices with the program.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopAppId}};
    call << QStringLiteral("Quorvane") << uint(0) << kDesktopAppId << summary << body << QStringList()
         << hints << kServerDecidesTimeout;
    // Sent without waiting for the answer: an absent or slow service costs the notice, never the program.
    connection_.send(call);
}
