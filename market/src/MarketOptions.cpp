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
        "                       [--create-account KEY:INVESTORID:CASH:PORTFOLIOID:PORTFOLIONAME]...\n"
        "                       [--prosper-logins FILE] [--prosper-login SIGNIN]...\n"
        "                       [--prosper-token-seconds N] [--prosper-refresh-seconds N]\n"
        "                       [--prosper-settle-ms MS] [--prosper-requests-per-second N]\n"
        "                       [--prosper-pending-completion LISTING]...\n"
        "                       [--prosper-turns-pending LISTING]...\n"
        "Prosper's API is served beside Lending Club's when a sign-in is given. A sign-in is\n"
        "INVESTORID:CLIENTID:CLIENTSECRET:LOGIN:PASSWORD for an account made with --create-account;\n"
        "prefer --prosper-logins FILE (one sign-in a line, '#' starts a comment): other users of the\n"
        "machine can read a command line, and --prosper-login puts the secrets on it.\n"
        "--prosper-pending-completion lists a listing as taking no bids; --prosper-turns-pending lists it\n"
        "as biddable but refuses an order naming it (ORD0019), as when a listing changes state between the\n"
        "search and the order.\n");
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
                                           "--loans-per-release",
                                           "--prosper-logins",
                                           "--prosper-login",
                                           "--prosper-token-seconds",
                                           "--prosper-refresh-seconds",
                                           "--prosper-settle-ms",
                                           "--prosper-requests-per-second",
                                           "--prosper-pending-completion",
                                           "--prosper-turns-pending"};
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
        } else if (arg == "--prosper-logins") {
            const auto logins = prosper::readProsperLogins(value, error);
            if (!logins)
                return std::nullopt;
            options.prosper.logins += *logins;
        } else if (arg == "--prosper-login") {
            const auto login = prosper::parseProsperLogin(value, error);
            if (!login)
                return std::nullopt;
            options.prosper.logins.append(*login);
        } else if (arg.startsWith("--prosper-")) {
            const auto v = arg == "--prosper-token-seconds"     ? number(1, kMaxReleaseSeconds)
                           : arg == "--prosper-refresh-seconds" ? number(1, 7 * kMaxReleaseSeconds)
                           : arg == "--prosper-settle-ms"       ? number(0, kMaxIntervalMs)
                           : arg == "--prosper-requests-per-second"
                               ? number(0, 1000)
                               : number(1, std::numeric_limits<qint64>::max());
            if (!v)
                return std::nullopt;
            if (arg == "--prosper-token-seconds")
                options.prosper.tokenSeconds = int(*v);
            else if (arg == "--prosper-refresh-seconds")
                options.prosper.refreshSeconds = int(*v);
            else if (arg == "--prosper-settle-ms")
                options.prosper.settleMs = int(*v);
            else if (arg == "--prosper-requests-per-second")
                options.prosper.requestsPerSecond = int(*v);
            else if (arg == "--prosper-turns-pending")
                options.turnsPending.append(*v);
            else
                options.pendingCompletion.append(*v);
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
    for (const prosper::ProsperLogin &login : std::as_const(options.prosper.logins)) {
        const bool known =
            std::any_of(options.accounts.cbegin(), options.accounts.cend(),
                        [&](const AccountSpec &a) { return a.investorId == login.investorId; });
        if (!known) {
            *error =
                QStringLiteral("the Prosper sign-in of investor %1 needs --create-account for that investor")
                    .arg(login.investorId);
            return std::nullopt;
        }
    }
    if (options.demo && !releaseEveryGiven)
        options.releaseEverySeconds = kDefaultDemoReleaseSeconds;
    return options;
}

} // namespace market
