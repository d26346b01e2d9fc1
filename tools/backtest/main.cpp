// quorvane-backtest: how a filter would have done on a marketplace's loan history, for scripts.
#include "backtest/Backtest.h"
#include "backtest/BacktestFilter.h"
#include "backtest/HistoryReader.h"
#include "platform/AppError.h"

#include "Version.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <exception>

namespace {

// The exit code for bad arguments, a failed write to stdout, or anything thrown during the run.
constexpr int kUnreadable = 2;

const char kUsage[] =
    "Usage: quorvane-backtest --data FILE [--filter FILE.flt | --filter-text Filter.txt] [--csv]\n";

// Empty strings mean the option was not given.
struct Arguments
{
    QString data, filterFile, filterText;
    bool csv = false;
};

// Empty when the arguments make no run.
std::optional<Arguments> parseArguments(const QStringList &args)
{
    Arguments a;
    // Index 0 is the program name. An option that takes a value uses up the next argument through
    // ++i. Given twice, the later value wins.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // An option that comes last with no value after it falls through to the final else and
        // makes the whole command line unusable.
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--csv"))
            a.csv = true;
        else if (arg == QLatin1String("--data") && hasValue)
            a.data = args.at(++i);
        else if (arg == QLatin1String("--filter") && hasValue)
            a.filterFile = args.at(++i);
        else if (arg == QLatin1String("--filter-text") && hasValue)
            a.filterText = args.at(++i);
        else
            return std::nullopt;
    }
    // --data is required, and --filter and --filter-text together are refused. Giving neither is
    // allowed and leaves the default LoanFilter.
    if (a.data.isEmpty() || (!a.filterFile.isEmpty() && !a.filterText.isEmpty()))
        return std::nullopt;
    return a;
}

} // namespace

int main(int argc, char **argv)
{
    // Checked before QCoreApplication is built, so printing the version needs no application.
    if (askedForVersion(argc, argv)) {
        std::printf("quorvane-backtest (Quorvane %s)\n", QUORVANE_VERSION);
        return 0;
    }
    QCoreApplication app(argc, argv);
    // --help anywhere wins, even beside arguments that would not parse.
    if (app.arguments().contains(QLatin1String("--help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::optional<Arguments> args = parseArguments(app.arguments());
    if (!args) {
        std::fputs(kUsage, stderr);
        return kUnreadable;
    }
    try {
        // Any std::exception thrown while loading, building the filter or making the table ends in
        // the catch below, with the message on stderr.
        const std::optional<HistoryFile> file = loadHistoryFile(args->data);
        LoanFilter filter;
        if (!args->filterFile.isEmpty())
            filter = filterOfFilterFile(args->filterFile, file->service);
        else if (!args->filterText.isEmpty())
            filter = filterOfFilterText(args->filterText, file->service);
        const QByteArray table = backtestTable(*file, runBacktest(*file, filter), args->csv);
        std::fwrite(table.constData(), 1, size_t(table.size()), stdout);
        // A stdout that cannot be flushed, such as a closed pipe, turns a finished run into
        // kUnreadable.
        return std::fflush(stdout) == 0 ? 0 : kUnreadable;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quorvane-backtest: %s\n", error.what());
        return kUnreadable;
    }
}
