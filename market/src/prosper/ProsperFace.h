// Prosper's API face of the marketplace: OAuth tokens, the account, listings, orders and notes, all over the
// same store as the Lending Club face.
#pragma once

#include "MarketService.h"
#include "ProsperLogins.h"
#include "ProsperReplies.h"
#include "ProsperStore.h"
#include "RateLimiter.h"

#include <QHash>
#include <QList>
#include <QString>

#include <variant>

namespace market::prosper {

constexpr int kDefaultTokenSeconds = 3599;
constexpr int kDefaultRefreshSeconds = 10 * 3600;
constexpr int kDefaultSettleMs = 2000;
constexpr int kDefaultRequestsPerSecond = 4;
constexpr int kLargestPageMax = 10000;

struct ProsperSettings
{
    QList<ProsperLogin> logins;
    int tokenSeconds = kDefaultTokenSeconds;
    int refreshSeconds = kDefaultRefreshSeconds;
    int settleMs = kDefaultSettleMs;                   // 0: bids settle as soon as the order is answered
    int requestsPerSecond = kDefaultRequestsPerSecond; // 0: no limit
    int largestPage = kDefaultPage; // the most entries one page of any list holds, whatever limit is asked
    bool ordersNewestFirst = false; // the order list's order; else oldest first
};

class ProsperFace
{
public:
    ProsperFace(MarketStore &store, ProsperSettings settings, ServiceClocks clocks = {});

    // Creates Prosper's tables; false with `error` when it cannot.
    bool open(QString *error);
    ProsperStore &store() { return prosperStore_; }

    // True for the paths this face answers.
    static bool owns(const QString &path);
    ProsperReply handle(const ServiceRequest &request);
    // Settles the bids that are due; the server calls it on a timer, every request calls it too.
    void settleDue();

private:
    struct Token
    {
        qint64 investorId = 0;
        QString clientId;
        QDateTime expires;
    };

    ProsperReply grant(const ServiceRequest &request);
    // The investor whose access token the header carries, or the answer that refuses the request.
    std::variant<qint64, ProsperReply> bearer(const QByteArray &authorization, const QDateTime &now) const;
    ProsperReply account(qint64 investorId, const QUrlQuery &query);
    ProsperReply listings(qint64 investorId, const QUrlQuery &query);
    ProsperReply placeOrder(qint64 investorId, const QByteArray &body);
    ProsperReply orderList(qint64 investorId, const QUrlQuery &query);
    ProsperReply orderOne(qint64 investorId, const QString &id);
    ProsperReply notes(qint64 investorId, const QUrlQuery &query);
    QString newToken();

    MarketStore &store_;
    ProsperStore prosperStore_;
    ProsperSettings settings_;
    ServiceClocks clocks_;
    RateLimiter limiter_;
    QHash<QString, Token> accessTokens_;
    QHash<QString, Token> refreshTokens_;
    QString lastSettleError_;
};

} // namespace market::prosper
