// The notice after a real buyer's run, and the next trigger time the tray shows.
#include "Dollars.h"
#include "investing/RunNotices.h"

#include <QtTest>

namespace {

// The trigger time of every run under test. In the cases below, journal entries stamped before it
// belong to earlier runs, and the notice body prints it as 06:00:00.
const QDateTime kRunStart(QDate(2026, 12, 16), QTime(6, 0, 0));

// Builds one journal intent line for order `key`, with one JournalOrder per loan id. Each order
// asks $25 with the same fixed grade, purpose, rate and term, so orders differ only in their loan
// ids.
QByteArray intent(const char *key, const QDateTime &time, QList<qint64> loans)
{
    QList<JournalOrder> orders;
    for (qint64 loan : loans)
        orders.append({loan, dollars(25), "B", "B1", "car", 10.0, 36});
    return journalIntentLine(key, time, "1", std::nullopt, orders);
}

// Builds an "answered" outcome line with one confirmation per (loan, amount) pair, each requested
// at $25. An amount of 0 records a note not bought, and 12.5 a part fill.
QByteArray answered(const char *key, const QDateTime &time, QList<QPair<qint64, double>> invested)
{
    QList<JournalConfirmation> confirmations;
    for (const auto &[loan, amount] : invested)
        confirmations.append({loan, dollars(25), dollars(amount), {}});
    return journalOutcomeLine(key, time, JournalStatus::answered, 1, confirmations);
}

// Prosper's bids: "PENDING", "INVESTED" (with the amount placed) or "EXPIRED".
QByteArray bids(const char *key, const QDateTime &time, const QString &status,
                QList<QPair<qint64, const char *>> states)
{
    QList<JournalConfirmation> confirmations;
    for (const auto &[loan, state] : states) {
        // Only the "INVESTED" state records $25 invested. "PENDING" and "EXPIRED" both record 0,
        // so the state string carried in the confirmation is what tells them apart.
        const bool invested = qstrcmp(state, "INVESTED") == 0;
        confirmations.append({loan, dollars(25), dollars(invested ? 25 : 0), {QString::fromLatin1(state)}});
    }
    // The order id is "ord-" followed by the key. The trailing "order" text is passed only for a
    // settled outcome and is empty otherwise.
    return journalOutcomeLine(key, time, status, std::nullopt, confirmations, {},
                              QStringLiteral("ord-%1").arg(key),
                              status == JournalStatus::settled ? QStringLiteral("order") : QString());
}

} // namespace

class TestRunNotices : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the raw journal bytes, the run's LoansBought.txt text, and the expected
    // summary and body. An empty summary and body mean no notice at all.
    void noticeText_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<QByteArray>("loansBought");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");

        // `t` is two seconds after the trigger, so this run's orders fall after kRunStart.
        // `earlier` is a whole order a day before whose two $25 notes must not be counted.
        const QDateTime t = kRunStart.addSecs(2);
        const QByteArray earlier = intent("old", kRunStart.addDays(-1), {1, 2}) +
                                   answered("old", kRunStart.addDays(-1), {{1, 25.0}, {2, 25.0}});
        // Order a invests 25 + 25 + 0, which is 2 notes, and order b invests 25 + 25, another 2.
        // That gives 4 notes and $100.00, while the LoansBought text mentions only loan 3.
        QTest::addRow("four notes in two orders, earlier runs not counted")
            << earlier + intent("a", t, {3, 4, 5}) + answered("a", t, {{3, 25.0}, {4, 25.0}, {5, 0.0}}) +
                   intent("b", t.addSecs(1), {6, 7}) + answered("b", t.addSecs(1), {{6, 25.0}, {7, 25.0}})
            << QByteArray("Loan 3 requested 25 invested 25\r\n") << QStringLiteral("Bought 4 notes")
            << QStringLiteral("$100.00 invested at the 06:00:00 trigger");
        // A part fill still counts as a note, and the body shows the $12.50 invested rather than
        // the $25 requested.
        QTest::addRow("one note, part filled")
            << intent("a", t, {3}) + answered("a", t, {{3, 12.5}}) << QByteArray()
            << QStringLiteral("Bought 1 note") << QStringLiteral("$12.50 invested at the 06:00:00 trigger");
        // A confirmation with 0 invested is no bought note, so an answered order alone gives no
        // notice.
        QTest::addRow("nothing invested: no notice")
            << intent("a", t, {3}) + answered("a", t, {{3, 0.0}})
            << QByteArray("Loan 3 requested 25 invested 0\r\n") << QString() << QString();
        QTest::addRow("no order at all: no notice")
            << earlier << QByteArray("No loan passed the filter\r\n") << QString() << QString();
        // With an empty journal, LoansBought's first line gives the notice. Its "Error: " prefix
        // is dropped, and the second line "more" is ignored.
        QTest::addRow("the buyer's error line")
            << QByteArray() << QByteArray("Error: The API key in config.txt is empty\r\nmore\r\n")
            << QStringLiteral("Buy failed") << QStringLiteral("The API key in config.txt is empty");
        // For a failed order, LoansBought's first line is preferred over the journal's reason
        // "refused".
        QTest::addRow("a failed order with the buyer's first line")
            << intent("a", t, {3}) + journalOutcomeLine("a", t, JournalStatus::failed, {}, {}, "refused")
            << QByteArray("Order refused\r\n") << QStringLiteral("Buy failed")
            << QStringLiteral("Order refused");
        // With no LoansBought text, the failed outcome's own reason becomes the body.
        QTest::addRow("a failed order and no LoansBought.txt of this run")
            << intent("a", t, {3}) +
                   journalOutcomeLine("a", t, JournalStatus::failed, {}, {}, "Cannot connect")
            << QByteArray() << QStringLiteral("Buy failed") << QStringLiteral("Cannot connect");
        // An unknown status gives no notice even though LoansBought names the loan.
        QTest::addRow("unknown outcome: nothing sure to tell")
            << intent("a", t, {3}) + journalOutcomeLine("a", t, JournalStatus::unknown, {}, {}, "timed out")
            << QByteArray("Loan 3 unknown\r\n") << QString() << QString();
        // A bought note in one order outweighs a failed second order in the same run.
        QTest::addRow("bought wins over a failed second order")
            << intent("a", t, {3}) + answered("a", t, {{3, 25.0}}) + intent("b", t, {4}) +
                   journalOutcomeLine("b", t, JournalStatus::failed, {}, {}, "refused")
            << QByteArray() << QStringLiteral("Bought 1 note")
            << QStringLiteral("$25.00 invested at the 06:00:00 trigger");
        // A hand-written outcome line invests 1e19, beyond what the dollar type holds. The row
        // expects no notice, so that amount is not taken from the journal.
        QTest::addRow("an amount beyond any dollars is not read from the journal")
            << intent("a", t, {3}) +
                   QByteArray(R"({"v":1,"type":"outcome","time":"2026-12-16T06:00:02.000-08:00","key":"a",)"
                              R"("status":"answered","confirmations":[{"loanId":3,"requestedAmount":25,)"
                              R"("investedAmount":1e19,"executionStatus":[]}]})"
                              "\n")
            << QByteArray("Loan 3 requested 25 invested 1e19\r\n") << QString() << QString();
        // Held as a QString so it can be passed as the status argument of bids().
        const QString pending = JournalStatus::pending;
        // Three pending bids of $25 each sum to $75.00. Pending bids are counted as listings, not
        // notes.
        QTest::addRow("bids still pending when the run ends")
            << intent("a", t, {3, 4, 5}) +
                   bids("a", t, pending, {{3, "PENDING"}, {4, "PENDING"}, {5, "PENDING"}})
            << QByteArray("Loan 3 requested 25 invested 0 PENDING\r\n") << QStringLiteral("Bids pending")
            << QStringLiteral("$75.00 on 3 listings");
        // A single listing takes the singular word "listing".
        QTest::addRow("one bid pending")
            << intent("a", t, {3}) + bids("a", t, pending, {{3, "PENDING"}}) << QByteArray()
            << QStringLiteral("Bids pending") << QStringLiteral("$25.00 on 1 listing");
        // The first order failed as a whole, but the second left a bid pending, so the summary is
        // "Bids pending" rather than "Buy failed". LoansBought's error line is not used.
        QTest::addRow("pending after an order refused whole: not a failed buy")
            << intent("a", t, {3, 4}) + journalOutcomeLine("a", t, JournalStatus::failed, {}, {}, "ORD0019") +
                   intent("b", t.addSecs(1), {4}) + bids("b", t.addSecs(1), pending, {{4, "PENDING"}})
            << QByteArray("Error: some bids are pending\r\n") << QStringLiteral("Bids pending")
            << QStringLiteral("$25.00 on 1 listing");
        // Loan 3 invested gives 1 note and $25.00. Loans 5 and 6 pending give $50.00 on 2
        // listings, and expired loan 4 appears in neither count.
        QTest::addRow("bought, expired and pending in one order")
            << intent("a", t, {3, 4, 5, 6}) +
                   bids("a", t, pending, {{3, "INVESTED"}, {4, "EXPIRED"}, {5, "PENDING"}, {6, "PENDING"}})
            << QByteArray() << QStringLiteral("Bought 1 note")
            << QStringLiteral("$25.00 invested at the 06:00:00 trigger, $50.00 pending on 2 listings");
        // The pending outcome lists only loan 3, yet loan 4 from the intent is also counted as
        // pending: 2 × $25 = $50.00.
        QTest::addRow("a bid the pending outcome leaves out is pending")
            << intent("a", t, {3, 4}) + bids("a", t, pending, {{3, "PENDING"}}) << QByteArray()
            << QStringLiteral("Bids pending") << QStringLiteral("$50.00 on 2 listings");
        const QDateTime before = kRunStart.addDays(-1);
        // The earlier run's bids are settled at `t`, inside this run. Loans 1 and 3 invested give
        // 2 notes and $50.00, and the body still names this run's trigger time.
        QTest::addRow("an earlier run's bids settled by this run: what they invested")
            << intent("old", before, {1, 2, 3}) +
                   bids("old", before, pending, {{1, "PENDING"}, {2, "PENDING"}, {3, "PENDING"}}) +
                   bids("old", t, JournalStatus::settled, {{1, "INVESTED"}, {2, "EXPIRED"}, {3, "INVESTED"}})
            << QByteArray() << QStringLiteral("Bought 2 notes")
            << QStringLiteral("$50.00 invested at the 06:00:00 trigger");
        // One note from the earlier run's settlement plus two from this run's own order give 3
        // notes and $75.00.
        QTest::addRow("an earlier run's bids settled by this run, and this run's own")
            << intent("old", before, {1}) + bids("old", before, pending, {{1, "PENDING"}}) +
                   bids("old", t, JournalStatus::settled, {{1, "INVESTED"}}) + intent("a", t, {3, 4}) +
                   bids("a", t, JournalStatus::answered, {{3, "INVESTED"}, {4, "INVESTED"}})
            << QByteArray() << QStringLiteral("Bought 3 notes")
            << QStringLiteral("$75.00 invested at the 06:00:00 trigger");
        // The settlement is stamped one minute after `before`, still well ahead of kRunStart, so
        // it belongs to no part of this run.
        QTest::addRow("an earlier run's bids settled before this run: not told again")
            << intent("old", before, {1}) +
                   bids("old", before.addSecs(60), JournalStatus::settled, {{1, "INVESTED"}})
            << QByteArray() << QString() << QString();
        // The outcome line falls inside this run, but its bids are only pending, so there is
        // nothing to report.
        QTest::addRow("an earlier run's bids still pending: nothing to tell")
            << intent("old", before, {1}) + bids("old", t, pending, {{1, "PENDING"}}) << QByteArray()
            << QString() << QString();
        // Unlike the settled bids rows, this settled outcome is written without the order id and
        // the trailing "order" text that bids() adds, and it gives no notice.
        QTest::addRow("an earlier run's order settled from the notes: not told")
            << intent("old", before, {1}) +
                   journalOutcomeLine("old", before, JournalStatus::unknown, {}, {}, "timed out") +
                   journalOutcomeLine("old", t, JournalStatus::settled, {},
                                      {{1, dollars(25), dollars(25), {}}})
            << QByteArray("No loan passed the filter\r\n") << QString() << QString();
        // An empty failure reason with no LoansBought text falls back to a fixed body.
        QTest::addRow("a failed order that gives no reason")
            << intent("a", t, {3}) + journalOutcomeLine("a", t, JournalStatus::failed, {}, {}, "")
            << QByteArray() << QStringLiteral("Buy failed") << QStringLiteral("The buyer gave no reason");
    }

    // Reads the journal bytes into entries, builds the notice for the kRunStart run, and compares
    // both parts of it.
    void noticeText()
    {
        QFETCH(QByteArray, journal);
        QFETCH(QByteArray, loansBought);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        const RunNotice notice = runNotice(readOrderJournal(journal), kRunStart, loansBought);
        QCOMPARE(notice.summary, summary);
        QCOMPARE(notice.body, body);
        // The title and the details under it share no word: neither repeats the other.
        const QRegularExpression wordBreak(QStringLiteral("[^\\w$.]+"));
        // Splitting on anything but word characters, "$" and "." keeps an amount like "$25.00" as
        // one word. Case is ignored.
        const QStringList titleWords = summary.toLower().split(wordBreak, Qt::SkipEmptyParts);
        // For example, "Bought 4 notes" and "$100.00 invested at the 06:00:00 trigger" share no
        // word. Any shared word fails the row and prints that word.
        for (const QString &word : body.toLower().split(wordBreak, Qt::SkipEmptyParts))
            QVERIFY2(!titleWords.contains(word), qPrintable(word));
    }

    // Sums past what Decimal holds, which only a damaged journal reaches, say so instead of failing.
    void largeSums_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("notes");
        QTest::addColumn<QString>("dollars");
        // Each row puts `notes` confirmations of `amount` into one entry. Nine lines of 1e12 still
        // fit, while ten exceed the range and are shown as "more than" a fixed bound.
        QTest::addRow("the largest amount a line holds")
            << 1e12 << 1 << QStringLiteral("$1,000,000,000,000.00");
        QTest::addRow("nine of them") << 1e12 << 9 << QStringLiteral("$9,000,000,000,000.00");
        QTest::addRow("ten: past the range")
            << 1e12 << 10 << QStringLiteral("more than $9,223,372,036,854.77");
        // Ten lines of 922337203685.47 sum exactly in cents to 9,223,372,036,854.70, just inside
        // the range.
        QTest::addRow("cents next to the range")
            << 922337203685.47 << 10 << QStringLiteral("$9,223,372,036,854.70");
    }
    // Builds an answered entry directly instead of through journal text, then compares the body up
    // to " invested".
    void largeSums()
    {
        QFETCH(double, amount);
        QFETCH(int, notes);
        QFETCH(QString, dollars);
        JournalEntry entry;
        entry.time = kRunStart;
        entry.status = JournalStatus::answered;
        for (int i = 0; i < notes; ++i)
            entry.confirmations.append({i + 1, ::dollars(amount), ::dollars(amount), {}});
        const QString body = runNotice({entry}, kRunStart, {}).body;
        QCOMPARE(body.left(body.indexOf(QStringLiteral(" invested"))), dollars);
    }

    // TriggerValues holds four hour, minute, second triples. Each row gives the current time and
    // the next trigger expected after it.
    void nextTrigger_data()
    {
        QTest::addColumn<TriggerValues>("values");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QTime>("next");

        // Triggers at 06:00:00, 10:00:00, 14:00:00 and 18:00:00.
        const TriggerValues four{6, 0, 0, 10, 0, 0, 14, 0, 0, 18, 0, 0};
        QTest::addRow("later today") << four << QTime(9, 0, 0) << QTime(10, 0, 0);
        // The next trigger must be strictly after now, so a trigger at exactly 10:00:00 yields
        // 14:00:00.
        QTest::addRow("the trigger second itself is past") << four << QTime(10, 0, 0) << QTime(14, 0, 0);
        QTest::addRow("after the last: tomorrow's first") << four << QTime(19, 0, 0) << QTime(6, 0, 0);
        // The triples are not sorted. From 12:30:14 the nearest later one is the fourth, 12:30:15.
        QTest::addRow("fields in any order") << TriggerValues{18, 0, 0, 6, 0, 0, 23, 59, 59, 12, 30, 15}
                                             << QTime(12, 30, 14) << QTime(12, 30, 15);
        // 25:00:00, 07:61:00 and 09:00:60 are dropped, so only 08:00:00 remains after 07:00:00.
        QTest::addRow("invalid times are skipped")
            << TriggerValues{25, 0, 0, 7, 61, 0, 8, 0, 0, 9, 0, 60} << QTime(7, 0, 0) << QTime(8, 0, 0);
        // With no valid triple the result is empty.
        QTest::addRow("none valid") << TriggerValues{24, 0, 0, 24, 0, 0, 24, 0, 0, 24, 0, 0} << QTime(7, 0, 0)
                                    << QTime();
    }

    void nextTrigger()
    {
        QFETCH(TriggerValues, values);
        QFETCH(QTime, now);
        QFETCH(QTime, next);
        // value_or maps an empty result to a null QTime, so the "none valid" row compares equal.
        QCOMPARE(nextTriggerTime(values, now).value_or(QTime()), next);
    }
};

QTEST_GUILESS_MAIN(TestRunNotices)
#include "tst_runnotices.moc"
