// The marketplace's command line.
#include "MarketOptions.h"

#include "LoanReleaser.h"
#include "RateLimiter.h"

#include <QRegularExpression>

namespace market {

namespace {

// These caps are the inclusive upper bounds of the number options in kNumberOptions.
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
        "                       [--loans-per-release N] [--min-interval-ms MS] [--loans-from FILE]\n"
        "                       [--create-account KEY:INVESTORID:CASH:PORTFOLIOID:PORTFOLIONAME]...\n"
        "                       [--prosper-logins FILE] [--prosper-login SIGNIN]...\n"
        "                       [--prosper-token-seconds N] [--prosper-refresh-seconds N]\n"
        "                       [--prosper-settle-ms MS] [--prosper-requests-per-second N]\n"
        "                       [--prosper-pending-completion LISTING]...\n"
        "                       [--prosper-turns-pending LISTING]...\n"
        "                       [--prosper-largest-page N] [--prosper-orders-newest-first]\n"
        "--loans-from lists the real loans of a marketplace's loan history file (any kind the backtest\n"
        "reads, gzip too) in issue order at the release times instead of generated ones, starting again\n"
        "at the oldest after the newest; loans lacking a value a listing carries are passed over.\n"
        "Prosper's API is served beside Lending Club's when a sign-in is given. A sign-in is\n"
        "INVESTORID:CLIENTID:CLIENTSECRET:LOGIN:PASSWORD for an account made with --create-account;\n"
        "prefer --prosper-logins FILE (one sign-in a line, '#' starts a comment): other users of the\n"
        "machine can read a command line, and --prosper-login puts the secrets on it.\n"
        "--prosper-pending-completion lists a listing as taking no bids; --prosper-turns-pending lists it\n"
        "as biddable but refuses an order naming it (ORD0019), as when a listing changes state between the\n"
        "search and the order.\n"
        "--prosper-largest-page caps every page of Prosper's lists (25); --prosper-orders-newest-first\n"
        "lists the orders newest first instead of oldest first.\n");
}

// Splits on ':'. The fifth part and everything after it are joined back as the portfolio name, so
// "k:7:12.5:3:My:Book" gives the name "My:Book". The checks run in order, and the first one that
// fails sets `error`.
std::optional<AccountSpec> parseAccountSpec(const QString &text, QString *error)
{
    // Allows up to 12 whole digits and an optional one or two decimal digits.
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
    // Joining everything from the fifth part on lets a portfolio name contain colons.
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
        // leftJustified pads "5" to "50", so "12.5" becomes 1250 cents rather than 1205.
        account.cashCents = money.at(0).toLongLong() * 100 +
                            (money.size() > 1 ? money.at(1).leftJustified(2, '0').toLongLong() : 0);
        return account;
    }
    return std::nullopt;
}

namespace {

// The options as read so far.
struct ParseState
{
    MarketOptions options;
    // Records that --release-every was given, so checkTogether can require --demo and parseOptions
    // keeps it instead of the demo default.
    bool releaseEveryGiven = false;
};

// An option whose value is a whole number in low..high.
struct NumberOption
{
    const char *name;
    qint64 low;
    qint64 high;
    // A capture-less lambda in each table row converts to this function pointer.
    void (*apply)(ParseState &state, qint64 value);
};

constexpr qint64 kLargestNumber = std::numeric_limits<qint64>::max();

// Adding a whole-number option takes only a row here. Both bounds are inclusive, and the two
// listing options may repeat, each use appending one id.
const NumberOption kNumberOptions[] = {
    {"--port", 0, 65535, [](ParseState &s, qint64 v) { s.options.port = quint16(v); }},
    {"--seed", 0, kLargestNumber, [](ParseState &s, qint64 v) { s.options.seed = quint64(v); }},
    {"--release-every", 1, kMaxReleaseSeconds,
     [](ParseState &s, qint64 v) {
         s.options.releaseEverySeconds = int(v);
         s.releaseEveryGiven = true;
     }},
    {"--min-interval-ms", 0, kMaxIntervalMs,
     [](ParseState &s, qint64 v) { s.options.minIntervalMs = int(v); }},
    {"--loans-per-release", 1, kMaxLoansPerRelease,
     [](ParseState &s, qint64 v) { s.options.loansPerRelease = int(v); }},
    {"--prosper-token-seconds", 1, kMaxReleaseSeconds,
     [](ParseState &s, qint64 v) { s.options.prosper.tokenSeconds = int(v); }},
    {"--prosper-refresh-seconds", 1, 7 * kMaxReleaseSeconds,
     [](ParseState &s, qint64 v) { s.options.prosper.refreshSeconds = int(v); }},
    {"--prosper-settle-ms", 0, kMaxIntervalMs,
     [](ParseState &s, qint64 v) { s.options.prosper.settleMs = int(v); }},
    {"--prosper-requests-per-second", 0, 1000,
     [](ParseState &s, qint64 v) { s.options.prosper.requestsPerSecond = int(v); }},
    {"--prosper-pending-completion", 1, kLargestNumber,
     [](ParseState &s, qint64 v) { s.options.pendingCompletion.append(v); }},
    {"--prosper-turns-pending", 1, kLargestNumber,
     [](ParseState &s, qint64 v) { s.options.turnsPending.append(v); }},
    {"--prosper-largest-page", 1, prosper::kLargestPageMax,
     [](ParseState &s, qint64 v) { s.options.prosper.largestPage = int(v); }},
};

// The options whose value is a text: a file, a sign-in or an account.
const QStringList kTextOptions{"--db", "--create-account", "--prosper-logins", "--prosper-login",
                               "--loans-from"};

// Matches the exact name and returns nullptr for text options and unknown arguments.
const NumberOption *numberOption(const QString &arg)
{
    for (const NumberOption &option : kNumberOptions) {
        if (arg == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// One option and its value; false with `error` set when the value is not valid.
bool applyOption(ParseState &state, const QString &arg, const QString &value, QString *error)
{
    if (const NumberOption *option = numberOption(arg)) {
        const auto v = wholeNumber(value, option->low, option->high);
        if (!v) {
            *error = QStringLiteral("'%1' is not a valid value for %2 (%3..%4)")
                         .arg(value, arg)
                         .arg(option->low)
                         .arg(option->high);
            return false;
        }
        // The value is already inside the row's bounds, so apply only stores it.
        option->apply(state, *v);
        return true;
    }
    // The last branch handles --create-account. That works only because parseOptions lets through
    // nothing but names from the two tables, so a new text option also needs a branch here, or it
    // would be parsed as an account.
    if (arg == "--db") {
        state.options.dbPath = value;
    } else if (arg == "--loans-from") {
        state.options.loansFrom = value;
    } else if (arg == "--prosper-logins") {
        const auto logins = prosper::readProsperLogins(value, error);
        if (!logins)
            return false;
        // Sign-ins from files and from --prosper-login gather in one list, in command-line order.
        state.options.prosper.logins += *logins;
    } else if (arg == "--prosper-login") {
        const auto login = prosper::parseProsperLogin(value, error);
        if (!login)
            return false;
        state.options.prosper.logins.append(*login);
    } else {
        const auto account = parseAccountSpec(value, error);
        if (!account)
            return false;
        state.options.accounts.append(*account);
    }
    return true;
}

// What the options ask of one another; false with `error` set when they disagree.
bool checkTogether(const ParseState &state, QString *error)
{
    const MarketOptions &options = state.options;
    // The checks run after every argument is read, so the order of options on the command line
    // does not matter to them.
    if (options.dbPath.isEmpty()) {
        *error = QStringLiteral("--db FILE is required");
        return false;
    }
    if (state.releaseEveryGiven && !options.demo) {
        *error = QStringLiteral("--release-every needs --demo");
        return false;
    }
    // Each Prosper sign-in needs an account with the same investor id. Duplicates and accounts
    // without a sign-in are allowed.
    for (const prosper::ProsperLogin &login : std::as_const(options.prosper.logins)) {
        const bool known =
            std::any_of(options.accounts.cbegin(), options.accounts.cend(),
                        [&](const AccountSpec &a) { return a.investorId == login.investorId; });
        if (!known) {
            *error =
                QStringLiteral("the Prosper sign-in of investor %1 needs --create-account for that investor")
                    .arg(login.investorId);
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<MarketOptions> parseOptions(const QStringList &arguments, QString *error)
{
    ParseState state;
    // Defaults are set before the loop so that given options override them.
    state.options.loansPerRelease = kDefaultLoansPerRelease;
    state.options.minIntervalMs = kDefaultMinIntervalMs;
    // Index 0 is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (arg == "--demo") {
            state.options.demo = true;
            continue;
        }
        if (arg == "--prosper-orders-newest-first") {
            state.options.prosper.ordersNewestFirst = true;
            continue;
        }
        // Testing for an unknown name first makes a trailing unknown option report "unknown"
        // rather than "needs a value".
        if (!numberOption(arg) && !kTextOptions.contains(arg)) {
            *error = QStringLiteral("unknown option '%1'").arg(arg);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return std::nullopt;
        }
        // ++i consumes the next argument as the value whatever it looks like, so "--db --demo"
        // sets the database path to "--demo".
        if (!applyOption(state, arg, arguments.at(++i), error))
            return std::nullopt;
    }
    if (!checkTogether(state, error))
        return std::nullopt;
    // Runs after checkTogether, so the default demo interval applies only with --demo and no
    // --release-every.
    if (state.options.demo && !state.releaseEveryGiven)
        state.options.releaseEverySeconds = kDefaultDemoReleaseSeconds;
    return state.options;
}

} // namespace market
