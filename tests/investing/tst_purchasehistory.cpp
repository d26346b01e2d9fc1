// The purchase history from a journal with a partial fill, a failed order, a bad line, an order settled
// from the notes after a time-out, an unsettled intent and a torn last line; whose orders the rows are
// in a journal of two accounts and two services, and the current account and service from the files.
#include "Dollars.h"
#include "JournalText.h"
#include "LocalZone.h"
#include "investing/PurchaseHistory.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

// Tests the purchase history that is built from an order journal. readOrderJournal parses the
// journal bytes and historyRows turns them into rows, newest first. The tests then check
// rowsBetween, historyTotals, the grade, month and period series, historyCsv and totalsText on
// those rows. The owner tests build a journal of two accounts and two services, list the offered
// owners with orderOwners and filter the rows with rowsOf. currentOrderOwner is checked against
// config.txt and Companion.cfg files written into a temporary directory. main fixes the process
// time zone and the default locale before any test runs, because the expected days, months and
// separators depend on both.
Q_DECLARE_METATYPE(HistoryTotals)

namespace {

// Renders each row as loan id, invested text and status, joined by "; ", so a whole list can be
// compared as one string against the expected column. An empty list gives an empty string, which
// matches the QString() of the range with no orders.
QString describe(const QList<HistoryRow> &rows)
{
    QStringList parts;
    for (const HistoryRow &row : rows)
        parts << QStringLiteral("%1 %2 %3")
                     .arg(row.loanId)
                     .arg(QString::fromLatin1(row.invested.text()))
                     .arg(row.status);
    return parts.join(QStringLiteral("; "));
}

QByteArray journalBytes()
{
    // QFINDTESTDATA looks up the fixture relative to the source path that main records. Every
    // expected row in rowsTotalsAndSeries_data depends on the contents of this fixture.
    return readWholeFile(QFINDTESTDATA("data/OrderJournal.jsonl"), FileErrors::Stream);
}

// The labels expected in rowsOfAnOwner_data are built from these same strings, so they must match
// what ownerLabel prints for an account and a service.
const QString kAccountA = QStringLiteral("1234678");
const QString kAccountB = QStringLiteral("5550001");
const QString kReal = QStringLiteral("https://api.lendingclub.com");
const QString kMarket = QStringLiteral("http://127.0.0.1:8080");

// Two accounts at two services over a week, the oldest line of each account written before the service
// was kept. Loan 15's order has no outcome yet.
QByteArray twoAccountsJournal()
{
    QByteArray bytes;
    // Appends one intent for a single grade-B order of 25 dollars, made at 06:00:02 at -08:00 on
    // the given November day and keyed by the loan id. When the order was bought, it also appends
    // an answered outcome one second later that confirms the full 25.
    auto add = [&bytes](int day, const QString &account, const QString &service, qint64 loan, bool bought) {
        const QString key = QStringLiteral("k%1").arg(loan);
        const QDateTime at(QDate(2026, 11, day), QTime(6, 0, 2), Qt::OffsetFromUTC, -8 * 3600);
        bytes += journalIntentLine(key, at, account, std::nullopt,
                                   {JournalOrder{loan, dollars(25.0), QStringLiteral("B"), {}, {}, 10.0, 36}},
                                   service);
        if (bought)
            bytes += journalOutcomeLine(key, at.addSecs(1), JournalStatus::answered, loan,
                                        {JournalConfirmation{loan, dollars(25.0), dollars(25.0), {}}});
    };
    // An empty service writes an intent without a service, like the oldest lines of each account:
    // loan 11 is account A's, and loan 15 is account B's.
    add(1, kAccountA, QString(), 11, true);
    add(2, kAccountA, kReal, 12, true);
    add(3, kAccountA, kMarket, 13, true);
    add(4, kAccountB, kReal, 14, true);
    // Loan 15 gets no outcome, so its row stays unsettled with nothing invested. This is why
    // account B's entry shows loans 15 and 14 but only 25 invested.
    add(5, kAccountB, QString(), 15, false);
    return bytes;
}

// Loan ids in row order, separated by single spaces, so the expected strings also check the
// newest-first order.
QString loans(const QList<HistoryRow> &rows)
{
    QStringList ids;
    for (const HistoryRow &row : rows)
        ids << QString::number(row.loanId);
    return ids.join(QLatin1Char(' '));
}

// A minimal row at noon local time that holds only a time and an invested amount. The grade stays
// default, so all such rows fall into one grade entry, which the sums test reads with first().
HistoryRow boughtRow(QDate day, double invested)
{
    HistoryRow row;
    row.time = QDateTime(day, QTime(12, 0));
    row.invested = dollars(invested);
    return row;
}

// Maps an empty string to nullopt. This is how the data tables write an account or a service that
// the program cannot know.
std::optional<QString> known(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Each data-driven test pairs a _data slot, which fills named columns, with a slot that fetches
// those columns by the same names and types.
class TestPurchaseHistory : public QObject
{
    Q_OBJECT

private slots:
    void rowsTotalsAndSeries_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<HistoryTotals>("totals");
        QTest::addColumn<HistorySeries>("byGrade");
        QTest::addColumn<HistorySeries>("byMonth");

        // Expected rows, newest first: 401 has no outcome, 201 has nothing invested, and 102 was
        // filled only to 12.5.
        const QString all = QStringLiteral("401 0 pending; 301 25 bought; 201 0 failed; 101 25 bought; "
                                           "102 12.5 bought");
        // The average rate is weighted by the amount invested: (262.5 + 175 + 287.5) / 62.5 = 725
        // / 62.5 = 11.6. The failed and pending rows add neither weight nor rate. Grade B holds
        // 101 and 301 (50); November holds 101 and 102 (37.5).
        QTest::addRow("whole journal, newest first, torn outcome ignored")
            << QDate() << QDate() << all
            << HistoryTotals{3, DollarSum(dollars(62.5)), (10.5 * 25 + 14.0 * 12.5 + 11.5 * 25) / 62.5, 0,
                             DollarSum()}
            << HistorySeries{{"B", dollars(50.0)}, {"C", dollars(12.5)}}
            << HistorySeries{{"2026-11", dollars(37.5)}, {"2026-12", dollars(25.0)}};
        // Both ends of the range are inclusive days. From the 1st to the 15th keeps 301 and 201
        // and leaves out 401, which the next case finds from the 16th on.
        QTest::addRow("December up to the 15th")
            << QDate(2026, 12, 1) << QDate(2026, 12, 15) << QStringLiteral("301 25 bought; 201 0 failed")
            << HistoryTotals{1, DollarSum(dollars(25)), 11.5, 0, DollarSum()}
            << HistorySeries{{"B", dollars(25.0)}} << HistorySeries{{"2026-12", dollars(25.0)}};
        // An invalid QDate leaves that end of the range open. With nothing bought, the average is
        // absent rather than zero.
        QTest::addRow("only the unsettled order: nothing bought, no average")
            << QDate(2026, 12, 16) << QDate() << QStringLiteral("401 0 pending")
            << HistoryTotals{0, DollarSum(), {}, 0, DollarSum()} << HistorySeries{} << HistorySeries{};
        // A range of one day still covers the whole day, here 3 November, which holds both 101 and
        // 102.
        QTest::addRow("November, both ends on the same day")
            << QDate(2026, 11, 3) << QDate(2026, 11, 3) << QStringLiteral("101 25 bought; 102 12.5 bought")
            << HistoryTotals{2, DollarSum(dollars(37.5)), (10.5 * 25 + 14.0 * 12.5) / 37.5, 0, DollarSum()}
            << HistorySeries{{"B", dollars(25.0)}, {"C", dollars(12.5)}}
            << HistorySeries{{"2026-11", dollars(37.5)}};
        // A range without orders gives empty rows, default-constructed totals and empty series.
        QTest::addRow("a range with no orders") << QDate(2027, 1, 1) << QDate(2027, 1, 31) << QString()
                                                << HistoryTotals{} << HistorySeries{} << HistorySeries{};
    }

    void rowsTotalsAndSeries()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, rows);
        QFETCH(HistoryTotals, totals);
        QFETCH(HistorySeries, byGrade);
        QFETCH(HistorySeries, byMonth);

        // Read, convert, then filter. The totals and series are computed from the filtered list,
        // so they must agree with the range.
        const QList<HistoryRow> shown = rowsBetween(historyRows(readOrderJournal(journalBytes())), from, to);
        QCOMPARE(describe(shown), rows);
        const HistoryTotals got = historyTotals(shown);
        QCOMPARE(got.notes, totals.notes);
        QCOMPARE(got.invested, totals.invested);
        QCOMPARE(got.pending, totals.pending);
        QCOMPARE(got.pendingRequested, totals.pendingRequested);
        // The average is first compared for presence and then fuzzily, since a weighted mean of
        // doubles need not equal the table's arithmetic bit for bit.
        QCOMPARE(got.averageRate.has_value(), totals.averageRate.has_value());
        if (totals.averageRate)
            QVERIFY(qFuzzyCompare(*got.averageRate, *totals.averageRate));
        QCOMPARE(investedByGrade(shown), byGrade);
        QCOMPARE(investedByMonth(shown), byMonth);
    }

    // Dollars add up exactly: in doubles a thousand notes of 24.99 drift to 24990.000000000426.
    void sumsWithoutDrift_data()
    {
        QTest::addColumn<double>("invested");
        QTest::addColumn<int>("notes");
        QTest::addColumn<double>("expected");
        // Each of these cases fails if the sums are built in doubles. Three times 1e12 checks that
        // large amounts still add up exactly.
        QTest::addRow("a thousand of 24.99") << 24.99 << 1000 << 24990.0;
        QTest::addRow("ten of 0.1") << 0.1 << 10 << 1.0;
        QTest::addRow("three of the largest amount") << 1e12 << 3 << 3e12;
    }
    void sumsWithoutDrift()
    {
        QFETCH(double, invested);
        QFETCH(int, notes);
        QFETCH(double, expected);
        QList<HistoryRow> rows;
        for (int i = 0; i < notes; ++i)
            rows << boughtRow(QDate(2026, 12, 16), invested);
        // All three aggregations are checked because each one sums separately. With a single grade
        // and a single month, first() holds the whole sum.
        QCOMPARE(historyTotals(rows).invested, DollarSum(dollars(expected)));
        QCOMPARE(investedByGrade(rows).first().second, dollars(expected));
        QCOMPARE(investedByMonth(rows).first().second, dollars(expected));
    }

    // Amounts as a reader expects them: his locale's grouping of thousands and decimal point, always cents.
    void dollarsShownWithTheLocalesSeparators_data()
    {
        QTest::addColumn<QByteArray>("amount");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shown");
        // Cents are always shown, the dollar sign comes before the digits, and a minus sign comes
        // before the dollar sign. The German locale swaps the separators but keeps the sign in
        // front.
        const QLocale us(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
        QTest::addRow("under a thousand") << QByteArray("25") << us << "$25.00";
        QTest::addRow("a thousand") << QByteArray("1000") << us << "$1,000.00";
        QTest::addRow("millions, with cents") << QByteArray("1234567.5") << us << "$1,234,567.50";
        QTest::addRow("German") << QByteArray("1234567.5") << german << "$1.234.567,50";
        QTest::addRow("negative") << QByteArray("-12500") << us << "-$12,500.00";
        QTest::addRow("no dollars") << QByteArray("0.07") << us << "$0.07";
    }

    void dollarsShownWithTheLocalesSeparators()
    {
        QFETCH(QByteArray, amount);
        QFETCH(QLocale, locale);
        QFETCH(QString, shown);
        // The amount starts as exact decimal text, so only the formatting is under test. A failed
        // parse stops the case at QVERIFY.
        const std::optional<Decimal> value = Decimal::fromText(amount);
        QVERIFY(value);
        QCOMPARE(dollarsShown(*value, locale), shown);
    }

    // Sums past what Decimal holds, which only a damaged journal reaches, are shown as such, not failed.
    void sumsBeyondTheRange()
    {
        // Ten notes of 1e12 go beyond what the sum holds, while nine stay within it, as the last
        // check of this test shows.
        QList<HistoryRow> rows;
        for (int i = 0; i < 10; ++i)
            rows << boughtRow(QDate(2026, 12, 16), 1e12);
        const HistoryTotals totals = historyTotals(rows);
        QVERIFY(totals.invested.beyondRange());
        // The note count stays exact and the sum is worded as a lower bound. boughtRow sets no
        // rate, so the average prints as "-".
        QCOMPARE(totalsText(totals),
                 QStringLiteral("10 notes, more than $9,223,372,036,854.77 invested, average rate -"));
        QVERIFY(!historyTotals(rows.mid(1)).invested.beyondRange());
    }

    // Prosper settles bids after the order: a pending outcome's bids, each as the service last told it,
    // and the later settled line.
    void pendingBids_data()
    {
        QTest::addColumn<QByteArray>("outcomes");
        QTest::addColumn<QString>("rows"); // loan, requested, invested, status
        QTest::addColumn<QString>("totals");
        QTest::addColumn<QByteArray>("csv"); // the rows' requested, invested and status fields

        const QDateTime t(QDate(2026, 12, 16), QTime(6, 0, 5), Qt::OffsetFromUTC, -8 * 3600);
        // Every bid requests 25 and carries the status string the service reported. Its invested
        // amount is what the service says was filled.
        const auto bid = [](qint64 loan, double invested, const char *status) {
            return JournalConfirmation{loan, dollars(25), dollars(invested), {QString::fromLatin1(status)}};
        };
        // A pending outcome under the intent key "p" with an order id. The bids it lists decide
        // the rows of those loans.
        const auto pending = [&](const QList<JournalConfirmation> &bids) {
            return journalOutcomeLine("p", t, JournalStatus::pending, std::nullopt, bids, {}, "ord-1");
        };
        const QList<JournalConfirmation> allPending{bid(1, 0, "PENDING"), bid(2, 0, "PENDING"),
                                                    bid(3, 0, "PENDING")};
        QTest::addRow("every bid pending")
            << pending(allPending) << "1 25 0 pending; 2 25 0 pending; 3 25 0 pending"
            << "0 notes, $0.00 invested, average rate -, $75.00 pending on 3 listings"
            << QByteArray("25.00,,pending;25.00,,pending;25.00,,pending");
        // Only INVESTED counts as bought and adds to the totals. EXPIRED becomes "not bought" with
        // 0.00 invested. PENDING keeps its 25 requested in the pending clause: 25 on 1 listing.
        QTest::addRow("one invested, one expired, one pending")
            << pending({bid(1, 25, "INVESTED"), bid(2, 0, "EXPIRED"), bid(3, 0, "PENDING")})
            << "1 25 25 bought; 2 25 0 not bought; 3 25 0 pending"
            << "1 note, $25.00 invested, average rate 10.00%, $25.00 pending on 1 listing"
            << QByteArray("25.00,25.00,bought;25.00,0.00,not bought;25.00,,pending");
        // Loan 3 is missing from the outcome, so its row falls back to the intent's order and
        // stays pending, with its 25 requested still counted.
        QTest::addRow("a bid the outcome does not name is still pending")
            << pending({bid(1, 25, "INVESTED"), bid(2, 12.5, "INVESTED")})
            << "1 25 25 bought; 2 25 12.5 bought; 3 25 0 pending"
            << "2 notes, $37.50 invested, average rate 10.00%, $25.00 pending on 1 listing"
            << QByteArray("25.00,25.00,bought;25.00,12.50,bought;25.00,,pending");
        // The settled line, a day later and under the same key and order id, decides every bid.
        // Nothing is left pending, so the pending clause is dropped: 25 + 25 = 50 over 2 notes.
        QTest::addRow("settled by a later run")
            << pending(allPending) +
                   journalOutcomeLine("p", t.addDays(1), JournalStatus::settled, std::nullopt,
                                      {bid(1, 25, "INVESTED"), bid(2, 0, "EXPIRED"), bid(3, 25, "INVESTED")},
                                      {}, "ord-1", "order")
            << "1 25 25 bought; 2 25 0 not bought; 3 25 25 bought"
            << "2 notes, $50.00 invested, average rate 10.00%"
            << QByteArray("25.00,25.00,bought;25.00,0.00,not bought;25.00,25.00,bought");
    }

    void pendingBids()
    {
        QFETCH(QByteArray, outcomes);
        QFETCH(QString, rows);
        QFETCH(QString, totals);
        QFETCH(QByteArray, csv);

        // All three orders request 25 at rate 10, which is why every bought case averages 10.00%.
        // The outcomes are dated three seconds after this intent.
        const QDateTime t(QDate(2026, 12, 16), QTime(6, 0, 2), Qt::OffsetFromUTC, -8 * 3600);
        QList<JournalOrder> orders;
        for (qint64 loan : {1, 2, 3})
            orders << JournalOrder{loan, dollars(25), QStringLiteral("B"), {}, {}, 10.0, 36};
        const QByteArray journal =
            journalIntentLine("p", t, kAccountA, std::nullopt, orders, kMarket) + outcomes;
        QList<HistoryRow> shown = historyRows(readOrderJournal(journal));
        QStringList described;
        QByteArrayList fields;
        for (const HistoryRow &row : shown) {
            described << QStringLiteral("%1 %2 %3 %4")
                             .arg(row.loanId)
                             .arg(QString::fromLatin1(row.requested.text()),
                                  QString::fromLatin1(row.invested.text()), row.status);
        }
        QCOMPARE(described.join(QStringLiteral("; ")), rows);
        QCOMPARE(totalsText(historyTotals(shown)), totals);
        const QByteArrayList lines = historyCsv(shown).split('\n');
        // Index 0 is the CSV header, and the last piece of the split is what follows the final
        // line break, so the loop skips both. trimmed drops the \r. Fields 5 onward are requested,
        // invested and status. A pending row's invested field is empty.
        for (qsizetype i = 1; i + 1 < lines.size(); ++i)
            fields << lines.at(i).trimmed().split(',').mid(5).join(',');
        QCOMPARE(fields.join(';'), csv);
    }

    void rowCarriesTheOrdersFields()
    {
        // The first row is the newest in the fixture. QDateTime equality compares instants, so the
        // check holds in whatever zone the row's time is expressed.
        const QList<HistoryRow> rows = historyRows(readOrderJournal(journalBytes()));
        const HistoryRow &first = rows.constFirst();
        QCOMPARE(first.time,
                 QDateTime::fromString(QStringLiteral("2026-12-16T06:00:02.125-08:00"), Qt::ISODateWithMs));
        QCOMPARE(first.grade, QStringLiteral("D"));
        QCOMPARE(first.rate, std::optional<double>(18.0));
        // An order without a purpose gives an empty string, not a placeholder text.
        QCOMPARE(first.purpose, QString());
        QCOMPARE(first.requested, dollars(25));
    }

    // Days and months are the reader's local ones, whatever offset the buyer wrote.
    void timesInTheLocalZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("month");

        // 18:30 at -08:00 is 02:30 UTC on 1 December, which is 11:30 in Tokyo, so both the day and
        // the month change.
        QTest::addRow("a Los Angeles evening is the next month's morning in Tokyo")
            << QByteArray("Asia/Tokyo") << QStringLiteral("2026-11-30T18:30:00.000-08:00")
            << QStringLiteral("2026-12-01 11:30:00") << QStringLiteral("2026-12");
        QTest::addRow("a Berlin new year's morning is the old year's evening in Los Angeles")
            << QByteArray("America/Los_Angeles") << QStringLiteral("2027-01-01T05:00:00.000+01:00")
            << QStringLiteral("2026-12-31 20:00:00") << QStringLiteral("2026-12");
        QTest::addRow("a summer offset read in UTC")
            << QByteArray("UTC") << QStringLiteral("2026-07-01T01:00:00.000+02:00")
            << QStringLiteral("2026-06-30 23:00:00") << QStringLiteral("2026-06");
        // 29 March 2026 is the last Sunday of March. At 01:30 UTC Berlin is already on +02:00, so
        // the row shows 03:30, not 02:30.
        QTest::addRow("Berlin's clocks gone forward that night")
            << QByteArray("Europe/Berlin") << QStringLiteral("2026-03-29T01:30:00.000+00:00")
            << QStringLiteral("2026-03-29 03:30:00") << QStringLiteral("2026-03");
    }

    void timesInTheLocalZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, written);
        QFETCH(QString, shown);
        QFETCH(QString, month);

        // local is created before the journal is read and lives until the end of the slot, so the
        // rows are built and filtered while the case's zone is in force.
        const LocalZone local(zone.constData());
        const QList<HistoryRow> rows = historyRows(readOrderJournal(boughtAt(written, 7)));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), shown);
        QCOMPARE(investedByMonth(rows), HistorySeries({{month, dollars(25.0)}}));
        // The first ten characters of the shown time are the local day. A one-day range on that
        // day must find the row; when the written day differs, a range on the written day must
        // not.
        const QDate localDay = QDate::fromString(shown.left(10), Qt::ISODate);
        QCOMPARE(rowsBetween(rows, localDay, localDay).size(), 1);
        const QDate writtenDay = QDate::fromString(written.left(10), Qt::ISODate);
        if (writtenDay != localDay)
            QVERIFY(rowsBetween(rows, writtenDay, writtenDay).isEmpty());
    }

    // Months without a purchase between two with one count as nothing; periods start with the calendar.
    void monthsGroupedIntoPeriods_data()
    {
        QTest::addColumn<int>("months");
        QTest::addColumn<HistorySeries>("series");

        // A gap between purchases is filled with 0.00 months. Quarters start in January, April,
        // July and October: Oct–Dec 25, Jan–Mar 0 + 50 + 10 = 60, Apr 5.
        QTest::addRow("months, the empty ones between included")
            << 1 << HistorySeries{{"2025-11", dollars(25.0)}, {"2025-12", dollars(0.0)},
                                  {"2026-01", dollars(0.0)},  {"2026-02", dollars(50.0)},
                                  {"2026-03", dollars(10.0)}, {"2026-04", dollars(5.0)}};
        QTest::addRow("quarters") << 3
                                  << HistorySeries{{"2025-10", dollars(25.0)},
                                                   {"2026-01", dollars(60.0)},
                                                   {"2026-04", dollars(5.0)}};
        QTest::addRow("years") << 12 << HistorySeries{{"2025-01", dollars(25.0)}, {"2026-01", dollars(65.0)}};
        // Periods of two years start in even years, so 2025's 25 falls into the period that starts
        // in 2024-01.
        QTest::addRow("two years, from the even ones")
            << 24 << HistorySeries{{"2024-01", dollars(25.0)}, {"2026-01", dollars(65.0)}};
    }

    void monthsGroupedIntoPeriods()
    {
        QFETCH(int, months);
        QFETCH(HistorySeries, series);

        // A row with nothing invested in January; that month shows 0.00 either way.
        HistoryRow unbought = boughtRow(QDate(2026, 1, 5), 0);
        // The rows are given newest first, as historyRows yields them, and the two February
        // purchases (30 + 20) merge into 50, yet the series comes out oldest first.
        const QList<HistoryRow> rows{boughtRow(QDate(2026, 4, 30), 5),
                                     boughtRow(QDate(2026, 3, 1), 10),
                                     boughtRow(QDate(2026, 2, 28), 30),
                                     boughtRow(QDate(2026, 2, 1), 20),
                                     unbought,
                                     boughtRow(QDate(2025, 11, 30), 25)};
        QCOMPARE(investedByPeriod(investedByMonth(rows), months), series);
    }

    void ratesWithTheirOwnDigits_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        // rateText shows at least two decimals and at most as many as the rate really has, so the
        // binary tail is dropped while 9.125 and 13.5679 keep all their digits.
        QTest::addRow("a binary tail, as old journal lines hold it") << 23.580000000000002 << "23.58";
        QTest::addRow("one decimal") << 7.5 << "7.50";
        QTest::addRow("whole") << 12.0 << "12.00";
        QTest::addRow("four decimals") << 13.5679 << "13.5679";
        QTest::addRow("three decimals") << 9.125 << "9.125";
        QTest::addRow("smallest") << 0.0001 << "0.0001";
    }

    void ratesWithTheirOwnDigits()
    {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QCOMPARE(rateText(rate), text);
    }

    void emptyOrMissingJournalHasNoRows()
    {
        // Both an empty byte array and a file that does not exist yield no rows.
        QVERIFY(historyRows(readOrderJournal(QByteArray())).isEmpty());
        QVERIFY(
            historyRows(readOrderJournalFile(QStringLiteral("/nonexistent/OrderJournal.jsonl"))).isEmpty());
        // Totals of no rows equal the default totals, which is also what the range with no orders
        // expects.
        QCOMPARE(historyTotals({}), HistoryTotals{});
    }

    void csvQuotesTextAndFixesAmounts()
    {
        // A row with every field set, including a purpose holding both quotes and a comma. The
        // other rows copy it and then clear or change only the rate and the purpose.
        HistoryRow row{QDateTime(QDate(2026, 12, 16), QTime(6, 0, 2, 125), Qt::OffsetFromUTC, -8 * 3600),
                       7,
                       QStringLiteral("B"),
                       10.99,
                       QStringLiteral("say \"hi\", then"),
                       dollars(25),
                       dollars(12.5),
                       QStringLiteral("bought"),
                       kAccountA,
                       kReal,
                       QStringLiteral("k7"),
                       false};
        HistoryRow unrated = row;
        unrated.rate.reset();
        unrated.purpose.clear();
        HistoryRow precise = unrated;
        precise.rate = 13.5679;
        HistoryRow tailed = unrated;
        tailed.rate = 23.580000000000002;
        // Inner quotes are doubled and the field is quoted. An absent rate and an empty purpose
        // give empty fields. Amounts always have two decimals, and lines end in CRLF. The account,
        // service and key are not columns.
        QCOMPARE(historyCsv({row, unrated, precise, tailed}),
                 QByteArray(
                     "time,loan id,grade,rate,purpose,requested,invested,status\r\n"
                     "2026-12-16T06:00:02.125-08:00,7,B,10.99,\"say \"\"hi\"\", then\",25.00,12.50,bought\r\n"
                     "2026-12-16T06:00:02.125-08:00,7,B,,,25.00,12.50,bought\r\n"
                     "2026-12-16T06:00:02.125-08:00,7,B,13.5679,,25.00,12.50,bought\r\n"
                     "2026-12-16T06:00:02.125-08:00,7,B,23.58,,25.00,12.50,bought\r\n"));
    }

    // Which entries the choice offers and which rows each shows. An empty account or service is one the
    // program cannot know (no config.txt, an unusable Companion.cfg).
    void rowsOfAnOwner_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QStringList>("owners");
        QTest::addColumn<QString>("chosen"); // one of the owners, or "All accounts and services"
        QTest::addColumn<QString>("rows");
        QTest::addColumn<double>("invested");

        const QString a = QStringLiteral("Account 1234678 at ");
        const QString b = QStringLiteral("Account 5550001 at ");
        // With the current service known, lines without a service count as that service's, so loan
        // 11 joins 12 for 50 invested. The current owner is offered first.
        QTest::addRow("at the real service the old lines are the real service's")
            << kAccountA << kReal << QStringList{a + kReal, a + kMarket, b + kReal} << a + kReal
            << QStringLiteral("12 11") << 50.0;
        // At kMarket the old lines join the market instead. Account B's old loan 15 then gives it
        // a market entry as well as a real one.
        QTest::addRow("at the market the old lines are the market's")
            << kAccountA << kMarket << QStringList{a + kMarket, a + kReal, b + kMarket, b + kReal}
            << a + kMarket << QStringLiteral("13 11") << 50.0;
        // Account B at the real service shows 15 and 14, but only 14 was bought, so 25 is
        // invested.
        QTest::addRow("another account at the current service")
            << kAccountA << kReal << QStringList{a + kReal, a + kMarket, b + kReal} << b + kReal
            << QStringLiteral("15 14") << 25.0;
        QTest::addRow("the current account at another service")
            << kAccountA << kReal << QStringList{a + kReal, a + kMarket, b + kReal} << a + kMarket
            << QStringLiteral("13") << 25.0;
        // All the rows, newest first. Four loans were bought at 25 each for 100; loan 15 adds
        // nothing.
        QTest::addRow("all") << kAccountA << kReal << QStringList{a + kReal, a + kMarket, b + kReal}
                             << kAllOwnersLabel << QStringLiteral("15 14 13 12 11") << 100.0;
        // An account that is absent from the journal is still offered first, with no rows. The
        // others follow ordered by account and then by service, as in every case here.
        QTest::addRow("an account without orders yet comes first, with none")
            << QStringLiteral("777") << kReal
            << QStringList{QStringLiteral("Account 777 at ") + kReal, a + kMarket, a + kReal, b + kReal}
            << QStringLiteral("Account 777 at ") + kReal << QString() << 0.0;
        const QString aOld = QStringLiteral("Account 1234678, service not recorded");
        const QString bOld = QStringLiteral("Account 5550001, service not recorded");
        // With the service unknown, lines without a service are merged into no service. Account
        // A's loan 11 becomes the current entry of its own, and account B's loan 15 gets a
        // separate entry.
        QTest::addRow("service unknown: the old lines stand apart")
            << kAccountA << QString() << QStringList{aOld, a + kMarket, a + kReal, bOld, b + kReal} << aOld
            << QStringLiteral("11") << 25.0;
        // With no account known, no entry is put first. Lines without a service still count as the
        // known service's, so B at the real service shows 15 and 14.
        QTest::addRow("account unknown: no current entry")
            << QString() << kReal << QStringList{a + kMarket, a + kReal, b + kReal} << b + kReal
            << QStringLiteral("15 14") << 25.0;
    }

    void rowsOfAnOwner()
    {
        QFETCH(QString, account);
        QFETCH(QString, service);
        QFETCH(QStringList, owners);
        QFETCH(QString, chosen);
        QFETCH(QString, rows);
        QFETCH(double, invested);

        const QList<HistoryRow> all = historyRows(readOrderJournal(twoAccountsJournal()));
        QCOMPARE(all.size(), 5);
        // The empty third field is the problem text, which is not used by the filtering.
        CurrentOwner current{known(account), known(service), {}};
        const QList<OrderOwner> found = orderOwners(all, current);
        QStringList labels;
        for (const OrderOwner &owner : found)
            labels << ownerLabel(owner);
        QCOMPARE(labels, owners);

        std::optional<OrderOwner> owner;
        // The label kAllOwnersLabel stands for no owner: owner stays empty, and rowsOf then
        // returns every row.
        if (chosen != kAllOwnersLabel) {
            QVERIFY(labels.contains(chosen));
            owner = found.at(labels.indexOf(chosen));
        }
        // rowsOf is given the current service so it can place the rows that have no recorded
        // service.
        const QList<HistoryRow> shown = rowsOf(all, owner, current.service);
        QCOMPARE(loans(shown), rows);
        QCOMPARE(historyTotals(shown).invested.value(), dollars(invested));
    }

    // An owner chosen earlier stays offered when the journal no longer shows it, among the others.
    void keptOwnerStaysAmongTheOthers()
    {
        const QList<HistoryRow> all = historyRows(readOrderJournal(twoAccountsJournal()));
        const CurrentOwner current{kAccountB, kReal, {}};
        // An owner kept from an earlier choice but absent from the journal. It is offered after
        // the journal's owners and shows no rows.
        const OrderOwner gone{QStringLiteral("3000"), kReal};
        QCOMPARE(orderOwners(all, current, gone),
                 QList<OrderOwner>({{kAccountB, kReal}, {kAccountA, kMarket}, {kAccountA, kReal}, gone}));
        QVERIFY(rowsOf(all, gone, current.service).isEmpty());
        // Kept and current at once: offered once.
        QCOMPARE(orderOwners(all, current, OrderOwner{kAccountB, kReal}).count(OrderOwner{kAccountB, kReal}),
                 1);
    }

    // The current account is config.txt's as the tools read it; the service is Companion.cfg's or the
    // real one. What cannot be read is said in one line, and everything is then shown.
    void currentOwnerFromTheFiles_data()
    {
        QTest::addColumn<QByteArray>("config");    // "-": no file, "|": a FIFO of that name
        QTest::addColumn<QByteArray>("companion"); // "-": no file
        QTest::addColumn<QString>("account");      // empty: not known
        QTest::addColumn<QString>("service");      // empty: not known
        QTest::addColumn<QString>("problem");      // the start of the line; empty: none

        // The account is the second line, with its surrounding spaces and CRLF removed, so it
        // matches kAccountA.
        const QByteArray config = "key\r\n 1234678 \r\nv1\r\n6789123\r\n25\r\n100\r\n";
        QTest::addRow("saved settings, no Companion.cfg: the real service")
            << config << QByteArray("-") << kAccountA << kReal << QString();
        QTest::addRow("the local market of Companion.cfg")
            << config << QByteArray("# demo\nbase=http://127.0.0.1:8080\n") << kAccountA << kMarket
            << QString();
        // Without config.txt the account is unknown, but with no Companion.cfg the service is
        // still the real one.
        QTest::addRow("nothing saved yet")
            << QByteArray("-") << QByteArray("-") << QString() << kReal
            << QStringLiteral("No account number is saved in config.txt. The orders of every");
        // A second line of only spaces counts as no account number.
        QTest::addRow("an empty account number")
            << QByteArray("key\r\n  \r\n") << QByteArray("-") << QString() << kReal
            << QStringLiteral("No account number is saved in config.txt.");
        QTest::addRow("config.txt cannot be read") << QByteArray("|") << QByteArray("-") << QString() << kReal
                                                   << QStringLiteral("Cannot read config.txt: ");
        // A base that is neither http nor https leaves the service unknown, while the account is
        // still read.
        QTest::addRow("Companion.cfg without a usable base")
            << config << QByteArray("base=ftp://example.com\n") << kAccountA << QString()
            << QStringLiteral("Companion.cfg: base must be an http or https address");
        // When both files fail, the Companion.cfg message comes first, and the config.txt one
        // follows after "; ".
        QTest::addRow("neither file usable")
            << QByteArray("|") << QByteArray("nothing here\n") << QString() << QString()
            << QStringLiteral("Companion.cfg holds no base=<address> line; remove the file to use the real "
                              "service; Cannot read config.txt: ");
    }

    void currentOwnerFromTheFiles()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, companion);
        QFETCH(QString, account);
        QFETCH(QString, service);
        QFETCH(QString, problem);

        // Fresh directories for each row: config.txt is read from the working directory, and
        // Companion.cfg from the program directory.
        QTemporaryDir root;
        const Directories dirs{root.path() + "/prog/", root.path() + "/work/"};
        QVERIFY(QDir().mkpath(dirs.program) && QDir().mkpath(dirs.working));
        // A FIFO named config.txt exists, yet reading it fails, which gives the "cannot read"
        // case.
        if (config == "|")
            QCOMPARE(::mkfifo(QFile::encodeName(dirs.workingFile(QStringLiteral("config.txt"))), 0600), 0);
        else if (config != "-")
            writeFileAtomic(dirs.workingFile(QStringLiteral("config.txt")), config, FileErrors::Stream);
        if (companion != "-")
            writeFileAtomic(dirs.programFile(QStringLiteral("Companion.cfg")), companion, FileErrors::Stream);

        const CurrentOwner current = currentOrderOwner(dirs);
        QCOMPARE(current.account, known(account));
        QCOMPARE(current.service, known(service));
        // owner() is present only when both the account and the service are known.
        QCOMPARE(current.owner().has_value(), !account.isEmpty() && !service.isEmpty());
        if (problem.isEmpty()) {
            QCOMPARE(current.problem, QString());
        } else {
            // Only the start and the fixed ending are compared, since the rest, such as the reason
            // a read failed, is not fixed by the table.
            QVERIFY2(current.problem.startsWith(problem), qPrintable(current.problem));
            QVERIFY2(current.problem.endsWith(
                         QStringLiteral(". The orders of every account and service are shown.")),
                     qPrintable(current.problem));
        }
    }
};

int main(int argc, char *argv[])
{
    // Before Qt reads the zone: the fixture's days are those of its -08:00 offset.
    setenv("TZ", "America/Los_Angeles", 1);
    // tzset makes the C library take up the new TZ before QCoreApplication is created.
    tzset();
    QCoreApplication app(argc, argv);
    // The default locale is fixed because the totals texts expect US separators; the German case
    // passes its locale explicitly.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestPurchaseHistory test;
    // This records the source directory, so that QFINDTESTDATA in journalBytes can find
    // data/OrderJournal.jsonl.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_purchasehistory.moc"
