// Running the backtest over a file and writing its table.
#include "Backtest.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Issue months count as year * 12 + month - 1, so dividing one by this gives its year.
constexpr int kMonthsPerYear = 12;

// The loans of a history file, added up by a small key of each group: a year, a word index, a term.
struct Tally
{
    Figures total;
    // byYear has one slot per year of the span, counted from the first year. byGrade and byPurpose
    // are indexed by WordList index, where 0 is unknown. byTerm is indexed by the term in months.
    std::vector<Figures> byYear, byGrade, byTerm, byPurpose;
    qint64 lastYear = 0; // loans issued in the file's last twelve months
};

// The issue months of a file's first and last loan, with the first year and the number of calendar
// years they touch. All fields are zero for a file with no loans.
struct Span
{
    quint32 firstMonth = 0;
    quint32 firstYear = 0;
    quint32 lastMonth = 0;
    size_t years = 0;
};

Span spanOf(quint32 first, quint32 last)
{
    // For example, first 24185 (2015, month 6) and last 24204 (2017, month 1) give firstYear 2015
    // and years 2017 - 2015 + 1 = 3.
    return {first, first / kMonthsPerYear, last, last / kMonthsPerYear - first / kMonthsPerYear + 1};
}

Span spanOf(const HistoryFile &file)
{
    if (file.loans.empty())
        return {};
    // Starting at UINT32_MAX lets the first loan's month replace it. The empty check above ensures
    // there is at least one loan.
    quint32 first = UINT32_MAX, last = 0;
    for (const HistoryLoan &loan : file.loans) {
        first = std::min(first, loan.issueMonth);
        last = std::max(last, loan.issueMonth);
    }
    return spanOf(first, last);
}

// Every slot a loan's index can reach exists: a quint8 term or word index runs up to 255, so 256
// slots are needed, which is kMaxWords + 1.
Tally emptyTally(const Span &span)
{
    Tally t;
    t.byYear.resize(span.years);
    t.byGrade.resize(WordList::kMaxWords + 1);
    t.byTerm.resize(256);
    t.byPurpose.resize(WordList::kMaxWords + 1);
    return t;
}

// Every loan of the file, the all-loans side: worked out once a file.
Tally tallyAll(const HistoryFile &file, const Span &span)
{
    Tally t = emptyTally(span);
    for (const HistoryLoan &loan : file.loans) {
        t.total.add(loan);
        // The span was worked out from this same file's loans, so this index always falls below
        // span.years.
        t.byYear[loan.issueMonth / kMonthsPerYear - span.firstYear].add(loan);
        t.byGrade[loan.grade].add(loan);
        t.byTerm[loan.term].add(loan);
        t.byPurpose[loan.purpose].add(loan);
        // The bool adds 0 or 1. With lastMonth 24204, months 24193 to 24204 count, which is twelve
        // months.
        t.lastYear += loan.issueMonth + kMonthsPerYear > span.lastMonth;
    }
    return t;
}

// Both vectors come from emptyTally with the same span, so parts is as long as into.
void addTo(std::vector<Figures> &into, const std::vector<Figures> &parts)
{
    for (size_t i = 0; i < into.size(); ++i)
        into[i] += parts[i];
}

// The loans from `begin` to `end` that pass, added to `t`. A chunk is judged first, its passing loans
// noted without a branch, then only those are added up while the chunk is still in the cache.
void tallyPassing(const HistoryLoan *begin, const HistoryLoan *end, const CompiledFilter &filter,
                  const Span &span, Tally &t)
{
    constexpr size_t kChunk = 1024;
    quint32 passing[kChunk];
    for (const HistoryLoan *chunk = begin; chunk < end; chunk += kChunk) {
        // The last chunk may be shorter: 2500 loans give chunks of 1024, 1024 and 452.
        const size_t size = std::min<size_t>(kChunk, size_t(end - chunk));
        size_t count = 0;
        // Each index is written at passing[count], but count only grows for a loan that passes. A
        // failing loan's index is therefore overwritten by the next one. If loan 0 fails and loan
        // 1 passes, passing[0] ends as 1 and count as 1.
        for (size_t i = 0; i < size; ++i) {
            passing[count] = quint32(i);
            count += filter.passes(chunk[i]);
        }
        for (size_t j = 0; j < count; ++j) {
            const HistoryLoan &loan = chunk[passing[j]];
            const Figures part = Figures::of(loan);
            t.total += part;
            // A year outside the span is a result of another file: its loans are left out of the years.
            const size_t year = loan.issueMonth / kMonthsPerYear - span.firstYear;
            // A year before firstYear wraps around as unsigned to a huge value, so this one
            // comparison drops years both before and after the span.
            if (year < t.byYear.size())
                t.byYear[year] += part;
            t.byGrade[loan.grade] += part;
            t.byTerm[loan.term] += part;
            t.byPurpose[loan.purpose] += part;
            t.lastYear += loan.issueMonth + kMonthsPerYear > span.lastMonth;
        }
    }
}

// The loans that pass, added up over the cores for a large file: each adds up its share of the loans
// alone, then the shares are summed.
Tally tallyMatched(const HistoryFile &file, const CompiledFilter &filter, const Span &span)
{
    constexpr size_t kLoansForAThread = 200'000;
    constexpr unsigned kMostThreads = 4;
    const size_t loans = file.loans.size();
    // Files under 400,000 loans are tallied on this thread alone. Larger files use up to four
    // parts, and at least one even when hardware_concurrency reports 0.
    const unsigned parts =
        loans < 2 * kLoansForAThread ? 1 : std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads);
    // Each part writes only its own Tally, so the threads change nothing in common; the file,
    // filter and span reach them as const.
    std::vector<Tally> tallies(parts, emptyTally(span));
    auto tallyPart = [&](unsigned part) {
        const HistoryLoan *first = file.loans.data();
        // Part p covers loans * p / parts up to loans * (p + 1) / parts, so the parts meet with no
        // gap or overlap. For example, 1,000,001 loans in 4 parts split at 250000, 500000 and
        // 750000.
        tallyPassing(first + loans * part / parts, first + loans * (part + 1) / parts, filter, span,
                     tallies[part]);
    };
    std::vector<std::thread> threads;
    for (unsigned part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(tallyPart, part);
        } catch (const std::system_error &) {
            tallyPart(part); // no thread to be had: this one adds that share as well
        }
    }
    // Part 0 runs on this thread while the others run. Every thread is joined before the tallies
    // are read, so the sum sees each part's final figures.
    tallyPart(0);
    for (std::thread &thread : threads)
        thread.join();
    // The other parts are summed into the first one in place.
    Tally &sum = tallies.front();
    for (unsigned part = 1; part < parts; ++part) {
        const Tally &t = tallies[part];
        sum.total += t.total;
        addTo(sum.byYear, t.byYear);
        addTo(sum.byGrade, t.byGrade);
        addTo(sum.byTerm, t.byTerm);
        addTo(sum.byPurpose, t.byPurpose);
        sum.lastYear += t.lastYear;
    }
    // sum is a reference into tallies, so moving it spares copying its vectors.
    return std::move(sum);
}

// Only groups holding at least one loan become rows, with an empty matched side. The key keeps the
// group's index so fillMatched can find the group again. Years and terms stay in index order;
// words are sorted by label.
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

// Each row's key indexes the group vector its row was built from. Groups that have matched loans
// but no row are not shown.
void fillMatched(QList<BacktestRow> &rows, const std::vector<Figures> &groups)
{
    for (BacktestRow &row : rows)
        row.matched = groups[row.key];
}

// An empty whole gives 0, so a file with no loans prints 0.00 instead of dividing by zero.
double ratio(qint64 part, qint64 whole)
{
    return whole > 0 ? double(part) / double(whole) : 0;
}

QByteArray percent(double share)
{
    // A share of 0.1234 prints as 12.34.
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
    // CSV cells are joined by commas without any quoting.
    if (csv) {
        out += cells.join(',') + '\n';
        return;
    }
    // These are the same widths as the header in backtestTable, so the columns line up. The three
    // text cells are left-justified and the numbers right-justified. Padding never truncates, so a
    // longer label widens its own line.
    static const int widths[] = {8, 20, 8, 9, 8, 7, 9, 9, 9, 9};
    for (int i = 0; i < int(cells.size()); ++i)
        out += i < 3 ? cells[i].leftJustified(widths[i]) + ' ' : cells[i].rightJustified(widths[i]) + ' ';
    // Drops the space after the last cell.
    out.chop(1);
    out += '\n';
}

} // namespace

BacktestResult allLoansResult(const HistoryFile &file)
{
    const Span span = spanOf(file);
    const Tally all = tallyAll(file, span);
    auto words = [](const WordList &list) {
        // Index 0 is the WordList's empty word and prints as unknown. The list is captured by
        // reference, so the labels are made at once in rowsOf, while file is alive.
        return [&list](size_t i) { return i == 0 ? QByteArray("unknown") : list.word(int(i)); };
    };
    BacktestResult result;
    // Key 0 goes unused here, since the total's matched side is set directly rather than through
    // fillMatched.
    result.total = BacktestRow{"all", Figures(), all.total, 0};
    result.byYear = rowsOf(
        all.byYear, [&](size_t i) { return QByteArray::number(quint64(span.firstYear + i)); }, false);
    result.byGrade = rowsOf(all.byGrade, words(file.grades), true);
    result.byTerm = rowsOf(
        all.byTerm, [](size_t i) { return QByteArray::number(quint64(i)); }, false);
    result.byPurpose = rowsOf(all.byPurpose, words(file.purposes), true);
    // Loans of the last twelve months per month: 240 such loans give 20.0.
    result.allPerMonthLastYear = double(all.lastYear) / kMonthsPerYear;
    result.firstIssueMonth = span.firstMonth;
    result.lastIssueMonth = span.lastMonth;
    return result;
}

// allLoans must come from the same file. Its issue months give the span, and its rows are copied
// with only their matched side replaced.
BacktestResult runBacktest(const HistoryFile &file, const LoanFilter &filter, const BacktestResult &allLoans)
{
    const CompiledFilter compiled(filter, file);
    // An empty file gives an empty span, so there are no year slots and no loans to add.
    const Span span = file.loans.empty() ? Span() : spanOf(allLoans.firstIssueMonth, allLoans.lastIssueMonth);
    const Tally matched = tallyMatched(file, compiled, span);
    BacktestResult result = allLoans;
    result.total.matched = matched.total;
    fillMatched(result.byYear, matched.byYear);
    fillMatched(result.byGrade, matched.byGrade);
    fillMatched(result.byTerm, matched.byTerm);
    fillMatched(result.byPurpose, matched.byPurpose);
    result.matchedPerMonthLastYear = double(matched.lastYear) / kMonthsPerYear;
    return result;
}

// The overload taking allLoans lets that side be worked out once and reused across many filters.
BacktestResult runBacktest(const HistoryFile &file, const LoanFilter &filter)
{
    return runBacktest(file, filter, allLoansResult(file));
}

QByteArray backtestTable(const HistoryFile &file, const BacktestResult &result, bool csv)
{
    QByteArray out;
    // The same names serve as the CSV header line and, split at the commas, as the headings of the
    // text table.
    const QByteArray header = "group,value,side,loans,running,rate,co_count%,co_princ%,realised%,net_annual%";
    if (csv) {
        out += header + '\n';
    } else {
        // The text form opens with a summary of the file and of the match before the table.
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
    // Each group prints two lines: the filter's figures, then those of all loans.
    auto rows = [&](const char *group, const QList<BacktestRow> &list) {
        for (const BacktestRow &row : list) {
            appendRow(out, group, row.label, "filter", row.matched, csv);
            appendRow(out, group, row.label, "all", row.all, csv);
        }
    };
    // The total is wrapped in a one-row list so it prints like the groups.
    rows("total", {result.total});
    rows("year", result.byYear);
    rows("grade", result.byGrade);
    rows("term", result.byTerm);
    rows("purpose", result.byPurpose);
    return out;
}
