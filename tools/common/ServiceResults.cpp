// The answers' shared shapes: a body as its JSON object, a number as the result files show it.
#include "ServiceResults.h"

#include "platform/AppError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

QByteArray numberText(double value)
{
    // Fifteen significant digits in 'g' form: 25.0 gives "25" and 0.1 gives "0.1", while very
    // large or very small values switch to exponent form.
    constexpr int kSignificantDigits = 15;
    return QByteArray::number(value, 'g', kSignificantDigits);
}

bool isUnknownValue(const QJsonValue &value)
{
    // The "NULL" match ignores case, so the strings "null" and "Null" count as unknown too.
    return value.isUndefined() || value.isNull() ||
           (value.isString() && value.toString().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0);
}

void malformedAnswer(const QString &what)
{
    throw AppError(QStringLiteral("The service's answer could not be read: %1").arg(what));
}

QByteArray jsonValueText(const QJsonValue &value, AnswerText encoding)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::String:
        return encoding == AnswerText::Latin1 ? value.toString().toLatin1() : value.toString().toUtf8();
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Undefined:
        break;
    }
    // An undefined value gives empty bytes.
    return {};
}

QString shownJsonValue(const QJsonValue &value, AnswerText encoding)
{
    constexpr int kShownChars = 40;
    QByteArray text = jsonValueText(value, encoding);
    // Example: a 50-byte text becomes its first 40 bytes plus "...", 43 bytes in all.
    if (text.size() > kShownChars)
        text = text.left(kShownChars) + "...";
    return encoding == AnswerText::Latin1 ? QString::fromLatin1(text) : QString::fromUtf8(text);
}

QJsonObject answerObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A parse error carries Qt's own error text; a document that parses but is an array fails the
    // next check.
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("The service's answer could not be read: %1").arg(error.errorString()));
    if (!document.isObject())
        throw AppError(QStringLiteral("The service's answer could not be read: not a JSON object"));
    return document.object();
}
