// The tools' side of Prosper: signing in, paced and throttle-aware reads, and the one order request that
// is never repeated.
#pragma once

#include "account/ProsperSecrets.h"
#include "common/HttpTransport.h"
#include "platform/Seams.h"
#include "prosper/ProsperErrors.h"
#include "prosper/ProsperSignIn.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

inline const QString kProsperOrderPath = QStringLiteral("/v1/orders/");
constexpr double kProsperRequestsPerSecond = 4; // where Prosper was seen to throttle listing searches

// How long the client waits for Prosper, and how it waits out a throttle answer. Tests shorten them.
struct ProsperLimits
{
    int answerTimeoutMs = 10000;
    int throttleRetries = 4;   // a throttled request is sent again this often at most
    int firstBackoffMs = 1000; // without Retry-After: this, doubling on each throttle answer
    int backoffCapMs = 8000;
    int retryAfterCapMs = 10000; // a longer Retry-After is not waited out in full
};

// An order Prosper refused outright with its own code (ORD0019 and the like): nothing was executed.
class ProsperOrderRefusal : public OrderFailure
{
public:
    ProsperOrderRefusal(const QString &text, const ProsperError &error)
        : OrderFailure(text, false), error_(error)
    {
    }
    const QString &code() const { return error_.code; }
    const QString &message() const { return error_.message; }
    // The listing that cannot take bids now, for ORD0019.
    std::optional<qint64> unbiddableListing() const
    {
        return code() == kListingNotBiddableCode ? unbiddableListingNumber(message()) : std::nullopt;
    }

private:
    ProsperError error_;
};

class ProsperClient
{
public:
    // host: CompanionService::base, "https://api.prosper.com" or a local stand-in; the paths are added.
    ProsperClient(const QUrl &host, const ProsperSecrets &secrets, ProsperTokenStore &tokens,
                  const WallClock &clock, double requestsPerSecond = kProsperRequestsPerSecond,
                  const ProsperLimits &limits = {});
    ~ProsperClient();
    ProsperClient(const ProsperClient &) = delete;
    ProsperClient &operator=(const ProsperClient &) = delete;

    // pathAndQuery: "/v1/..." or "/listingsvc/v2/listings/?...". Signs in when needed, keeps the pace,
    // waits out throttling and renews a token Prosper calls expired once. Every failure throws an
    // AppError with one line that holds no secret and no token.
    QJsonObject get(const QString &pathAndQuery);

    // POSTs the order to /v1/orders/ once, on a connection of its own. Only a throttle answer, which
    // Prosper gives before it executes anything, has it sent again. Every failure throws an
    // OrderFailure; a refusal with Prosper's own code is a ProsperOrderRefusal.
    QJsonObject postOrder(const QByteArray &body);

    // Why the tokens could not be kept for the next run, when they could not; the run goes on.
    const QString &tokenStoreFailure() const { return signIn_.storeFailure(); }
    void renewTokenAhead(qint64 secs) { signIn_.renewAhead(secs); }
    qint64 waitedMs() const { return transport_.waitedMs(); } // pacing and throttle waits
    void sharePace(const QString &paceFile) { transport_.sharePace(paceFile); }
    // The sign-in's secrets and the run's tokens hidden (ProsperSignIn::withoutSecrets).
    QString withoutSecrets(const QString &text) const { return signIn_.withoutSecrets(text); }

private:
    QByteArray urlOf(const QString &pathAndQuery) const;
    HttpRequest request(const QByteArray &url, const QByteArray &contentType, const QByteArray &body,
                        const QByteArray &bearer) const;
    std::optional<qint64> throttleWait(const HttpAnswer &answer, int retries) const;
    ProsperAnswer exchange(const QByteArray &url, const QByteArray &form, const QByteArray &bearer);
    QString hostName() const;

    QUrl host_;
    ProsperLimits limits_;
    ProsperSignIn signIn_;
    HttpTransport transport_;
};
