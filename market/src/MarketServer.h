// The HTTP transport of the marketplace: every request goes to its face, one at a time.
#pragma once

#include "MarketService.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QList>
#include <QPair>
#include <QUrl>

namespace market {

namespace prosper {
class ProsperFace;
}

// A request as the service takes it: the method's name in capitals, the path and query, the last
// Authorization header whatever its case, and the body.
ServiceRequest serviceRequestOf(QHttpServerRequest::Method method, const QUrl &url,
                                const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body);

class MarketServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit MarketServer(MarketService &service, QObject *parent = nullptr);
    // Prosper's paths go to `face` from now on; the rest stays with the Lending Club service.
    void setProsperFace(prosper::ProsperFace *face) { prosper_ = face; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    MarketService &service_;
    prosper::ProsperFace *prosper_ = nullptr;
};

} // namespace market
