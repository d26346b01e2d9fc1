// Running the backtest over a file and writing its table.
#include "Backtest.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int kMonthsPerYear = 12;

// The loans of a history file, added up by a small key of each group: a year, a word index, a term.
struct Tally
{
    Figures total;
    std::vector<Figures> byYear, byGrade, byTerm, byPurpose;
    qint64 lastYear = 0; // loans issued in the file's last twelve months
};

struct Span
{
    quint32 firstYear = 0;
    quint32 lastMonth = 0;
    size_t years = 0;
};

Span spanOf(const HistoryFile &file)
{
    if (file.loans.empty())
        return {};
    quint32 first = UINT32_MAX, last = 0;
    for (const HistoryLoan &loan : file.loans) {
        first = std::min(first, loan.issueMonth);
        last = std::max(last, loan.issueMonth);
    }
    return {first / kMonthsPerYear, last, last / kMonthsPerYear - first / kMonthsPerYear + 1};
}

template <typename Passes> Tally tally(const HistoryFile &file, const Span &span, Passes passes)
{
    Tally t;
    t.byYear.resize(span.years);
    t.byGrade.resize(WordList::kMaxWords + 1);
    t.byTerm.resize(256);
    t.byPurpose.resize(WordList::kMaxWords + 1);
    for (const HistoryLoan &loan : file.loans) {
        if (!passes(loan))
            continue;
        t.total.add(loan);
        t.byYear[loan.issueMonth / kMonthsPerYear - span.firstYear].add(loan);
        t.byGrade[loan.grade].add(loan);
        t.byTerm[loan.term].add(loan);
        t.byPurpose[loan.purpose].add(loan);
        t.lastYear += loan.issueMonth + kMonthsPerYear > span.lastMonth;
    }
    return t;
}

QList<BacktestRow> rowsOf(const std::vector<Figures> &groups, const std::function<QByteArray(size_t)> &label,
                          bool sorted)
{
    QList<BacktestRow> rows;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].loans > 0)
            rows << BacktestRow{label(i), Figures(), groups[i], i};
    }
    if (sorted)
        std::sort(rows.begin(), rows.end(),
                  [](const BacktestRow &a, const BacktestRow &b) { return a.label < b.label; });
    return rows;
}

void fillMatched(QList<BacktestRow> &rows, const std::vector<Figures> &groups)
{
    for (BacktestRow &row : rows)
        row.matched = groups[row.key];
}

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

BacktestResult allLoansResult(const HistoryFile &file)
{
    const Span span = spanOf(file);
    const Tally all = tally(file, span, [](const HistoryLoan &) { return true; });
    auto words = [](const WordList &list) {
        return [&list](size_t i) { return i == 0 ? QByteArray("unknown") : list.word(int(i)); };
    };
    BacktestResult result;
    result.total = BacktestRow{"all", Figures(), all.total, 0};
    result.byYear = rowsOf(
        all.byYear, [&](size_t i) { return QByteArray::number(quint64(span.firstYear + i)); }, false);
    result.byGrade = rowsOf(all.byGrade, words(file.grades), true);
    result.byTerm = rowsOf(
        all.byTerm, [](size_t i) { return QByteArray::number(quint64(i)); }, false);
    result.byPurpose = rowsOf(all.byPurpose, words(file.purposes), true);
    result.allPerMonthLastYear = double(all.lastYear) / kMonthsPerYear;
    return result;
}

BacktestResult runBacktest(const HistoryFile &file, const LoanFilter &filter, const BacktestResult &allLoans)
{
    const CompiledFilter compiled(filter, file);
    const Tally matched =
        tally(file, spanOf(file), [&](const HistoryLoan &loan) { return compiled.passes(loan); });
    BacktestResult result = allLoans;
    result.total.matched = matched.total;
    fillMatched(result.byYear, matched.byYear);
    fillMatched(result.byGrade, matched.byGrade);
    fillMatched(result.byTerm, matched.byTerm);
    fillMatched(result.byPurpose, matched.byPurpose);
    result.matchedPerMonthLastYear = double(matched.lastYear) / kMonthsPerYear;
    return result;
}

BacktestResult runBacktest(const HistoryFile &file, const LoanFilter &filter)
{
    return runBacktest(file, filter, allLoansResult(file));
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
