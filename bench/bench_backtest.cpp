// How fast the backtest opens a history file and re-runs after a criterion changes, and what it holds.
//
// Run: bench_backtest [history file]   (default: Lending Club 2007-2011 in ../shared/real-data)
// Prints: opening the file to the first result (best of 3); one re-run with every figure (median of
// 200) over the file and over 2.3 million loans drawn from the file's own loans (the size of Lending
// Club's 2007-2018 history); bytes held a loan. Goals: 0.4 s, 2 ms, 50 ms, 64 bytes. With
// python3-pandas installed, pandas' read_csv of the same file is timed beside it.
#include "backtest/Backtest.h"
#include "backtest/HistoryReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kWholeHistoryLoans = 2'300'000;

QString defaultFile()
{
    const QString relative = QStringLiteral("shared/real-data/lendingclub/lendingclub_2007_2011.csv.gz");
    for (QString dir : {QCoreApplication::applicationDirPath(), QStringLiteral(".")}) {
        for (int up = 0; up < 5; ++up, dir += QStringLiteral("/..")) {
            if (QFileInfo::exists(dir + QLatin1Char('/') + relative))
                return dir + QLatin1Char('/') + relative;
        }
    }
    return {};
}

// Median milliseconds of a re-run with a criterion changed each time.
double rerunMilliseconds(const HistoryFile &file, int runs)
{
    std::vector<double> times;
    qint64 matched = 0;
    const BacktestResult allLoans = allLoansResult(file);
    for (int i = 0; i < runs; ++i) {
        LoanFilter filter;
        filter.grades = {"A", "B", "C"};
        filter.terms = {36};
        filter.maxInqLast6Mths = i % 4;
        QElapsedTimer timer;
        timer.start();
        const BacktestResult result = runBacktest(file, filter, allLoans);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        matched += result.total.matched.loans;
    }
    std::sort(times.begin(), times.end());
    std::printf("  (matched %lld loans over the runs)\n", static_cast<long long>(matched));
    return times[times.size() / 2];
}

HistoryFile drawnFrom(const HistoryFile &file, qint64 loans)
{
    HistoryFile big;
    big.kind = file.kind;
    big.grades = file.grades;
    big.homeOwnerships = file.homeOwnerships;
    big.purposes = file.purposes;
    big.states = file.states;
    big.loans.reserve(size_t(loans));
    QRandomGenerator random(2018);
    for (qint64 i = 0; i < loans; ++i) {
        HistoryLoan loan = file.loans[random.bounded(quint32(file.loans.size()))];
        loan.id = i + 1;
        big.loans.push_back(loan);
    }
    return big;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : defaultFile();
    if (path.isEmpty()) {
        std::fprintf(stderr, "No history file given and none found in ../shared/real-data\n");
        return 2;
    }
    double best = 1e9;
    std::optional<HistoryFile> file;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        file = loadHistoryFile(path);
        runBacktest(*file, LoanFilter());
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    std::printf("File: %s, %zu loans\n", qPrintable(path), file->loans.size());
    std::printf("Open to first result: %.3f s (goal 0.4 s)\n", best);
    std::printf("Held a loan: %zu bytes (goal 64)\n", sizeof(HistoryLoan));
    std::printf("Re-run, every figure, %zu loans: %.3f ms (goal 2 ms)\n", file->loans.size(),
                rerunMilliseconds(*file, 200));
    const HistoryFile big = drawnFrom(*file, kWholeHistoryLoans);
    std::printf("Re-run, every figure, %zu loans: %.3f ms (goal 50 ms)\n", big.loans.size(),
                rerunMilliseconds(big, 20));
    std::printf("Held for %zu loans: %.1f MB (goal 150 MB)\n", big.loans.size(),
                double(big.loans.capacity() * sizeof(HistoryLoan)) / 1e6);

    QProcess pandas;
    pandas.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,time\ntry:\n import pandas\nexcept ImportError:\n sys.exit(3)\n"
                                 "t=time.time(); pandas.read_csv(sys.argv[1], low_memory=False); "
                                 "print('%.3f' % (time.time()-t))"),
                  path});
    if (pandas.waitForFinished(120000) && pandas.exitCode() == 0)
        std::printf("pandas read_csv of the same file: %s s\n",
                    pandas.readAllStandardOutput().trimmed().constData());
    else
        std::printf("pandas read_csv: not measured (python3-pandas is not installed)\n");
    return 0;
}
