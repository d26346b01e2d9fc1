// The marketplace's command line.
#include "MarketOptions.h"

#include "LoanReleaser.h"
#include "RateLimiter.h"

#include <QRegularExpression>

namespace market {

namespace {

constexpr int kMaxLoansPerRelease = 1000;
constexpr int kMaxIntervalMs = 24 * 3600 * 1000;
constexpr int kMaxReleaseSeconds = 24 * 3600;

std::optional<qint64> wholeNumber(const QString &text, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

} // namespace

QString usage()
{
    return QStringLiteral(
        "Usage: quorvane-market --db FILE [--port N] [--demo] [--seed N] [--release-every SECONDS]\n"
        "                       [--loans-per-release N] [--min-interval-ms MS]\n"
        "                       [--create-account KEY:INVESTORID:CASH:PORTFOLIOID:PORTFOLIONAME]...\n");
}

std::optional<AccountSpec> parseAccountSpec(const QString &text, QString *error)
{
    static const QRegularExpression cash(QStringLiteral("^\\d{1,12}(\\.\\d{1,2})?$"));
    const QStringList parts = text.split(':');
    if (parts.size() < 5) {
        *error =
            QStringLiteral("account '%1' is not KEY:INVESTORID:CASH:PORTFOLIOID:PORTFOLIONAME").arg(text);
        return std::nullopt;
    }
    AccountSpec account;
    account.apiKey = parts.at(0).trimmed();
    const auto investor = wholeNumber(parts.at(1), 1, Q_INT64_C(999999999999));
    const auto portfolio = wholeNumber(parts.at(3), 1, Q_INT64_C(999999999999));
    account.portfolioName = parts.mid(4).join(':');
    if (account.apiKey.isEmpty()) {
        *error = QStringLiteral("account '%1' has no API key").arg(text);
    } else if (!investor) {
        *error = QStringLiteral("'%1' is not a valid investor id").arg(parts.at(1));
    } else if (!cash.match(parts.at(2)).hasMatch()) {
        *error = QStringLiteral("'%1' is not a valid amount of cash").arg(parts.at(2));
    } else if (!portfolio) {
        *error = QStringLiteral("'%1' is not a valid portfolio id").arg(parts.at(3));
    } else if (account.portfolioName.trimmed().isEmpty()) {
        *error = QStringLiteral("account '%1' has no portfolio name").arg(text);
    } else {
        account.investorId = *investor;
        account.portfolioId = *portfolio;
        const QStringList money = parts.at(2).split('.');
        account.cashCents = money.at(0).toLongLong() * 100 +
                         (money.size() > 1 ? money.at(1).leftJustified(2, '0').toLongLong() : 0);
        return account;
    }
    return std::nullopt;
}

std::optional<MarketOptions> parseOptions(const QStringList &arguments, QString *error)
{
    MarketOptions options;
    options.loansPerRelease = kDefaultLoansPerRelease;
    options.minIntervalMs = kDefaultMinIntervalMs;
    bool releaseEveryGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (arg == "--demo") {
            options.demo = true;
            continue;
        }
        static const QStringList withValue{"--port",
                                           "--db",
                                           "--seed",
                                           "--create-account",
                                           "--release-every",
                                           "--min-interval-ms",
                                           "--loans-per-release"};
        if (!withValue.contains(arg)) {
            *error = QStringLiteral("unknown option '%1'").arg(arg);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return std::nullopt;
        }
        const QString value = arguments.at(++i);
        auto number = [&](qint64 low, qint64 high) {
            const auto v = wholeNumber(value, low, high);
            if (!v)
                *error = QStringLiteral("'%1' is not a valid value for %2 (%3..%4)")
                             .arg(value, arg)
                             .arg(low)
                             .arg(high);
            return v;
        };
        if (arg == "--db") {
            options.dbPath = value;
        } else if (arg == "--create-account") {
            const auto account = parseAccountSpec(value, error);
            if (!account)
                return std::nullopt;
            options.accounts.append(*account);
        } else {
            const auto v = arg == "--port"              ? number(0, 65535)
                           : arg == "--seed"            ? number(0, std::numeric_limits<qint64>::max())
                           : arg == "--release-every"   ? number(1, kMaxReleaseSeconds)
                           : arg == "--min-interval-ms" ? number(0, kMaxIntervalMs)
                                                        : number(1, kMaxLoansPerRelease);
            if (!v)
                return std::nullopt;
            if (arg == "--port")
                options.port = quint16(*v);
            else if (arg == "--seed")
                options.seed = quint64(*v);
            else if (arg == "--release-every")
                options.releaseEverySeconds = int(*v), releaseEveryGiven = true;
            else if (arg == "--min-interval-ms")
                options.minIntervalMs = int(*v);
            else
                options.loansPerRelease = int(*v);
        }
    }
    if (options.dbPath.isEmpty()) {
        *error = QStringLiteral("--db FILE is required");
        return std::nullopt;
    }
    if (releaseEveryGiven && !options.demo) {
        *error = QStringLiteral("--release-every needs --demo");
        return std::nullopt;
    }
    if (options.demo && !releaseEveryGiven)
        options.releaseEverySeconds = kDefaultDemoReleaseSeconds;
    return options;
}

} // namespace market
