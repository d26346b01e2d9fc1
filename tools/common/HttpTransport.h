// The one way the tools speak HTTP to a service: the request policy that keeps secrets with the service,
// pacing, Retry-After, the failure texts, and the order request that is sent once.
#pragma once

#include "platform/AppError.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

constexpr qint64 kAnswerLimitBytes = qint64(64) << 20; // far above any listing a service sends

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

// A request that failed in a way a later try may not meet: no answer in time, a connection reset or
// refused, a server error, throttling. Never an order's failure: an order is sent once.
class PassingFailure : public AppError
{
public:
    using AppError::AppError;
};

// An HTTP status as its words ("Not Found"), never its number: a failure text must not carry digits
// that the portfolio check could take for a portfolio number.
QString httpStatusWords(int status);
// "ten seconds" for 10000; "the time allowed" for what is not a whole number of seconds from one to twenty.
QString secondsInWords(int milliseconds);

// A Retry-After value in whole seconds as milliseconds, never more than capMs. A value too large for
// any integer is beyond the cap too; a date, a sign or anything else gives nothing, so that the caller's
// own wait applies.
std::optional<qint64> retryAfterMs(const QByteArray &header, qint64 capMs);

// How the failure texts name the service.
struct ServiceVoice
{
    QString name;             // opening a sentence: "The service", "Prosper"
    QString inText;           // inside one: "the service", "Prosper"
    QString address;          // where it could not be reached
    QString orderDestination; // "The order could not be sent to <this>: ..."
    // Takes out of a failure text whatever the user must not see there; none: the text as it is.
    std::function<QString(const QString &)> scrub;
};

struct HttpOptions
{
    QUrl host; // a loopback host is never reached through a proxy
    int answerTimeoutMs = 10000;
    qint64 spacingMs = 1000; // from an answer to the next request
};

struct HttpRequest
{
    QByteArray url;            // encoded
    QList<QByteArray> headers; // "Name: value" lines, sent in this order
    QByteArray contentType;    // of the body
    QByteArray body;           // null: a GET; else POSTed as it stands
};

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    QByteArray retryAfter; // the header's value; empty without one
    bool succeeded() const { return status >= 200 && status < 300; }
};

// Whether an answer asks for the same request again, and after how long: given the answer and how
// often the request was sent again already. Nothing: the answer stands.
using HoldOff = std::function<std::optional<qint64>(const HttpAnswer &answer, int retries)>;

// What an order's answer says of the order. Only an answer that the service gives before it looks at
// an order proves that nothing was executed; the client's rule names those. Any other answer that is
// not a success (a server error, a status nobody expects) may have come after the order was executed.
enum class OrderFate { Placed, NotExecuted, MayHaveExecuted };

struct OrderReply
{
    HttpAnswer answer;
    OrderFate fate = OrderFate::MayHaveExecuted;
};

class SharedPace;

class HttpTransport
{
public:
    HttpTransport(const HttpOptions &options, ServiceVoice voice); // throws an AppError without libcurl
    ~HttpTransport();
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    // One request on the kept connection, after the pace; sent again while holdOff asks for it. A failure
    // of the transfer throws an AppError with one line in the service's voice; any HTTP answer returns.
    HttpAnswer exchange(const HttpRequest &request, const HoldOff &holdOff = {});

    // The order: each send on a connection of its own that is closed afterwards, so that libcurl never
    // resends it by itself. Sent again only when holdOff asks for it, and before each send the request is
    // built anew (a token may have been renewed meanwhile); nothing else repeats it, not a time-out nor a
    // connection closed early. A lost answer throws an OrderFailure that may have executed; only a
    // request that libcurl surely did not send a byte of throws one that was not executed.
    // refusedUnlooked names the answers the service gives before it looks at an order.
    OrderReply sendOrder(const std::function<HttpRequest()> &request, const HoldOff &holdOff,
                         const std::function<bool(const HttpAnswer &)> &refusedUnlooked);

    qint64 waitedMs() const { return waitedMs_; } // time spent keeping the pace, hold-offs included

    // From now on every request also takes its turn from this pace file, shared by the account's tools
    // (platform/SharedPace.h), at the same spacing.
    void sharePace(const QString &paceFile);

    struct Handle; // one libcurl handle and what came back on it

private:
    void waitTurn();
    void prepare(Handle &handle, const HttpRequest &request) const;
    HttpAnswer perform(Handle &handle);
    QString transferFailure(int code, bool tooLarge) const;
    QString scrubbed(const QString &text) const;

    HttpOptions options_;
    ServiceVoice voice_;
    std::unique_ptr<Handle> reads_; // kept, so that the requests other than the order share a connection
    QElapsedTimer sinceLastAnswer_;
    qint64 holdOffMs_ = 0; // the next wait when an answer asked for a longer one
    qint64 waitedMs_ = 0;
    std::unique_ptr<SharedPace> shared_;
};
