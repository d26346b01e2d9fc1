// Which service the companion tools talk to: Companion.cfg beside the tools, or the real service.
#pragma once

#include "platform/Directories.h"
#include "platform/ServiceKind.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

inline const QString kCompanionSettingsFile = QStringLiteral("Companion.cfg");
inline const QUrl kDefaultServiceBase = QUrl(QStringLiteral("https://api.lendingclub.com"));
inline const QUrl kDefaultProsperBase = QUrl(QStringLiteral("https://api.prosper.com"));

// Which marketplace the tools speak to: Companion.cfg's "service=" line, Lending Club without one.
struct CompanionService
{
    ServiceKind kind = ServiceKind::LendingClub;
    QUrl base; // the service root; for Prosper the host, the tools add the API paths
    // Prosper only: requests a second at most, how long the real buyer keeps asking for the listing
    // after its start (new loans come some minutes after the release hour), and how long it waits for
    // an order's bids to settle.
    double requestsPerSecond = 4;
    int listingWaitSeconds = 240;
    int orderWaitSeconds = 60;
    // "credentials_folder=<absolute folder>": Prosper's sign-in kept in files there instead of the desktop
    // keyring, so that a demo or second sign-in never replaces the user's own. Empty: the usual place.
    QString credentialsFolder = {};
};

constexpr qint64 kCompanionSettingsLimit = qint64(1) << 20; // a few lines; anything bigger is not it

// localhost, 127.0.0.0/8 or ::1: this computer.
bool isLoopbackHost(const QUrl &url);

// The service root from the first "base=<address>" line of Companion.cfg's bytes. The address must be
// https, or plain http to a loopback host only (the key travels in every request). Anything else
// throws an AppError with one line.
QUrl parseCompanionSettings(const QByteArray &fileBytes);

// The whole of Companion.cfg's bytes: the base as above, and the first "service=lendingclub|prosper"
// line (anything else after "service=" throws). With service=prosper a file without a base line means
// the real Prosper service, and "requests_per_second=" (0.1 to 20), "listing_wait=" (0 to 1800 seconds)
// and "order_wait=" (0 to 600 seconds) lines may change the pace and the waits. A
// "credentials_folder=" line must name an absolute folder.
CompanionService parseCompanionService(const QByteArray &fileBytes);

// The service root: the real service when there is no Companion.cfg beside the tools, else what the
// file names. A Companion.cfg that is there but cannot be read or holds no usable base throws, so that
// a broken test setting never turns into talking to the real service.
QUrl serviceBase(const Directories &dirs);
CompanionService companionService(const Directories &dirs);

// How the journal and the windows name a service: its root without user, query or trailing slash.
QString serviceName(const QUrl &base);

// Companion.cfg's bytes once the service is chosen, from its bytes now (nothing: no file). Prosper sets
// the first "service=" line, or puts one first; Lending Club drops every "service=" line. Every other
// line, its line end included, stays as it was. Nothing back: the file goes, as nothing is left in it.
std::optional<QByteArray> companionSettingsWith(const std::optional<QByteArray> &fileBytes, ServiceKind kind);

// Writes the choice into Companion.cfg beside the tools (atomically, owner-only), or removes a file left
// empty by it. A file that cannot be read, or that the choice would leave unusable (Lending Club without
// a base= line among other lines), throws an AppError and stays as it is.
void chooseCompanionService(const Directories &dirs, ServiceKind kind);
