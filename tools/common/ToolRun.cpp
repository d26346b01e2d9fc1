// The frame every companion tool runs in.
#include "ToolRun.h"

#include "BuyerLock.h"
#include "HiddenSecrets.h"
#include "Version.h"
#include "account/AccountJournal.h"
#include "account/ProsperCredentials.h"
#include "lendingclub/LendingClubService.h"
#include "prosper/ProsperService.h"

#include "account/AccountSettings.h"
#include "platform/AppError.h"
#include "platform/SystemSeams.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

QString quotedSetting(const QByteArray &text)
{
    return QLatin1Char('"') + QString::fromLatin1(text) + QLatin1Char('"');
}

} // namespace

ToolSettings loadToolSettings(const Directories &dirs, ServiceKind service)
{
    const QString path = dirs.workingFile(kConfigFileName);
    if (!fileExists(path))
        throw AppError(QStringLiteral("There is no config.txt in %1").arg(dirs.working));
    QList<QByteArray> lines;
    try {
        lines = parseAccountSettings(readWholeFile(path, FileErrors::IoResult));
    } catch (const AppError &error) {
        throw AppError(QStringLiteral("Cannot read config.txt: %1").arg(error.text()));
    }
    ToolSettings s{lines.at(0),           lines.at(1).trimmed(), lines.at(2).trimmed(),
                   lines.at(3).trimmed(), lines.at(4),           lines.at(5)};
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,18}$"));
    if (service == ServiceKind::Prosper) {
        // The key and version lines go nowhere: whatever they hold is no reason to refuse the run.
        if (!number.match(QString::fromLatin1(s.investorId)).hasMatch())
            throw AppError(QStringLiteral("The account number in config.txt must be a number, not %1")
                               .arg(quotedSetting(s.investorId)));
        return s;
    }
    if (s.apiKey.trimmed().isEmpty())
        throw AppError(QStringLiteral("The API key in config.txt is empty"));
    for (const char c : s.apiKey) {
        if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7f)
            throw AppError(QStringLiteral("The API key in config.txt holds characters a key cannot have"));
    }
    s.apiKey = s.apiKey.trimmed();
    static const QRegularExpression version(QStringLiteral("^[A-Za-z0-9._-]{1,20}$"));
    if (!number.match(QString::fromLatin1(s.investorId)).hasMatch())
        throw AppError(QStringLiteral("The account number in config.txt must be a number, not %1")
                           .arg(quotedSetting(s.investorId)));
    if (!version.match(QString::fromLatin1(s.version)).hasMatch())
        throw AppError(
            QStringLiteral("The API version in config.txt is not usable: %1").arg(quotedSetting(s.version)));
    return s;
}

QByteArray checkSafeFailureText(const CompanionTool &tool, const QByteArray &text)
{
    // Latin-1 both ways keeps every byte.
    QString safe = QString::fromLatin1(text);
    safe.replace(QLatin1String("availableCash"), QLatin1String("available cash"), Qt::CaseInsensitive);
    QByteArray bytes = safe.toLatin1();
    if (qstrcmp(tool.name, kPortfoliosTool.name) == 0) {
        for (char &c : bytes) {
            if (c >= '0' && c <= '9')
                c = '#';
        }
    }
    return bytes;
}

QByteArray resultFileText(const QList<QByteArray> &lines, const QByteArray &apiKey)
{
    QList<QByteArray> clean;
    for (QByteArray line : lines) {
        for (char &c : line) {
            if (static_cast<unsigned char>(c) < ' ')
                c = ' ';
        }
        if (!apiKey.isEmpty()) // Latin-1 both ways keeps every byte
            line = hideSecrets(QString::fromLatin1(line), {QString::fromLatin1(apiKey)}, kHiddenApiKey)
                       .toLatin1();
        clean << line;
    }
    return joinCrLf(clean);
}

std::unique_ptr<LoanService> openLoanService(const CompanionService &companion, const ToolSettings &settings,
                                             const WallClock &clock, const ToolSeams &seams)
{
    if (companion.kind == ServiceKind::Prosper) {
        auto credentials = std::make_unique<ProsperCredentials>(ProsperCredentials::optionsFor(companion));
        const std::optional<ProsperSecrets> secrets = credentials->readSecrets();
        if (!secrets || !secrets->complete())
            throw AppError(QStringLiteral("Prosper's credentials have not been entered: enter them with the "
                                          "Prosper menu's Credentials item"));
        return std::make_unique<ProsperService>(companion, *secrets, std::move(credentials), clock);
    }
    LendingClubPace pace;
    pace.spacingMs = seams.lendingClubSpacingMs.value_or(pace.spacingMs);
    pace.listingPatienceMs = seams.lendingClubListingPatienceMs.value_or(pace.listingPatienceMs);
    return std::make_unique<LendingClubService>(companion.base, settings.version, settings.apiKey,
                                                settings.investorId, pace);
}

namespace {

// One pace for every tool of the account, beside the account's lock. A buyer cannot run without that
// folder; another tool keeps its own pace when the folder cannot be used.
void sharePaceOfAccount(LoanService &market, const QString &accountKey, bool buyer)
{
    QString place;
    try {
        place = prepareAccountLockDirectory(LockPlaceInputs::ofProcess());
    } catch (const AppError &) {
        if (buyer)
            throw;
        return;
    }
    market.sharePace(place + accountPaceFileName(accountKey.toLatin1()));
}

// Companion.cfg's service, or why it cannot be read: told after config.txt's own errors, as ever.
struct CompanionReading
{
    std::optional<CompanionService> service;
    QString error;

    ServiceKind kind() const { return service ? service->kind : ServiceKind::LendingClub; }
    const CompanionService &usable() const
    {
        if (!service)
            throw AppError(error);
        return *service;
    }
};

CompanionReading readCompanion(const Directories &dirs)
{
    try {
        return {companionService(dirs), {}};
    } catch (const AppError &error) {
        return {std::nullopt, error.text()};
    }
}

// Writes the result file afresh; returns the run's code, or kToolNoResultFile when it cannot be written.
int writeResult(const CompanionTool &tool, const Directories &dirs, QByteArray text, int code)
{
    if (code != kToolDone)
        text = checkSafeFailureText(tool, text); // after the key is hidden, so none of it is left behind
    try {
        writeFileAtomic(tool.resultPath(dirs), text, FileErrors::Stream);
    } catch (const AppError &error) {
        // Nothing else would tell: the program finds no new result, and a buyer may have bought.
        std::fprintf(stderr, "%s: %s could not be written: %s%s\n", tool.name, tool.resultFile, error.what(),
                     !tool.waitedFor ? "; what this run ordered is in the order journal" : "");
        return kToolNoResultFile;
    }
    return code;
}

} // namespace

int runCompanionTool(int argc, char **argv, const CompanionTool &tool,
                     const std::function<void(ToolContext &)> &work, BuyerLocking locking,
                     const ToolSeams &seams)
{
    // Before the settings or the result file, so asking a tool its version changes nothing on disk.
    if (askedForVersion(argc, argv)) {
        std::printf("%s (Quorvane %s)\n", tool.name, QUORVANE_VERSION);
        return kToolDone;
    }
    QCoreApplication app(argc, argv);
    const Directories dirs = Directories::ofProcess();
    QList<QByteArray> lines;
    QByteArray apiKey;
    int code = kToolDone;
    // Both held until the result file is written and the process ends: the folder's lock first, so that
    // two buyers of one folder never both read the settings, then the account's.
    std::optional<BuyerLock> lock;
    std::optional<BuyerLock> accountLock;
    const bool wait = locking == BuyerLocking::WaitIfBusy;
    QDeadlineTimer lockWait(wait ? seams.testBuyerLockWaitMs.value_or(kTestBuyerLockWaitMs)
                                 : 0); // for both locks together
    const auto takeOrGiveUp = [&](BuyerLock &held, const QString &where) {
        if (held.take(int(lockWait.remainingTime())))
            return true;
        if (!wait) {
            std::fprintf(stderr, "%s: another buyer is running %s; this one ends without a request\n",
                         tool.name, qPrintable(where));
            return false;
        }
        static_assert(kTestBuyerLockWaitMs == 40000, "the text below says forty seconds");
        throw AppError(QStringLiteral("Another buyer was still running after forty seconds; no test "
                                      "was made. Try again when it has ended"));
    };
    try {
        if (locking != BuyerLocking::None) {
            lock.emplace(dirs.programFile(kBuyerLockFile));
            if (!takeOrGiveUp(*lock, QStringLiteral("in ") + QDir::toNativeSeparators(dirs.program)))
                return kToolBuyerBusy;
        }
        const CompanionReading companion = readCompanion(dirs); // what config.txt must hold depends on it
        ToolSettings settings = loadToolSettings(dirs, companion.kind());
        // Only Lending Club is sent the key; with Prosper the line is no secret and hides nothing.
        if (companion.kind() == ServiceKind::LendingClub)
            apiKey = settings.apiKey;
        const CompanionService &service = companion.usable();
        const SystemClock systemClock;
        const WallClock &clock = seams.clock ? *seams.clock : systemClock;
        const std::unique_ptr<LoanService> market = openLoanService(service, settings, clock, seams);
        // With Prosper the account is the sign-in, whatever config.txt's account line says.
        const std::optional<QString> identity = market->accountIdentity();
        const QString accountKey = identity ? *identity : accountKeyOfNumber(settings.investorId);
        sharePaceOfAccount(*market, accountKey, locking != BuyerLocking::None);
        if (locking != BuyerLocking::None) {
            accountLock.emplace(prepareAccountLockDirectory(LockPlaceInputs::ofProcess()) +
                                accountLockFileName(accountKey.toLatin1()));
            // With Prosper the lock is the sign-in's: the busy line names that, not config.txt's number.
            if (!takeOrGiveUp(
                    *accountLock,
                    identity ? QStringLiteral("for this Prosper sign-in (") + *identity + QLatin1Char(')')
                             : QStringLiteral("for account ") + QString::fromLatin1(settings.investorId)))
                return kToolBuyerBusy;
        }
        ToolContext context{dirs,
                            settings,
                            *market,
                            clock,
                            serviceName(service.base),
                            identity ? *identity : QString::fromLatin1(settings.investorId),
                            accountKey,
                            {},
                            seams.reachedStep};
        const auto keepLines = qScopeGuard([&] { lines = context.lines; }); // as far as the work got
        work(context);
    } catch (const AppError &error) {
        lines.prepend("Error: " + error.text().toLatin1());
        code = kToolFailed;
    }
    return writeResult(tool, dirs, resultFileText(lines, apiKey), code);
}
