// Running the backtest over a file and writing its table.
#include "Backtest.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int kMonthsPerYear = 12;

// Groups addressed by a small key: a year, a word index, a term.
struct Groups
{
    std::vector<Figures> matched, all;
    explicit Groups(size_t size) : matched(size), all(size) {}
    QList<BacktestRow> rows(const std::function<QByteArray(size_t)> &label) const
    {
        QList<BacktestRow> result;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].loans > 0)
                result << BacktestRow{label(i), matched[i], all[i]};
        }
        return result;
    }
};

double ratio(qint64 part, qint64 whole)
{
    return whole > 0 ? double(part) / double(whole) : 0;
}

QByteArray percent(double share)
{
    return QByteArray::number(share * 100, 'f', 2);
}

void appendRow(QByteArray &out, const QByteArray &group, const QByteArray &label, const char *side,
               const Figures &f, bool csv)
{
    const QList<QByteArray> cells{group,
                                  label,
                                  side,
                                  QByteArray::number(f.loans),
                                  QByteArray::number(f.running),
                                  QByteArray::number(f.averageRate(), 'f', 2),
                                  percent(f.chargedOffShare()),
                                  percent(f.chargedOffPrincipalShare()),
                                  percent(f.realisedReturn()),
                                  percent(f.annualisedNetReturn())};
    if (csv) {
        out += cells.join(',') + '\n';
        return;
    }
    static const int widths[] = {8, 20, 8, 9, 8, 7, 9, 9, 9, 9};
    for (int i = 0; i < int(cells.size()); ++i)
        out += i < 3 ? cells[i].leftJustified(widths[i]) + ' ' : cells[i].rightJustified(widths[i]) + ' ';
    out.chop(1);
    out += '\n';
}

} // namespace

BacktestResult runBacktest(const HistoryFile &file, const LoanFilter &filter)
{
    const CompiledFilter compiled(filter, file);
    quint32 first = UINT32_MAX, last = 0;
    for (const HistoryLoan &loan : file.loans) {
        first = std::min(first, loan.issueMonth);
        last = std::max(last, loan.issueMonth);
    }
    const quint32 firstYear = file.loans.empty() ? 0 : first / kMonthsPerYear;
    const size_t years = file.loans.empty() ? 0 : last / kMonthsPerYear - firstYear + 1;
    Groups byYear(years), byGrade(WordList::kMaxWords + 1), byTerm(256), byPurpose(WordList::kMaxWords + 1);
    BacktestResult result;
    result.total.label = "all";
    qint64 matchedLastYear = 0, allLastYear = 0;
    for (const HistoryLoan &loan : file.loans) {
        const bool passes = compiled.passes(loan);
        const bool lastYear = loan.issueMonth + kMonthsPerYear > last;
        const size_t year = loan.issueMonth / kMonthsPerYear - firstYear;
        result.total.all.add(loan);
        byYear.all[year].add(loan);
        byGrade.all[loan.grade].add(loan);
        byTerm.all[loan.term].add(loan);
        byPurpose.all[loan.purpose].add(loan);
        allLastYear += lastYear;
        if (!passes)
            continue;
        result.total.matched.add(loan);
        byYear.matched[year].add(loan);
        byGrade.matched[loan.grade].add(loan);
        byTerm.matched[loan.term].add(loan);
        byPurpose.matched[loan.purpose].add(loan);
        matchedLastYear += lastYear;
    }
    result.byYear = byYear.rows([&](size_t i) { return QByteArray::number(quint64(firstYear + i)); });
    auto words = [](const WordList &list) {
        return [&list](size_t i) { return i == 0 ? QByteArray("unknown") : list.word(int(i)); };
    };
    auto byLabel = [](const BacktestRow &a, const BacktestRow &b) { return a.label < b.label; };
    result.byGrade = byGrade.rows(words(file.grades));
    std::sort(result.byGrade.begin(), result.byGrade.end(), byLabel);
    result.byTerm = byTerm.rows([](size_t i) { return QByteArray::number(quint64(i)); });
    result.byPurpose = byPurpose.rows(words(file.purposes));
    std::sort(result.byPurpose.begin(), result.byPurpose.end(), byLabel);
    result.matchedPerMonthLastYear = double(matchedLastYear) / kMonthsPerYear;
    result.allPerMonthLastYear = double(allLastYear) / kMonthsPerYear;
    return result;
}

QByteArray backtestTable(const HistoryFile &file, const BacktestResult &result, bool csv)
{
    QByteArray out;
    const QByteArray header = "group,value,side,loans,running,rate,co_count%,co_princ%,realised%,net_annual%";
    if (csv) {
        out += header + '\n';
    } else {
        out += "File: " + historyKindTitle(file.kind).toUtf8() + ", " +
               QByteArray::number(qint64(file.loans.size())) + " loans read, " +
               QByteArray::number(file.unreadableRows) + " rows unreadable\n";
        for (const QString &example : file.unreadableExamples)
            out += "  unreadable: " + example.toUtf8() + '\n';
        for (const QString &inexact : file.inexactCriteria)
            out += "Inexact: " + inexact.toUtf8() + '\n';
        const Figures &m = result.total.matched;
        out += "Matched: " + QByteArray::number(m.loans) + " of " +
               QByteArray::number(result.total.all.loans) + " loans (" +
               percent(ratio(m.loans, result.total.all.loans)) + " %)\n";
        out += "Loans a month in the last twelve months: " +
               QByteArray::number(result.matchedPerMonthLastYear, 'f', 1) + " of " +
               QByteArray::number(result.allPerMonthLastYear, 'f', 1) + "\n\n";
        const QList<QByteArray> names = header.split(',');
        static const int widths[] = {8, 20, 8, 9, 8, 7, 9, 9, 9, 9};
        for (int i = 0; i < int(names.size()); ++i)
            out += (i < 3 ? names[i].leftJustified(widths[i]) : names[i].rightJustified(widths[i])) + ' ';
        out.chop(1);
        out += '\n';
    }
    auto rows = [&](const char *group, const QList<BacktestRow> &list) {
        for (const BacktestRow &row : list) {
            appendRow(out, group, row.label, "filter", row.matched, csv);
            appendRow(out, group, row.label, "all", row.all, csv);
        }
    };
    rows("total", {result.total});
    rows("year", result.byYear);
    rows("grade", result.byGrade);
    rows("term", result.byTerm);
    rows("purpose", result.byPurpose);
    return out;
}
