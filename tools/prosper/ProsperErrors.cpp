// Reading Prosper's error bodies.
#include "ProsperErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

constexpr qsizetype kMessageLimit = 300; // a service message longer than this is cut, not shown whole
constexpr int kHttpBadRequest = 400;
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpTooManyRequests = 429;

// A string comes back as it is, and a number as text with up to 17 significant digits, so 4001
// reads "4001". Null, true or false, an array, an object or a missing field all give an empty
// string.
QString textField(const QJsonObject &object, QLatin1StringView name)
{
    const QJsonValue value = object.value(name);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

// Both fields are read with textField. An object that has neither field, or only empty ones, adds
// no error.
void addError(QList<ProsperError> &errors, const QJsonObject &object, QLatin1StringView codeName,
              QLatin1StringView messageName)
{
    ProsperError error{textField(object, codeName), textField(object, messageName)};
    if (!error.code.isEmpty() || !error.message.isEmpty())
        errors << error;
}

// Texts from the service end up in one-line result files.
QString oneLine(const QString &text)
{
    // Controls such as a tab, a line feed or a bell, and the Unicode line and paragraph
    // separators, first become spaces. simplified then trims the ends and turns each run of spaces
    // into one, so "bad", a bell, a line feed and "value" read "bad value".
    QString line = text;
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    line = line.simplified();
    if (line.size() > kMessageLimit)
        line = line.left(kMessageLimit) + QStringLiteral("...");
    return line;
}

} // namespace

// Text that is not JSON, or a JSON array, gives an empty list. The shapes are not exclusive:
// errors from the "errors" list come first, then the top-level code, then the "error" field, so a
// body that mixes shapes gives all of them.
QList<ProsperError> prosperErrors(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    QList<ProsperError> errors;
    const QJsonValue list = object.value(QLatin1String("errors"));
    // Entries of the list that are not objects are passed over without a word.
    if (list.isArray()) {
        for (const QJsonValue &entry : list.toArray())
            if (entry.isObject())
                addError(errors, entry.toObject(), QLatin1String("code"), QLatin1String("message"));
    } else if (list.isObject()) {
        addError(errors, list.toObject(), QLatin1String("code"), QLatin1String("message"));
    }
    // A top-level "message" is read only when a "code" key is present beside it.
    if (object.contains(QLatin1String("code")))
        addError(errors, object, QLatin1String("code"), QLatin1String("message"));
    // An "error" object holds a code and a message. Any other present value, a string or even
    // null, is read from the top object as "error" and "error_description".
    const QJsonValue single = object.value(QLatin1String("error"));
    if (single.isObject())
        addError(errors, single.toObject(), QLatin1String("code"), QLatin1String("message"));
    else if (!single.isUndefined())
        addError(errors, object, QLatin1String("error"), QLatin1String("error_description"));
    return errors;
}

// Codes are compared whole, without regard to case, so "Too_Many_Requests" matches. An empty list
// never matches.
bool hasErrorCode(const QList<ProsperError> &errors, const QString &code)
{
    for (const ProsperError &error : errors)
        if (error.code.compare(code, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The body is searched whatever the status, so a 200 that carries too_many_requests also counts as
// throttled.
bool ProsperAnswer::throttled() const
{
    return status == kHttpTooManyRequests || hasErrorCode(errors, kThrottledCode);
}

// Only a 400 or a 401 can refuse the token. For each of the two codes, an exact code match is
// tried first, then the code anywhere in a message, so a 401 saying "the invalid_token was sent"
// also counts.
bool ProsperAnswer::tokenRefused() const
{
    if (status != kHttpBadRequest && status != kHttpUnauthorized)
        return false;
    for (const QString &code : {kExpiredTokenCode, kInvalidTokenCode}) {
        if (hasErrorCode(errors, code))
            return true;
        for (const ProsperError &error : errors)
            if (error.message.contains(code, Qt::CaseInsensitive))
                return true;
    }
    return false;
}

// Each error is joined as "code message" before oneLine, so an empty code leaves only the trimmed
// message. No errors give an empty string.
QString prosperErrorsText(const QList<ProsperError> &errors)
{
    QStringList parts;
    for (const ProsperError &error : errors)
        parts << oneLine(error.code + QLatin1Char(' ') + error.message);
    return parts.join(QStringLiteral("; "));
}

// The code must begin the text or follow ": " or "; ", and a space must come after it. The capture
// then runs to the next ';'. In "refused: ORD0019 Listing [42] is ...", the capture is "Listing
// [42] is ..." and gives 42. The first error whose message names a listing wins.
std::optional<qint64> unbiddableListingInText(const QString &text)
{
    // Each error is "code message", after the opening's ": " or the previous error's "; ".
    static const QRegularExpression error(
        QStringLiteral("(?:^|: |; )%1 ([^;]*)").arg(QRegularExpression::escape(kListingNotBiddableCode)));
    for (QRegularExpressionMatchIterator it = error.globalMatch(text); it.hasNext();) {
        if (const std::optional<qint64> listing = unbiddableListingNumber(it.next().captured(1)))
            return listing;
    }
    return std::nullopt;
}

std::optional<qint64> unbiddableListingNumber(const QString &message)
{
    // At most 18 digits always fit a qint64. "Listing [007]" gives 7, while "Listing [0]" gives
    // nothing because the number must be above zero.
    static const QRegularExpression listing(QStringLiteral("\\bListing \\[([0-9]{1,18})\\]"));
    const QRegularExpressionMatch match = listing.match(message);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok);
    return ok && number > 0 ? std::optional<qint64>(number) : std::nullopt;
}
