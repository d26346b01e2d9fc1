// quorvane-market: a local marketplace on 127.0.0.1 that speaks the Lending Club Investor API v1.
#include "HistoryLoans.h"
#include "LoanReleaser.h"
#include "MarketOptions.h"
#include "MarketServer.h"
#include "MarketService.h"
#include "MarketStore.h"
#include "platform/TerminationSignals.h"
#include "prosper/ProsperFace.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Exit code for an unreadable loan history, kept apart from the general failure code 1.
constexpr int kUnreadableLoans = 2;

// Prints the message with the program's prefix and returns the code, so main can return fail(...)
// directly.
int fail(const QString &message, int code = 1)
{
    std::fprintf(stderr, "quorvane-market: %s\n", qPrintable(message));
    return code;
}

// The history's loans, read before anything is created, so that a bad file leaves no database behind.
std::shared_ptr<const market::HistoryLoans> loadHistory(const QString &path, QString *error)
{
    // No path means no history; main tells this null apart from a failed load by whether a path
    // was given.
    if (path.isEmpty())
        return nullptr;
    std::optional<market::HistoryLoans> loans = market::HistoryLoans::load(path, error);
    if (!loans)
        return nullptr;
    std::printf(
        "listing %lld loans of %s in issue order (%lld lacking a value a listing carries passed over)\n",
        static_cast<long long>(loans->size()), qPrintable(path), static_cast<long long>(loans->passedOver()));
    // Moved into a shared const object, which main hands to the releaser.
    return std::make_shared<const market::HistoryLoans>(std::move(*loans));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    const auto options = market::parseOptions(app.arguments(), &error);
    if (!options)
        return fail(error + "\n" + market::usage());

    const std::shared_ptr<const market::HistoryLoans> history = loadHistory(options->loansFrom, &error);
    if (!history && !options->loansFrom.isEmpty())
        return fail(QStringLiteral("cannot list loans from %1: %2").arg(options->loansFrom, error),
                    kUnreadableLoans);

    // SIGTERM and SIGINT end the event loop, so the database is closed cleanly.
    if (!quitOnTerminationSignals(app))
        return fail("cannot set up signal handling");

    // The store is opened only after options, history and signals are settled, so those failures
    // create no database file.
    market::MarketStore store;
    if (!store.open(options->dbPath, &error))
        return fail(QStringLiteral("cannot open database %1: %2").arg(options->dbPath, error));
    for (const market::AccountSpec &account : options->accounts) {
        if (!store.ensureAccount(account, &error))
            return fail(QStringLiteral("cannot create account %1: %2").arg(account.investorId).arg(error));
    }

    // The second API face is enabled by having logins; its object is built either way, but its
    // tables are opened and listings marked only when it is enabled.
    const bool prosper = !options->prosper.logins.isEmpty();
    market::prosper::ProsperFace prosperFace(store, options->prosper);
    if (prosper) {
        if (!prosperFace.open(&error))
            return fail(QStringLiteral("cannot set up Prosper's tables: %1").arg(error));
        // Each listing named in the options gets its mark at start; any failure stops the program.
        for (qint64 listing : options->pendingCompletion) {
            if (!prosperFace.store().markListing(listing, market::prosper::kPendingCompletion, &error))
                return fail(QStringLiteral("cannot mark listing %1: %2").arg(listing).arg(error));
        }
        for (qint64 listing : options->turnsPending) {
            if (!prosperFace.store().markListing(listing, market::prosper::kTurnsPending, &error))
                return fail(QStringLiteral("cannot mark listing %1: %2").arg(listing).arg(error));
        }
    }

    market::LoanReleaser releaser(store, options->seed, options->loansPerRelease,
                                  options->releaseEverySeconds);
    // The weekday release schedule follows the same switch as the face.
    releaser.setEasternReleases(prosper);
    releaser.setHistory(history);
    // A failed release is only logged; the service keeps running.
    QObject::connect(&releaser, &market::LoanReleaser::failed, &app, [](const QString &message) {
        std::fprintf(stderr, "quorvane-market: release failed: %s\n", qPrintable(message));
    });
    if (!releaser.start(&error))
        return fail(QStringLiteral("cannot list loans: %1").arg(error));

    market::MarketService service(store, options->minIntervalMs);
    market::MarketServer server(service);
    // Bids settle when due even while no buyer asks.
    QTimer settleTimer;
    // Settling every 200 ms runs only with the face; the lambda holds prosperFace by reference,
    // and it lives until app.exec() returns.
    if (prosper) {
        server.setProsperFace(&prosperFace);
        QObject::connect(&settleTimer, &QTimer::timeout, &app, [&] { prosperFace.settleDue(); });
        settleTimer.start(200);
    }
    // A returned port of 0 is taken as failure; otherwise the printed port is the one listen
    // returned.
    const quint16 port = server.listen(QHostAddress::LocalHost, options->port);
    if (port == 0)
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(options->port));
    std::printf("listening on 127.0.0.1:%u\n", unsigned(port));
    // Flushed because stdout may be fully buffered when piped, and the event loop that follows
    // prints nothing more here.
    std::fflush(stdout);

    return app.exec();
}
