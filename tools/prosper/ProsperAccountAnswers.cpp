// Prosper's account, its notes, and the token path's answer to a sign-in.
#include "ProsperAnswerFields.h"
#include "ProsperAnswers.h"

#include "platform/AppError.h"

#include <QJsonDocument>
#include <algorithm>

using namespace prosperfields;

namespace {

// Flattens one field of the account answer into "name: value" lines. A non-empty object recurses
// with its keys joined by dots, so {"invested_notes": {"AA": 0}} gives "invested_notes.AA: 0". An
// empty object or any other value gives a single line for the name, so the field still shows.
void addAccountLines(QList<QByteArray> &lines, const QByteArray &name, const QJsonValue &value)
{
    if (!value.isObject() || value.toObject().isEmpty()) {
        lines << name + ": " + valueText(value);
        return;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        addAccountLines(lines, name + '.' + it.key().toUtf8(), it.value());
}

// A token goes into a header line as it stands.
bool fitsHeader(const QString &token)
{
    // Only printable ASCII, space up to tilde, is allowed, so a CR or LF cannot split the header
    // line. An empty token fails too, which rejects an access_token that is missing or not a
    // string, because toString gives an empty text for those.
    return !token.isEmpty() && std::all_of(token.begin(), token.end(),
                                           [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

} // namespace

ProsperAccount prosperAccount(const QJsonObject &answer)
{
    const QJsonValue cash = answer.value(QLatin1String("available_cash_balance"));
    // This is checked before decimalField so that the error says what the summary lacks, rather
    // than only naming a missing field.
    if (!cash.isDouble())
        malformed(QStringLiteral("the account holds no amount of available cash: \"available_cash_balance\" "
                                 "is missing or not a number"));
    ProsperAccount account;
    account.availableCash = decimalField(answer, "available_cash_balance");
    // The cash line is added before the loop, so it is always the first line, ahead of every
    // flattened field.
    account.lines << "availableCash: " + account.availableCash.text();
    // The account's identifiers stay out of the result: the summary shows money, and whoever reads the
    // file need not learn what names the account at Prosper.
    static const QStringList leftOut{QStringLiteral("available_cash_balance"),
                                     QStringLiteral("external_user_id"),
                                     QStringLiteral("prosper_account_digest")};
    // The remaining fields follow the object's key order, and the cash field and the identifiers
    // are skipped.
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        if (!leftOut.contains(it.key()))
            addAccountLines(account.lines, it.key().toUtf8(), it.value());
    }
    return account;
}

ProsperNotes prosperNotes(const QJsonObject &answer)
{
    const ProsperPage page = prosperPage(answer);
    ProsperNotes notes;
    notes.resultCount = page.resultCount;
    notes.totalCount = page.totalCount;
    // objectAt and the field readers throw on any unreadable note, so one bad note fails the whole
    // page rather than dropping that note.
    for (qsizetype i = 0; i < page.items.size(); ++i) {
        const QJsonObject note = objectAt(page.items, i);
        const qint64 listing = wholeField(note, "listing_number");
        // Amounts are summed per listing: two notes of 25 and 10 on the same listing give 35. The
        // first note of a listing adds to a default-constructed Decimal from value().
        notes.heldByListing[listing] =
            notes.heldByListing.value(listing) + decimalField(note, "note_ownership_amount");
    }
    return notes;
}

ProsperGrant prosperGrant(const QByteArray &body)
{
    // The lambda builds the error and does not throw it, so each use below reads as a throw.
    const auto unreadable = [](const QString &why) {
        return AppError(QStringLiteral("Prosper's sign-in answer could not be read: ") + why);
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A parse failure reports Qt's own error text. Valid JSON that is an array or a scalar reports
    // "not a JSON object" instead.
    if (!document.isObject())
        throw unreadable(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                      : QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    const QString access = object.value(QLatin1String("access_token")).toString();
    if (!fitsHeader(access))
        throw unreadable(QStringLiteral("it holds no usable access token"));
    const QJsonValue type = object.value(QLatin1String("token_type"));
    // An absent token_type is accepted. A present one must be "bearer" in any case, so "Bearer"
    // passes, while a non-string value reads as empty and fails.
    if (!type.isUndefined() && type.toString().compare(QLatin1String("bearer"), Qt::CaseInsensitive) != 0)
        throw unreadable(QStringLiteral("the token is not a bearer token"));
    const QJsonValue expiresIn = object.value(QLatin1String("expires_in"));
    // Documented as an hour less a second; an answer without it is taken at that.
    const double lifeSecs = expiresIn.isUndefined() ? 3599 : expiresIn.toDouble(-1);
    // The negated test rejects zero and anything not strictly between 0 and 1e9.
    if (!(lifeSecs > 0 && lifeSecs < 1e9))
        throw unreadable(QStringLiteral("expires_in is not a number of seconds"));
    const QJsonValue refresh = object.value(QLatin1String("refresh_token"));
    // An absent or null refresh token is accepted and comes out as an empty refreshToken. Any
    // other value, including a non-string, must fit a header.
    if (!refresh.isUndefined() && !refresh.isNull() && !fitsHeader(refresh.toString()))
        throw unreadable(QStringLiteral("the refresh token is not usable"));
    // The life is cut toward zero, so 3599.9 seconds becomes 3599.
    return {access.toUtf8(), qint64(lifeSecs), refresh.toString().toUtf8()};
}
