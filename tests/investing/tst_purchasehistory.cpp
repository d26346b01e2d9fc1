// The purchase history from a journal with a partial fill, a failed order, a bad line, an order settled
// from the notes after a time-out, an unsettled intent and a torn last line.
#include "investing/PurchaseHistory.h"
#include "platform/TextFile.h"

#include <QtTest>

Q_DECLARE_METATYPE(HistoryTotals)

namespace {

QString describe(const QList<HistoryRow> &rows)
{
    QStringList parts;
    for (const HistoryRow &row : rows)
        parts << QStringLiteral("%1 %2 %3").arg(row.loanId).arg(row.invested).arg(row.status);
    return parts.join(QStringLiteral("; "));
}

QByteArray journalBytes()
{
    return readWholeFile(QFINDTESTDATA("data/OrderJournal.jsonl"), FileErrors::Stream);
}

} // namespace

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

        const QString all = QStringLiteral("401 0 pending; 301 25 bought; 201 0 failed; 101 25 bought; "
                                           "102 12.5 bought");
        QTest::addRow("whole journal, newest first, torn outcome ignored")
            << QDate() << QDate() << all
            << HistoryTotals{3, 62.5, (10.5 * 25 + 14.0 * 12.5 + 11.5 * 25) / 62.5}
            << HistorySeries{{"B", 50.0}, {"C", 12.5}} << HistorySeries{{"2026-11", 37.5}, {"2026-12", 25.0}};
        QTest::addRow("December up to the 15th")
            << QDate(2026, 12, 1) << QDate(2026, 12, 15) << QStringLiteral("301 25 bought; 201 0 failed")
            << HistoryTotals{1, 25.0, 11.5} << HistorySeries{{"B", 25.0}} << HistorySeries{{"2026-12", 25.0}};
        QTest::addRow("only the unsettled order: nothing bought, no average")
            << QDate(2026, 12, 16) << QDate() << QStringLiteral("401 0 pending") << HistoryTotals{0, 0.0, {}}
            << HistorySeries{} << HistorySeries{};
        QTest::addRow("November, both ends on the same day")
            << QDate(2026, 11, 3) << QDate(2026, 11, 3) << QStringLiteral("101 25 bought; 102 12.5 bought")
            << HistoryTotals{2, 37.5, (10.5 * 25 + 14.0 * 12.5) / 37.5}
            << HistorySeries{{"B", 25.0}, {"C", 12.5}} << HistorySeries{{"2026-11", 37.5}};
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

        const QList<HistoryRow> shown = rowsBetween(historyRows(readOrderJournal(journalBytes())), from, to);
        QCOMPARE(describe(shown), rows);
        const HistoryTotals got = historyTotals(shown);
        QCOMPARE(got.notes, totals.notes);
        QCOMPARE(got.invested, totals.invested);
        QCOMPARE(got.averageRate.has_value(), totals.averageRate.has_value());
        if (totals.averageRate)
            QVERIFY(qFuzzyCompare(*got.averageRate, *totals.averageRate));
        QCOMPARE(investedByGrade(shown), byGrade);
        QCOMPARE(investedByMonth(shown), byMonth);
    }

    void rowCarriesTheOrdersFields()
    {
        const QList<HistoryRow> rows = historyRows(readOrderJournal(journalBytes()));
        const HistoryRow &first = rows.constFirst();
        QCOMPARE(first.time,
                 QDateTime::fromString(QStringLiteral("2026-12-16T06:00:02.125-08:00"), Qt::ISODateWithMs));
        QCOMPARE(first.grade, QStringLiteral("D"));
        QCOMPARE(first.rate, std::optional<double>(18.0));
        QCOMPARE(first.purpose, QString());
        QCOMPARE(first.requested, 25.0);
    }

    void emptyOrMissingJournalHasNoRows()
    {
        QVERIFY(historyRows(readOrderJournal(QByteArray())).isEmpty());
        QVERIFY(
            historyRows(readOrderJournalFile(QStringLiteral("/nonexistent/OrderJournal.jsonl"))).isEmpty());
        QCOMPARE(historyTotals({}), HistoryTotals{});
    }

    void csvQuotesTextAndFixesAmounts()
    {
        HistoryRow row{QDateTime(QDate(2026, 12, 16), QTime(6, 0, 2, 125), Qt::OffsetFromUTC, -8 * 3600),
                       7,
                       QStringLiteral("B"),
                       10.99,
                       QStringLiteral("say \"hi\", then"),
                       25,
                       12.5,
                       QStringLiteral("bought")};
        HistoryRow unrated = row;
        unrated.rate.reset();
        unrated.purpose.clear();
        QCOMPARE(historyCsv({row, unrated}),
                 QByteArray(
                     "time,loan id,grade,rate,purpose,requested,invested,status\r\n"
                     "2026-12-16T06:00:02.125-08:00,7,B,10.99,\"say \"\"hi\"\", then\",25.00,12.50,bought\r\n"
                     "2026-12-16T06:00:02.125-08:00,7,B,,,25.00,12.50,bought\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestPurchaseHistory)
#include "tst_purchasehistory.moc"
