// The purchase history drawn from the order journal.
#include "PurchaseHistory.h"

#include "account/AccountSettings.h"
#include "account/ServiceSettings.h"
#include "platform/AppError.h"

#include <QMap>
#include <QTimeZone>
#include <algorithm>
#include <set>

namespace {

// Answered and settled entries, and pending entries whose bid for this loan is already decided,
// give "bought" only when the loan's line invests a positive amount, else "not bought". For
// example, a pending entry whose line invests nothing with an execution status of "EXPIRED" is
// decided, so it reads "not bought". Failed and unknown entries map to their own words, and an
// open bid stays "pending".
QString rowStatus(const JournalEntry &entry, const JournalConfirmation *confirmation)
{
    // A service that settles its bids later may have placed or dropped some of them already.
    if (entry.status == JournalStatus::answered || entry.status == JournalStatus::settled ||
        (entry.status == JournalStatus::pending && !bidPending(entry, confirmation))) {
        if (confirmation && confirmation->investedAmount.isPositive())
            return QStringLiteral("bought");
        return QStringLiteral("not bought");
    }
    if (entry.status == JournalStatus::failed)
        return QStringLiteral("failed");
    if (entry.status == JournalStatus::unknown)
        return QStringLiteral("unknown");
    return QStringLiteral("pending");
}

// Text with a comma, quote, CR or LF is wrapped in quotes with inner quotes doubled, so `say "hi",
// ok` becomes `"say ""hi"", ok"`. Any other text is written as its UTF-8 bytes unchanged.
QByteArray csvField(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r'))
        bytes = '"' + bytes.replace('"', "\"\"") + '"';
    return bytes;
}

// Qt writes a local time without its offset; the file is read elsewhere and later.
QDateTime withOffset(const QDateTime &time)
{
    // The instant and its offset stay the same, but the time now carries an explicit offset, so
    // the ISO text written from it includes one.
    return time.toOffsetFromUtc(time.offsetFromUtc());
}

// The year is padded to four digits and the month is counted from 1: 24291 gives 24291 / 12 = 2024
// and 24291 % 12 + 1 = 4, so "2024-04".
QString monthLabel(int monthsSinceYearZero)
{
    return QStringLiteral("%1-%2")
        .arg(monthsSinceYearZero / 12, 4, 10, QLatin1Char('0'))
        .arg(monthsSinceYearZero % 12 + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

// Each order of each entry becomes one row, taking its outcome from the confirmation line with the
// same loan id.
QList<HistoryRow> historyRows(const QList<JournalEntry> &entries)
{
    QList<HistoryRow> rows;
    // The journal keeps the offset of the buyer's zone and season; days and months are the user's. The
    // zone is looked up once: a local time asks the C library at every conversion, seconds for years of
    // orders. The zone's offset at each instant makes the same wall time.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const JournalEntry &entry : entries) {
        // The system zone's offset at this instant is used; toLocalTime is the fallback only when
        // that zone is invalid.
        const QDateTime local = zone.isValid() ? entry.time.toOffsetFromUtc(zone.offsetFromUtc(entry.time))
                                               : entry.time.toLocalTime();
        // Failed and unknown entries never report invested dollars, even when they hold a
        // confirmation line.
        const bool answered = entry.status == JournalStatus::answered ||
                              entry.status == JournalStatus::settled ||
                              entry.status == JournalStatus::pending;
        for (const JournalOrder &order : entry.orders) {
            const JournalConfirmation *confirmation = confirmationOf(entry, order.loanId);
            rows.append({local, order.loanId, order.grade, order.intRate, order.purpose,
                         order.requestedAmount,
                         answered && confirmation ? confirmation->investedAmount : Decimal(),
                         rowStatus(entry, confirmation), entry.account, entry.service, entry.key,
                         bidPending(entry, confirmation)});
        }
    }
    // Keys computed once: comparing QDateTimes with offsets converts both at every comparison.
    QList<QPair<qint64, qsizetype>> order;
    order.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.append({rows.at(i).time.toMSecsSinceEpoch(), i});
    // Sorting is descending by milliseconds, and stable, so equal times keep their append order:
    // times 10, 30, 30 at indices 0, 1, 2 come out as 1, 2, 0, keeping one entry's orders in
    // sequence.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<HistoryRow> sorted;
    sorted.reserve(rows.size());
    // Each index appears once, so moving out of `rows` takes every row exactly once before `rows`
    // is dropped.
    for (const auto &[msecs, index] : order)
        sorted.append(std::move(rows[index]));
    return sorted;
}

std::optional<OrderOwner> CurrentOwner::owner() const
{
    if (!account || !service)
        return std::nullopt;
    return OrderOwner{*account, *service};
}

// The two lookups fail separately, so a bad service setting still lets the account be found, and
// the reverse. Problems are joined with "; ", trailing periods are cut, then one closing sentence
// is added: "X." and "Y" become "X; Y. The orders of every account and service are shown."
CurrentOwner currentOrderOwner(const Directories &dirs)
{
    CurrentOwner current;
    QStringList problems;
    try {
        current.service = serviceName(serviceBase(dirs));
    } catch (const AppError &error) {
        problems << error.text();
    }
    try {
        const std::optional<QList<QByteArray>> settings = loadAccountSettings(dirs);
        // Trimmed as the tools read it, so that it names the account the way the journal does.
        const QString account = settings ? QString::fromLatin1(settings->at(1).trimmed()) : QString();
        if (account.isEmpty())
            problems << QStringLiteral("No account number is saved in config.txt");
        else
            current.account = account;
    } catch (const AppError &error) {
        problems << QStringLiteral("Cannot read config.txt: %1").arg(error.text());
    }
    if (!problems.isEmpty()) {
        QString problem = problems.join(QStringLiteral("; "));
        while (problem.endsWith(QLatin1Char('.')))
            problem.chop(1);
        current.problem = problem + QStringLiteral(". The orders of every account and service are shown.");
    }
    return current;
}

namespace {

// Returns a reference into one of the arguments, valid as long as they are. A row's empty service
// counts as the current service when that is known.
const QString &serviceOf(const HistoryRow &row, const std::optional<QString> &currentService)
{
    return row.service.isEmpty() && currentService ? *currentService : row.service;
}

bool ownedBy(const HistoryRow &row, const OrderOwner &owner, const std::optional<QString> &currentService)
{
    return row.account == owner.account && serviceOf(row, currentService) == owner.service;
}

} // namespace

OrderOwner rowOwner(const HistoryRow &row, const std::optional<QString> &currentService)
{
    return {row.account, serviceOf(row, currentService)};
}

// The std::set orders the other owners by account, then service, and drops duplicates. The current
// owner is put first and skipped among the others; when it is unknown, `owner != first` holds for
// every owner.
QList<OrderOwner> orderOwners(const QList<HistoryRow> &rows, const CurrentOwner &current,
                              const std::optional<OrderOwner> &kept)
{
    const std::optional<OrderOwner> first = current.owner();
    std::set<std::pair<QString, QString>> others;
    if (kept)
        others.insert({kept->account, kept->service});
    // A journal holds few owners in long runs of rows: compare with the last one before the set.
    std::optional<OrderOwner> last;
    for (const HistoryRow &row : rows) {
        // Consecutive rows of the same owner skip the set insertion.
        if (last && ownedBy(row, *last, current.service))
            continue;
        last = rowOwner(row, current.service);
        others.insert({last->account, last->service});
    }
    QList<OrderOwner> owners;
    if (first)
        owners.append(*first);
    for (const auto &[account, service] : others) {
        OrderOwner owner{account, service};
        if (owner != first)
            owners.append(std::move(owner));
    }
    return owners;
}

QList<HistoryRow> rowsOf(const QList<HistoryRow> &rows, const std::optional<OrderOwner> &owner,
                         const std::optional<QString> &currentService)
{
    if (!owner)
        return rows;
    QList<HistoryRow> shown;
    for (const HistoryRow &row : rows)
        if (ownedBy(row, *owner, currentService))
            shown.append(row);
    return shown;
}

QString ownerLabel(const OrderOwner &owner)
{
    if (owner.service.isEmpty())
        return QStringLiteral("Account %1, service not recorded").arg(owner.account);
    return QStringLiteral("Account %1 at %2").arg(owner.account, owner.service);
}

QList<HistoryRow> rowsBetween(const QList<HistoryRow> &rows, QDate from, QDate to)
{
    QList<HistoryRow> shown;
    for (const HistoryRow &row : rows) {
        const QDate day = row.time.date();
        // Dates come from the rows' local times, and both bounds are inclusive.
        if ((from.isValid() && day < from) || (to.isValid() && day > to))
            continue;
        shown.append(row);
    }
    return shown;
}

// Pending bids are counted whether or not anything is bought. The average rate weights each bought
// row by its dollars: $100 at 10 and $300 at 12 give (1000 + 3600) / 400 = 11.5. A bought row
// without a rate adds to notes and dollars but not to the average.
HistoryTotals historyTotals(const QList<HistoryRow> &rows)
{
    HistoryTotals totals;
    double rated = 0, weighted = 0;
    for (const HistoryRow &row : rows) {
        if (row.pendingBid) {
            ++totals.pending;
            totals.pendingRequested += row.requested;
        }
        if (!row.bought())
            continue;
        ++totals.notes;
        totals.invested += row.invested;
        if (row.rate) {
            // A rate's weight: doubles are plenty for an average shown to two decimals.
            rated += row.invested.toDouble();
            weighted += row.invested.toDouble() * *row.rate;
        }
    }
    // Nothing rated leaves `averageRate` empty, so the text shows "-" instead of dividing by zero.
    if (rated > 0)
        totals.averageRate = weighted / rated;
    return totals;
}

HistorySeries investedByGrade(const QList<HistoryRow> &rows)
{
    // QMap keeps the grades in sorted key order; an empty grade is summed under "?".
    QMap<QString, DollarSum> sums;
    for (const HistoryRow &row : rows)
        if (row.bought())
            sums[row.grade.isEmpty() ? QStringLiteral("?") : row.grade] += row.invested;
    HistorySeries series;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        series.append({it.key(), it.value().value()});
    return series;
}

HistorySeries investedByMonth(const QList<HistoryRow> &rows)
{
    // Months counted from year 0: no text made per row.
    QMap<int, DollarSum> sums;
    for (const HistoryRow &row : rows) {
        if (!row.bought())
            continue;
        const QDate day = row.time.date();
        // A month's index is year times 12 plus the zero-based month: March 2024 gives 2024 * 12 +
        // 2 = 24290.
        sums[day.year() * 12 + day.month() - 1] += row.invested;
    }
    HistorySeries series;
    if (sums.isEmpty())
        return series;
    // Every month between the first and last key gets a point, and a month without a purchase
    // takes a default-constructed sum.
    for (int month = sums.firstKey(); month <= sums.lastKey(); ++month)
        series.append({monthLabel(month), sums.value(month).value()});
    return series;
}

// The input must be ascending, as investedByMonth gives it. A period starts at an index that is a
// multiple of `months`: with 3, "2024-05" is index 24292, and 24292 - 1 = 24291 is labelled
// "2024-04". Each month's value is added to a running sum written into the period's last point.
HistorySeries investedByPeriod(const HistorySeries &byMonth, int months)
{
    HistorySeries series;
    if (months < 1)
        return series;
    std::optional<int> period;
    DollarSum sum;
    for (const auto &[label, value] : byMonth) {
        const QDate first = QDate::fromString(label, QStringLiteral("yyyy-MM"));
        const int month = first.year() * 12 + first.month() - 1;
        // Because the input is ascending, a month at least `months` past the period's start falls
        // outside that period.
        if (!period || month - *period >= months) {
            period = month - month % months;
            series.append({monthLabel(*period), Decimal()});
            sum = DollarSum();
        }
        sum += value;
        series.last().second = sum.value();
    }
    return series;
}

QString rateText(double rate)
{
    // Zeros are chopped while more than two decimals remain: "7.5000" becomes "7.500", then
    // "7.50", and stops.
    QString text = QString::number(rate, 'f', 4);
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 3)
        text.chop(1);
    return text;
}

// Digits are grouped from the right. For "-7166.09", the whole part is "7166", and a separator
// goes before index 1 because (4 - 1) % 3 == 0, giving the locale's form of "-$7,166.09".
QString dollarsShown(const Decimal &amount, const QLocale &locale)
{
    const QByteArray plain = amount.centsText(); // "-7166.09"
    const bool negative = plain.startsWith('-');
    const qsizetype point = plain.indexOf('.');
    const QByteArray whole = plain.mid(negative ? 1 : 0, point - (negative ? 1 : 0));
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += locale.groupSeparator();
        grouped += QLatin1Char(whole.at(i));
    }
    return (negative ? locale.negativeSign() : QString()) + QLatin1Char('$') + grouped +
           locale.decimalPoint() + QString::fromLatin1(plain.mid(point + 1));
}

QString dollarsShown(const DollarSum &sum, const QLocale &locale)
{
    // Past the range, the fraction below a cent is dropped, not rounded, before the text is
    // formatted.
    if (!sum.beyondRange())
        return dollarsShown(sum.value(), locale);
    // Cut, not rounded: the sum is more than the largest amount, not about it.
    const Decimal below{sum.value().millionths - sum.value().millionths % (Decimal::kPerUnit / 100)};
    return QStringLiteral("more than ") + dollarsShown(below, locale);
}

QString totalsText(const HistoryTotals &totals, const QLocale &locale)
{
    // The average is shown with two decimals, or "-" when nothing rated was bought.
    QString text = QStringLiteral("%1 %2, %3 invested, average rate %4")
                       .arg(totals.notes)
                       .arg(totals.notes == 1 ? QStringLiteral("note") : QStringLiteral("notes"))
                       .arg(dollarsShown(totals.invested, locale))
                       .arg(totals.averageRate ? QStringLiteral("%1%").arg(*totals.averageRate, 0, 'f', 2)
                                               : QStringLiteral("-"));
    if (totals.pending > 0)
        text += QStringLiteral(", %1 pending on %2 %3")
                    .arg(dollarsShown(totals.pendingRequested, locale))
                    .arg(totals.pending)
                    .arg(totals.pending == 1 ? QStringLiteral("listing") : QStringLiteral("listings"));
    return text;
}

QByteArray historyCsv(const QList<HistoryRow> &rows)
{
    QByteArray csv = "time,loan id,grade,rate,purpose,requested,invested,status\r\n";
    for (const HistoryRow &row : rows) {
        // Lines end in CRLF. Numbers and amounts go unquoted. A missing rate and a pending bid's
        // unknown invested amount leave their fields empty, and the time is written with its
        // offset.
        csv += csvField(withOffset(row.time).toString(Qt::ISODateWithMs)) + ',' +
               QByteArray::number(row.loanId) + ',' + csvField(row.grade) + ',' +
               (row.rate ? rateText(*row.rate).toLatin1() : QByteArray()) + ',' + csvField(row.purpose) +
               ',' + row.requested.centsText() + ',' +
               (row.pendingBid ? QByteArray() : row.invested.centsText()) + ',' + csvField(row.status) +
               "\r\n";
    }
    return csv;
}
