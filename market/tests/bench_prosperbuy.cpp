// How soon the real buyer's first search reaches Prosper after the buyer starts, for an account of 10
// notes and one of 100 000, against the local market behind a recording proxy; and that each run buys.
// The token kept by an earlier run is used, as at a trigger within its hour.
#include "FaultProxy.h"
#include "FilterText.h"
#include "MarketTestSupport.h"
#include "ToolProcess.h"

#include "account/ProsperCredentials.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

const QString kAccount = QStringLiteral("ProsperBenchKey000000000000000:1234678:100000000:6789123:Main");
const QString kSignIn =
    QStringLiteral("1234678:0123456789abcdef0123456789abcdef:fedcba9876543210fedcba9876543210:"
                   "bench@example.invalid:bench-password");
const ProsperSecrets kSecrets{QStringLiteral("0123456789abcdef0123456789abcdef"),
                              QStringLiteral("fedcba9876543210fedcba9876543210"),
                              QStringLiteral("bench@example.invalid"), QStringLiteral("bench-password")};
constexpr int kRuns = 7;
constexpr qint64 kInvestorId = 1234678;

QStringList marketArguments(const QString &db)
{
    return {"--db",
            db,
            "--min-interval-ms",
            "0",
            "--loans-per-release",
            "40",
            "--create-account",
            kAccount,
            "--prosper-login",
            kSignIn,
            "--prosper-settle-ms",
            "0"};
}

// Notes of loans long paid off, so that none of them is listed.
bool seedNotes(const QString &db, int count)
{
    bool ok = false;
    {
        QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        sql.setDatabaseName(db);
        if (sql.open() && sql.transaction()) {
            QSqlQuery insert(sql);
            insert.prepare(QStringLiteral("INSERT INTO notes (loan_id, investor_id, order_id, note_amount, "
                                          "order_ms) VALUES (?, ?, 0, 25, ?)"));
            const qint64 at = QDateTime::currentMSecsSinceEpoch() - 400LL * 86400 * 1000;
            ok = true;
            for (int i = 0; i < count && ok; ++i) {
                insert.bindValue(0, 900000000LL + i);
                insert.bindValue(1, kInvestorId);
                insert.bindValue(2, at);
                ok = insert.exec();
            }
            ok = ok && sql.commit();
        }
        sql.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    return ok;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The first searches' delays after start for an account holding `notes` notes; false when a run failed.
bool measure(int notes)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("m.db"));
    {
        MarketProcess schema; // creates the tables and the account
        if (schema.start(marketArguments(db)) == 0 || !schema.stop())
            return false;
    }
    if (!seedNotes(db, notes - 1)) { // the warm-up run below buys one more
        std::fprintf(stderr, "could not seed %d notes\n", notes);
        return false;
    }
    MarketProcess market;
    const quint16 marketPort = market.start(marketArguments(db));
    if (marketPort == 0)
        return false;
    FaultProxy proxy(marketPort);
    const quint16 port = proxy.listen();
    if (port == 0)
        return false;

    ToolProcess buyer;
    QTemporaryDir home;
    buyer.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    buyer.environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (!buyer.install(QStringLiteral("Myrealbuy.exe"), "unused")) {
        std::fprintf(stderr, "Myrealbuy.exe not found beside the bench (set QUORVANE_BIN_DIR)\n");
        return false;
    }
    ProsperCredentials::Options options;
    options.folder = home.filePath(QStringLiteral("sign-in"));
    options.keyring = ProsperCredentials::Keyring::Skip;
    ProsperCredentials(options).saveSecrets(kSecrets);
    writeFileAtomic(buyer.programFile(QStringLiteral("Companion.cfg")),
                    "service=prosper\nbase=http://127.0.0.1:" + QByteArray::number(port) +
                        "\ncredentials_folder=" + QFile::encodeName(options.folder) + "\nlisting_wait=10\n",
                    FileErrors::Stream);
    buyer.writeConfig({"unused", "1234678", "v1", "6789123", "25", "25"});
    writeFileAtomic(buyer.programFile(QStringLiteral("Filter.txt")), openFilter(), FileErrors::Stream);

    // The first run signs in and keeps the token, as a run within the hour before would have.
    if (!buyer.run(QStringLiteral("Myrealbuy.exe")) || buyer.exitCode != 0)
        return false;

    QList<qint64> firstSearch;
    QByteArrayList steps;
    for (int run = 0; run < kRuns; ++run) {
        // A trigger comes long after the account's last request: the pace the tools share has nothing
        // to make this run wait for.
        QEventLoop pause;
        QTimer::singleShot(1500, &pause, &QEventLoop::quit);
        pause.exec();
        const qsizetype seen = proxy.requests().size();
        const qint64 startedMs = proxy.elapsedMs();
        if (!buyer.run(QStringLiteral("Myrealbuy.exe"), 120000) || buyer.exitCode != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", run, buyer.standardError.constData());
            return false;
        }
        const QList<QPair<QByteArray, qint64>> requests = proxy.requests().mid(seen);
        if (requests.isEmpty() || !requests.first().first.contains("/listingsvc/")) {
            std::fprintf(stderr, "run %d: the first request was not the search: %s\n", run,
                         requests.isEmpty() ? "none" : requests.first().first.constData());
            return false;
        }
        const bool ordered = std::any_of(requests.begin(), requests.end(),
                                         [](const auto &r) { return r.first.startsWith("POST /v1/orders"); });
        if (!ordered) {
            std::fprintf(stderr, "run %d placed no order\n", run);
            return false;
        }
        firstSearch << requests.first().second - startedMs;
        QByteArray line;
        for (const auto &[request, at] : requests)
            line += " " + request.split(' ').value(1).split('?').first() + "@" +
                    QByteArray::number(at - startedMs);
        steps << line;
    }
    std::printf("account of %d notes: first search %lld ms after start, median of %d runs (target 50 ms); "
                "every run ordered\n",
                notes, qlonglong(median(firstSearch)), kRuns);
    std::printf("  requests of the last run (path@ms after start):%s\n", steps.last().constData());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QUORVANE_BIN_DIR"))
        qputenv("QUORVANE_BIN_DIR", QFile::encodeName(QCoreApplication::applicationDirPath()));
    for (int notes : {10, 100000}) {
        if (!measure(notes))
            return 1;
    }
    return 0;
}
