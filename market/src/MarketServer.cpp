// The HTTP transport of the marketplace: every request goes to the service, one at a time.
#include "MarketServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>

namespace market {

MarketServer::MarketServer(MarketService &service, QObject *parent)
    : QAbstractHttpServer(parent), service_(service)
{
}

bool MarketServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ServiceRequest r;
    r.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method())))
                   .toUpper();
    r.path = request.url().path();
    r.query = request.query();
    r.body = request.body();
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0)
            r.authorization = value;
    }
    const ServiceReply reply = service_.handle(r);
    makeResponder(request, socket)
        .write(reply.body.toJson(QJsonDocument::Compact), "application/json",
               QHttpServerResponder::StatusCode(reply.status));
    return true;
}

void MarketServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket)
        .write(errorBody({}, "NOT_FOUND", "No such resource").toJson(QJsonDocument::Compact),
               "application/json", QHttpServerResponder::StatusCode::NotFound);
}

} // namespace market
