// The Investor API's routes, key check, rate limit and order validation, apart from the HTTP transport.
#pragma once

#include "MarketStore.h"
#include "RateLimiter.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QUrlQuery>

#include <functional>

namespace market {

inline const QString kApiVersion = "v1";

struct ServiceRequest
{
    QByteArray method; // "GET", "POST", ...
    QString path;
    QUrlQuery query;
    QByteArray authorization;
    QByteArray body;
};

struct ServiceReply
{
    int status = 200;
    QJsonDocument body;
};

struct ServiceClocks
{
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    std::function<qint64()> monotonicMs; // defaults to a steady clock
};

class MarketService
{
public:
    MarketService(MarketStore &store, int minIntervalMs, ServiceClocks clocks = {});

    ServiceReply handle(const ServiceRequest &request);

private:
    ServiceReply placeOrder(qint64 investorId, const QByteArray &body);

    MarketStore &store_;
    RateLimiter limiter_;
    ServiceClocks clocks_;
};

// {"errors":[{"field":..,"code":..,"message":..}]}; the field is left out when empty.
QJsonDocument errorBody(const QString &field, const QString &code, const QString &message);

} // namespace market
