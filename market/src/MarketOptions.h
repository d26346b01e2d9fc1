// The marketplace's command line.
#pragma once

#include "MarketStore.h"
#include "prosper/ProsperFace.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace market {

constexpr int kDefaultDemoReleaseSeconds = 120;

struct MarketOptions
{
    quint16 port = 0; // 0: any free port
    QString dbPath;
    bool demo = false;
    quint64 seed = 1;
    QList<AccountSpec> accounts;
    int releaseEverySeconds = 0; // 0: only the daily release times
    int loansPerRelease = 30;
    int minIntervalMs = 1000;
    QString loansFrom; // a loan history file whose loans are listed instead of generated ones
    // The Prosper face is served when at least one sign-in is given.
    prosper::ProsperSettings prosper;
    QList<qint64> pendingCompletion; // listings that refuse Prosper bids
    QList<qint64> turnsPending;      // the same, while the listing search still shows them biddable
};

// KEY:INVESTORID:CASH:PORTFOLIOID:PORTFOLIONAME; the name may hold colons, the cash may have cents.
std::optional<AccountSpec> parseAccountSpec(const QString &text, QString *error);

// `arguments` include the program name first; on failure `error` says what is wrong.
std::optional<MarketOptions> parseOptions(const QStringList &arguments, QString *error);

QString usage();

} // namespace market
