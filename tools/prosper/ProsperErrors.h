// Prosper's error answers, read into code and message whichever of its three shapes they come in.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct ProsperError
{
    QString code;
    QString message;
    bool operator==(const ProsperError &) const = default;
};

// The order refusal whose message names a listing that cannot take bids now.
inline const QString kListingNotBiddableCode = QStringLiteral("ORD0019");
// The access token is no longer good: a new one is needed.
inline const QString kExpiredTokenCode = QStringLiteral("expired_token");
inline const QString kInvalidTokenCode = QStringLiteral("invalid_token");
// The request limit was exceeded; Prosper has done nothing with the request.
inline const QString kThrottledCode = QStringLiteral("too_many_requests");

// {"code","message"} (orders and accounts), {"timestamp","errors":[{"code","message"}]} (listings) and
// {"error","error_description"} (sign-in and tokens). Empty when the body is none of them.
QList<ProsperError> prosperErrors(const QByteArray &body);

bool hasErrorCode(const QList<ProsperError> &errors, const QString &code);

// One of Prosper's answers with its errors read.
struct ProsperAnswer
{
    int status = 0;
    QByteArray body;
    QList<ProsperError> errors;

    static ProsperAnswer read(int status, const QByteArray &body)
    {
        return {status, body, prosperErrors(body)};
    }
    bool succeeded() const { return status >= 200 && status < 300; }
    // Prosper says so in the status, or in the body of any answer, a 200 included.
    bool throttled() const;
    // The access token is expired or unknown: a new one may be tried.
    bool tokenRefused() const;
};

// "code message; code message" on one line, each message cut to a readable length.
QString prosperErrorsText(const QList<ProsperError> &errors);

// The listing number of an ORD0019 message: "Listing [10846973] is in status [PENDING_COMPLETION] and
// cannot currently accept bids." Nothing when the message names no listing.
std::optional<qint64> unbiddableListingNumber(const QString &message);
// The same listing read back from a refusal's one-line text as prosperErrorsText wrote it
// ("...: ORD0019 Listing [10846973] is in status ..."): only an ORD0019 error's own message counts.
std::optional<qint64> unbiddableListingInText(const QString &text);
