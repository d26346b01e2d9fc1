// The shapes of the Prosper face's answers: its three error shapes, paging, and the JSON of an order,
// a note and the ratings' figures.
#pragma once

#include "ProsperStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <utility>

namespace market::prosper {

// Prosper's documented page: what a list serves when no limit is asked.
constexpr int kDefaultPage = 25;

struct ProsperReply
{
    int status = 200;
    QJsonDocument body;
    QByteArray retryAfter; // seconds, on a throttled answer
};

ProsperReply oauthError(int status, const QString &error, const QString &description);
ProsperReply codeError(int status, const QString &code, const QString &message);
// The listings service's own error shape.
ProsperReply listingsError(int status, const QDateTime &now, const QString &code, const QString &message,
                           const QByteArray &retryAfter = {});
// The store's reason goes to the log; the buyer sees Prosper's generic answer.
ProsperReply applicationError(const QString &why);

// offset and limit: kDefaultPage without a limit, and a limit above `maxLimit` (or a default page above
// it) served as `maxLimit`.
std::optional<std::pair<int, int>> paging(const QUrlQuery &query, int maxLimit, QString *error);
QJsonObject envelope(const QJsonArray &result, int total);

QJsonObject orderToJson(const Order &o);
QJsonObject noteToJson(const NoteRow &n);
// Amounts by Prosper rating, every rating present.
QJsonObject byRating(const QHash<QString, qint64> &byGrade);

} // namespace market::prosper
