// The HTTP transport of the marketplace: every request goes to the service, one at a time.
#pragma once

#include "MarketService.h"

#include <QAbstractHttpServer>

namespace market {

class MarketServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit MarketServer(MarketService &service, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    MarketService &service_;
};

} // namespace market
