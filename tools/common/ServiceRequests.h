// What both services' clients share: the limits of a request, the words of a failure and the failed order.
#pragma once

#include "platform/AppError.h"

#include <QByteArray>
#include <QString>
#include <optional>

constexpr int kRequestSpacingMs = 1000; // the service takes one request a second per key
// A "too many requests" answer is waited out, never longer than this.
constexpr int kRateLimitWaitCapMs = 5000;
constexpr qint64 kAnswerLimitBytes = qint64(64) << 20; // far above any listing the service sends

// Starts every failure reported after an order went out: the order may stand on the account.
inline const QString kOrderNotRepeated =
    QStringLiteral("The order was sent once and not repeated; check the account's notes. ");

// A failed order. mayHaveExecuted: the request went out and no clear refusal came back, so the order
// may stand on the account all the same and its loans must not be ordered again until that is known.
class OrderFailure : public AppError
{
public:
    OrderFailure(const QString &text, bool mayHaveExecuted)
        : AppError(text), mayHaveExecuted_(mayHaveExecuted)
    {
    }
    bool mayHaveExecuted() const { return mayHaveExecuted_; }

private:
    bool mayHaveExecuted_;
};

// An HTTP status as its words ("Not Found"), never its number: a failure text must not carry digits
// that the portfolio check could take for a portfolio number.
QString httpStatusWords(int status);

// A Retry-After value in whole seconds as milliseconds, no more than the cap; a date or anything else
// gives nothing.
std::optional<qint64> retryAfterMs(const QByteArray &header);
