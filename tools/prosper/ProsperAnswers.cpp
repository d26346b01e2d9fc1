// The field readers Prosper's answers share, and the list envelope every page of them comes in.
#include "ProsperAnswers.h"
#include "ProsperAnswerFields.h"

#include "platform/AppError.h"

#include <QJsonDocument>
#include <cmath>

namespace prosperfields {

// Every field reader ends here, so all malformed-answer errors take the single form
// malformedAnswer gives them.
[[noreturn]] void malformed(const QString &what)
{
    malformedAnswer(what);
}

QByteArray valueText(const QJsonValue &value)
{
    return jsonValueText(value, AnswerText::Utf8);
}

QString shown(const QJsonValue &value)
{
    return shownJsonValue(value, AnswerText::Utf8);
}

QString quoted(const char *name)
{
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

bool isUnknown(const QJsonValue &value)
{
    return isUnknownValue(value);
}

QString wholeProblem(const QJsonValue &value, const char *name, double low, double high)
{
    // isDouble is false for an absent field, for null and for a number written as text such as
    // "12", so all of these are refused.
    if (!value.isDouble())
        return QStringLiteral("%1 is missing or not a number").arg(quoted(name));
    const double number = value.toDouble();
    // A fraction fails here: 12.5 differs from its floor of 12.
    if (number != std::floor(number))
        return QStringLiteral("%1 is not a whole number").arg(quoted(name));
    // Both bounds are inclusive. The negated test also rejects NaN. The default range is 0 to
    // 2^53.
    if (!(number >= low && number <= high))
        return QStringLiteral("%1 is out of range: %2").arg(quoted(name), shown(value));
    return {};
}

qint64 wholeField(const QJsonObject &object, const char *name, double low, double high)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (const QString problem = wholeProblem(value, name, low, high); !problem.isEmpty())
        malformed(problem);
    // The conversion is exact because the value was checked to be whole and, with the default
    // bounds, no larger than 2^53.
    return qint64(value.toDouble());
}

Decimal decimalField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble())
        malformed(QStringLiteral("%1 is missing or not a number").arg(quoted(name)));
    // An empty result from fromJson is reported as out of range or finer than a millionth, for
    // example 0.0000001.
    const std::optional<Decimal> decimal = Decimal::fromJson(value);
    if (!decimal)
        malformed(QStringLiteral("%1 is out of range or finer than a millionth: %2")
                      .arg(quoted(name), shown(value)));
    return *decimal;
}

QByteArray textField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString())
        malformed(QStringLiteral("%1 is missing or not a text").arg(quoted(name)));
    return value.toString().toUtf8();
}

QJsonObject objectAt(const QJsonArray &array, qsizetype i)
{
    // The error counts entries from one, so index 0 is named "entry 1".
    if (!array.at(i).isObject())
        malformed(QStringLiteral("entry %1 of \"result\" is not an object").arg(i + 1));
    return array.at(i).toObject();
}

} // namespace prosperfields

using namespace prosperfields;

ProsperPage prosperPage(const QJsonObject &answer)
{
    const QJsonValue result = answer.value(QLatin1String("result"));
    // The list is checked before the counts, so an answer with no list is named for that first.
    if (!result.isArray())
        malformed(QStringLiteral("no list \"result\""));
    ProsperPage page;
    page.items = result.toArray();
    page.resultCount = wholeField(answer, "result_count");
    page.totalCount = wholeField(answer, "total_count");
    // The stated count must match the list exactly: a result_count of 25 with 24 items throws.
    if (page.resultCount != page.items.size())
        malformed(QStringLiteral("\"result_count\" is %1 but \"result\" holds %2")
                      .arg(page.resultCount)
                      .arg(page.items.size()));
    // total_count covers every page, so it can never be below this page's count.
    if (page.totalCount < page.resultCount)
        malformed(QStringLiteral("\"total_count\" %1 is below \"result_count\" %2")
                      .arg(page.totalCount)
                      .arg(page.resultCount));
    return page;
}
