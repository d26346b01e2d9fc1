// What the marketplace reads before it serves: its command line, and a database file left by an earlier
// run (or by anything else under that name) opened, given the accounts and asked for every answer.
//
// Input layout: one argument a line up to a line "---", the database file's bytes after it. Without
// that line the whole input is the command line and the database is a new one.
#include "FuzzSupport.h"
#include "MarketOptions.h"
#include "MarketStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const QByteArray kSeparator = "\n---\n";
const QDateTime kNow(QDate(2026, 3, 2), QTime(14, 0), Qt::UTC);
QTemporaryDir *scratch = nullptr; // one folder for the whole run

void useStore(market::MarketStore &store, const QList<market::AccountSpec> &accounts)
{
    QString error;
    for (const market::AccountSpec &account : accounts)
        store.ensureAccount(account, &error);
    for (const qint64 investor : {qint64(11), qint64(0), qint64(-1)}) {
        (void)store.summary(investor);
        (void)store.portfolios(investor);
        (void)store.notes(investor);
    }
    (void)store.investorForKey(QStringLiteral("fuzz-key"));
    (void)store.listing(true, kNow);
    (void)store.listing(false, kNow);
    (void)store.loansInFunding(kNow);
    (void)store.releaseCount();
    const qint64 next = store.nextLoanId();
    (void)store.loan(next - 1);
    (void)store.placeOrder(11, {{next - 1, 25, 21}, {100000, 50, std::nullopt}}, kNow);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    silenceQt();
    new QCoreApplication(*argc, *argv); // the SQL driver is a plugin; kept until exit
    scratch = new QTemporaryDir;        // kept until exit
    if (!scratch->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = inputBytes(data, size);
    const qsizetype split = input.indexOf(kSeparator);
    QStringList arguments{QStringLiteral("quorvane-market")};
    for (const QByteArray &line : (split < 0 ? input : input.left(split)).split('\n'))
        arguments << QString::fromLocal8Bit(line);
    QString error;
    const std::optional<market::MarketOptions> options = market::parseOptions(arguments, &error);

    const QString path = scratch->filePath(QStringLiteral("market.db"));
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    if (split >= 0) {
        QFile file(path);
        const QByteArray database = input.mid(split + kSeparator.size());
        if (!file.open(QIODevice::WriteOnly) || file.write(database) != database.size())
            std::abort();
    }
    market::MarketStore store;
    if (store.open(path, &error)) {
        QList<market::AccountSpec> accounts{
            {QStringLiteral("fuzz-key"), 11, 100000, 21, QStringLiteral("Main")}};
        if (options)
            accounts = options->accounts;
        useStore(store, accounts);
    }
    return 0;
}
