// The HTTP transport of the marketplace: every request goes to the service, one at a time.
#include "MarketServer.h"

#include "prosper/ProsperFace.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>

namespace market {

// Keeps only a reference to the service, so the service must outlive the server; Prosper paths
// stay with the service until setProsperFace is called.
MarketServer::MarketServer(MarketService &service, QObject *parent)
    : QAbstractHttpServer(parent), service_(service)
{
}

ServiceRequest serviceRequestOf(QHttpServerRequest::Method method, const QUrl &url,
                                const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    ServiceRequest r;
    // Qt's enum key is turned into the upper-case name that the service compares against, e.g. the
    // key "Post" becomes "POST".
    r.method =
        QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method))).toUpper();
    r.path = url.path();
    r.query = QUrlQuery(url);
    r.body = body;
    // Every Authorization header is checked with case ignored, and each match overwrites the last,
    // so the final one is kept.
    for (const auto &[name, value] : headers) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0)
            r.authorization = value;
    }
    return r;
}

bool MarketServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const ServiceRequest serviceRequest =
        serviceRequestOf(request.method(), request.url(), request.headers(), request.body());
    QHttpServerResponder responder = makeResponder(request, socket);
    // With no face set, or a path the face does not own, the request goes to the service and the
    // reply is always JSON with the service's status.
    if (!prosper_ || !prosper::ProsperFace::owns(serviceRequest.path)) {
        const ServiceReply reply = service_.handle(serviceRequest);
        responder.write(reply.body.toJson(QJsonDocument::Compact), "application/json",
                        QHttpServerResponder::StatusCode(reply.status));
        return true;
    }
    const prosper::ProsperReply reply = prosper_->handle(serviceRequest);
    const QByteArray body = reply.body.toJson(QJsonDocument::Compact);
    const auto status = QHttpServerResponder::StatusCode(reply.status);
    // A Retry-After header is added only when the face supplies one.
    if (reply.retryAfter.isEmpty())
        responder.write(body, "application/json", status);
    else
        responder.write(body, {{"Content-Type", "application/json"}, {"Retry-After", reply.retryAfter}},
                        status);
    return true;
}

// Unmatched requests get the same JSON error shape as the service, with status 404.
void MarketServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket)
        .write(errorBody({}, "NOT_FOUND", "No such resource").toJson(QJsonDocument::Compact),
               "application/json", QHttpServerResponder::StatusCode::NotFound);
}

} // namespace market
