// The answers' shared shapes: a body as its JSON object, a number as the result files show it.
#include "ServiceResults.h"

#include "platform/AppError.h"

#include <QJsonDocument>
#include <QJsonParseError>

QByteArray numberText(double value)
{
    constexpr int kSignificantDigits = 15;
    return QByteArray::number(value, 'g', kSignificantDigits);
}

QJsonObject answerObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("The service's answer could not be read: %1").arg(error.errorString()));
    if (!document.isObject())
        throw AppError(QStringLiteral("The service's answer could not be read: not a JSON object"));
    return document.object();
}
