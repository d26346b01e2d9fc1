// The order journal read back after crashes and damage, and written the way the buyer writes it.
#include "Dollars.h"
#include "account/OrderJournal.h"
#include "platform/AppError.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

// Builds one intent line for key with a fixed time, account 77 and a null portfolio, ending in a
// newline. loans is inserted as raw JSON, so a row can put any orders array there; the default is
// loan 1 for 25.
QByteArray intent(const char *key, const char *loans = "[{\"loanId\":1,\"requestedAmount\":25}]")
{
    return QByteArray(R"({"v":1,"type":"intent","time":"2026-12-16T01:01:02.125-08:00","key":")") + key +
           R"(","account":"77","portfolioId":null,"orders":)" + loans + "}\n";
}

// Builds one outcome line for key with the given status and a single confirmation of loan 1 for
// 25. invested is inserted as a raw number, with 25 by default so that the loan counts as bought.
QByteArray outcome(const char *key, const char *status, const char *invested = "25")
{
    return QByteArray(R"({"v":1,"type":"outcome","time":"2026-12-16T01:01:03.000-08:00","key":")") + key +
           R"(","status":")" + status +
           R"(","confirmations":[{"loanId":1,"requestedAmount":25,"investedAmount":)" + invested +
           R"(,"executionStatus":["ORDER_FULFILLED"]}]})" + "\n";
}

// "key status settled bought-loans" per entry, entries joined by " | ".
QString summary(const QList<JournalEntry> &entries)
{
    // A missing status prints as "-", and only confirmations with a positive invested amount are
    // listed as bought. For example, intent("a") + outcome("a", "unknown", "0") gives "a unknown
    // open []".
    QStringList parts;
    for (const JournalEntry &e : entries) {
        QStringList bought;
        for (const JournalConfirmation &c : e.confirmations) {
            if (c.investedAmount.isPositive())
                bought << QString::number(c.loanId);
        }
        parts << QStringLiteral("%1 %2 %3 [%4]")
                     .arg(e.key, e.status.isEmpty() ? QStringLiteral("-") : e.status,
                          e.settled() ? QStringLiteral("settled") : QStringLiteral("open"), bought.join(','));
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class TestOrderJournal : public QObject
{
    Q_OBJECT

private slots:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addRow("empty") << QByteArray() << QString();
        // An answered outcome settles the order, and loan 1 shows as bought because its invested
        // amount is 25.
        QTest::addRow("answered") << intent("a") + outcome("a", "answered") << "a answered settled [1]";
        QTest::addRow("unsettled intent") << intent("a") << "a - open []";
        // An unknown status with nothing invested leaves the order open.
        QTest::addRow("only unknown stays open")
            << intent("a") + outcome("a", "unknown", "0") << "a unknown open []";
        // A later outcome overrides an earlier one, both in status and in the bought loans.
        QTest::addRow("last outcome wins")
            << intent("a") + outcome("a", "unknown", "0") + outcome("a", "settled")
            << "a settled settled [1]";
        QTest::addRow("failed is settled")
            << intent("a") + outcome("a", "failed", "0") << "a failed settled []";
        // Removing just the final newline is enough for the last line to count as torn, so the
        // whole outcome is dropped.
        QTest::addRow("torn last line: the outcome cut short is not there")
            << intent("a") + outcome("a", "answered").chopped(1) << "a - open []";
        QTest::addRow("torn last line mid-object") << intent("a") + intent("b").left(40) << "a - open []";
        // A line with an invalid byte in the middle is skipped, and the lines after it are still
        // read.
        QTest::addRow("bad middle line skipped")
            << intent("a") + "{\"v\":1,\"type\":\"outc\xff\n" + intent("b") + outcome("b", "answered")
            << "a - open [] | b answered settled [1]";
        // A JSON array and an empty line are both passed over without ending the read.
        QTest::addRow("a line that is not an object")
            << intent("a") + "[1,2]\n\n" + outcome("a", "answered") << "a answered settled [1]";
        // An outcome whose key has no earlier intent creates no entry.
        QTest::addRow("outcome without intent ignored")
            << outcome("x", "answered") + intent("a") << "a - open []";
        QTest::addRow("unknown status ignored") << intent("a") + outcome("a", "maybe") << "a - open []";
        // An intent of another version is ignored entirely, so no entry exists and the summary is
        // empty.
        QTest::addRow("other version ignored") << intent("a").replace("\"v\":1", "\"v\":2") << QString();
        // One order with a loan id written as text makes the whole intent unreadable, so key a has
        // no entry at all.
        QTest::addRow("intent with an unreadable loan id skipped")
            << intent("a", "[{\"loanId\":\"1\",\"requestedAmount\":25}]") + intent("b") << "b - open []";
        // Two intents for one key still make a single entry, and the outcome after them settles
        // it.
        QTest::addRow("second intent of a key ignored")
            << intent("a") + intent("a", "[{\"loanId\":9,\"requestedAmount\":25}]") + outcome("a", "answered")
            << "a answered settled [1]";
        QTest::addRow("CR LF line ends") << intent("a").replace("}\n", "}\r\n") << "a - open []";
        // Orders a service settles later: open until a run reads their outcome from the service.
        const QByteArray pending =
            outcome("a", "pending").replace("\"status\"", "\"orderId\":\"067e-6162\",\"status\"");
        // A pending order stays open, yet loan 1 already shows as bought because its confirmation
        // invested 25.
        QTest::addRow("pending stays open, its placed bids count")
            << intent("a") + pending << "a pending open [1]";
        QTest::addRow("pending without its order name ignored")
            << intent("a") + outcome("a", "pending") << "a - open []";
        // An order name holding path characters makes the pending outcome unreadable, so the entry
        // has no status.
        QTest::addRow("order name that could leave a path ignored")
            << intent("a") + QByteArray(pending).replace("067e-6162", "../orders") << "a - open []";
        // The settled outcome replaces the pending one, and its confirmation with 0 invested
        // empties the bought list.
        QTest::addRow("pending then settled")
            << intent("a") + pending + outcome("a", "settled", "0") << "a settled settled []";
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(summary(readOrderJournal(bytes)), expected);
    }

    // Amounts are read to the nearest millionth; the buyers write whole cents, and any other amount of the
    // range is read too. One above 0 stays above 0: it still counts as a note bought.
    void amountsAsRead_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("read");
        QTest::addRow("whole") << QByteArray("25") << QByteArray("25");
        QTest::addRow("cents") << QByteArray("24.99") << QByteArray("24.99");
        // Amounts are rounded to six decimals, so the binary tail disappears and the amount is
        // read as 74.99.
        QTest::addRow("a binary tail") << QByteArray("74.99000000000001") << QByteArray("74.99");
        QTest::addRow("a tenth of a cent") << QByteArray("25.005") << QByteArray("25.005");
        // The seventh decimal 7 rounds the sixth up, giving 0.123457.
        QTest::addRow("finer than a millionth") << QByteArray("0.1234567") << QByteArray("0.123457");
        // 1e-9 would round to 0, but it is read as the smallest step 0.000001 instead, so the note
        // still counts as bought.
        QTest::addRow("a sliver above 0") << QByteArray("1e-9") << QByteArray("0.000001");
        QTest::addRow("zero") << QByteArray("0") << QByteArray("0");
        // The top of the range, 1e12, is read and written back as plain digits without an
        // exponent.
        QTest::addRow("the largest") << QByteArray("1e12") << QByteArray("1000000000000");
    }
    // The same written text is placed in the intent's requested amount and in the confirmation's
    // requested and invested amounts, and all three must read back as the same text.
    void amountsAsRead()
    {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, read);
        const QByteArray line = R"({"v":1,"type":"outcome","time":"2026-12-16T01:01:03.000-08:00","key":"a",)"
                                R"("status":"answered","confirmations":[{"loanId":1,"requestedAmount":)" +
                                written + R"(,"investedAmount":)" + written + R"(,"executionStatus":[]}]})" +
                                "\n";
        const QList<JournalEntry> entries = readOrderJournal(
            intent("a", ("[{\"loanId\":1,\"requestedAmount\":" + written + "}]").constData()) + line);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().orders.first().requestedAmount.text(), read);
        QCOMPARE(entries.first().confirmations.first().requestedAmount.text(), read);
        QCOMPARE(entries.first().confirmations.first().investedAmount.text(), read);
    }

    // A number beyond what a buyer can write is damage: the line holding it is refused as a whole, as an
    // unreadable one is, and the lines around it still count. The edges themselves are read.
    void outOfRange_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // Builds a valid intent whose single order has the given fields, followed by an answered
        // outcome. If the intent is refused there is no entry, so the expected summary is empty.
        const auto order = [](const char *fields) {
            return intent("a", QByteArray("[{") + fields + "}]") + outcome("a", "answered");
        };
        // Builds a valid intent followed by an answered outcome with the given confirmation and
        // any extra outcome fields. If the outcome is refused, the entry stays "a - open []".
        const auto answer = [](const char *confirmation, const char *more = "") {
            return intent("a") +
                   R"({"v":1,"type":"outcome","time":"2026-12-16T01:01:03.000-08:00","key":"a",)" +
                   R"("status":"answered")" + more + R"(,"confirmations":[{)" + confirmation +
                   R"(,"executionStatus":[]}]})" + "\n";
        };
        const QString refusedOrder;
        const QString refusedAnswer = QStringLiteral("a - open []");
        const QString read = QStringLiteral("a answered settled [1]");

        QTest::addRow("invested 1e19")
            << answer(R"("loanId":1,"requestedAmount":25,"investedAmount":1e19)") << refusedAnswer;
        QTest::addRow("invested negative")
            << answer(R"("loanId":1,"requestedAmount":25,"investedAmount":-25)") << refusedAnswer;
        // One cent above one trillion is refused, while exactly 1e12 is read.
        QTest::addRow("invested just above 1e12")
            << answer(R"("loanId":1,"requestedAmount":25,"investedAmount":1000000000000.01)")
            << refusedAnswer;
        QTest::addRow("invested 1e12 is read")
            << answer(R"("loanId":1,"requestedAmount":25,"investedAmount":1e12)") << read;
        QTest::addRow("confirmed requested 1e300")
            << answer(R"("loanId":1,"requestedAmount":1e300,"investedAmount":25)") << refusedAnswer;
        QTest::addRow("confirmed loan id 1e19")
            << answer(R"("loanId":1e19,"requestedAmount":25,"investedAmount":25)") << refusedAnswer;
        QTest::addRow("order instruction id 1e19")
            << answer(R"("loanId":1,"requestedAmount":25,"investedAmount":25)", R"(,"orderInstructId":1e19)")
            << refusedAnswer;
        QTest::addRow("order instruction id -1")
            << answer(R"("loanId":1,"requestedAmount":25,"investedAmount":25)", R"(,"orderInstructId":-1)")
            << refusedAnswer;
        // 2^53 is the largest loan or order number that is read.
        QTest::addRow("order instruction id 2^53 is read")
            << answer(R"("loanId":1,"requestedAmount":25,"investedAmount":25)",
                      R"(,"orderInstructId":9007199254740992)")
            << read;

        QTest::addRow("requested 1e19") << order(R"("loanId":1,"requestedAmount":1e19)") << refusedOrder;
        QTest::addRow("requested negative") << order(R"("loanId":1,"requestedAmount":-0.01)") << refusedOrder;
        QTest::addRow("loan id 0") << order(R"("loanId":0,"requestedAmount":25)") << refusedOrder;
        QTest::addRow("loan id -1e19") << order(R"("loanId":-1e19,"requestedAmount":25)") << refusedOrder;
        // 2^53 + 2 has an exact double and is still refused, so the limit is 2^53 itself, not
        // where doubles lose precision.
        QTest::addRow("loan id past 2^53")
            << order(R"("loanId":9007199254740994,"requestedAmount":25)") << refusedOrder;
        // A loan id with a fraction is refused in the journal.
        QTest::addRow("loan id 1.5") << order(R"("loanId":1.5,"requestedAmount":25)") << refusedOrder;
        // Rates must lie from 0 to 100: 100.5 and -1 are refused, 100 is read.
        QTest::addRow("rate 100.5") << order(R"("loanId":1,"requestedAmount":25,"intRate":100.5)")
                                    << refusedOrder;
        QTest::addRow("rate -1") << order(R"("loanId":1,"requestedAmount":25,"intRate":-1)") << refusedOrder;
        QTest::addRow("rate as a text")
            << order(R"("loanId":1,"requestedAmount":25,"intRate":"10.99")") << refusedOrder;
        QTest::addRow("rate 100 is read")
            << order(R"("loanId":1,"requestedAmount":25,"intRate":100)") << read;
        // The term must fit in an int: 2^31 is refused, 2^31 - 1 is read, and negative or
        // fractional terms are refused.
        QTest::addRow("term 2^31") << order(R"("loanId":1,"requestedAmount":25,"term":2147483648)")
                                   << refusedOrder;
        QTest::addRow("term -36") << order(R"("loanId":1,"requestedAmount":25,"term":-36)") << refusedOrder;
        QTest::addRow("term 36.5") << order(R"("loanId":1,"requestedAmount":25,"term":36.5)") << refusedOrder;
        QTest::addRow("term 2^31-1 is read")
            << order(R"("loanId":1,"requestedAmount":25,"term":2147483647)") << read;
        QTest::addRow("null rate and term are unknown")
            << order(R"("loanId":1,"requestedAmount":25,"intRate":null,"term":null)") << read;
        // The portfolio id is bounded like the other ids: 1e19 and -5 refuse the intent.
        QTest::addRow("portfolio 1e19")
            << intent("a").replace("\"portfolioId\":null", "\"portfolioId\":1e19") + outcome("a", "answered")
            << refusedOrder;
        QTest::addRow("portfolio -5")
            << intent("a").replace("\"portfolioId\":null", "\"portfolioId\":-5") + outcome("a", "answered")
            << refusedOrder;
        // A refused intent does not stop the read; the next key's lines still form their entry.
        QTest::addRow("a refused intent leaves the next one")
            << order(R"("loanId":1,"requestedAmount":1e19)") + intent("b") + outcome("b", "answered")
            << QStringLiteral("b answered settled [1]");
    }
    void outOfRange()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QList<JournalEntry> entries = readOrderJournal(bytes);
        QCOMPARE(summary(entries), expected);
        for (const JournalEntry &entry : entries) {
            for (const JournalOrder &order : entry.orders) {
                // Besides the summary, every order that was read must keep a loan id of at least
                // 1, an amount of at most one trillion, and any term not below 0.
                QVERIFY(order.loanId >= 1 && order.requestedAmount <= Decimal::whole(1000000000000));
                QVERIFY(!order.term || *order.term >= 0);
            }
        }
    }

    // A rate is written with the service's digits, however the double that holds it was reached.
    void rateWrittenWithTheServicesDigits_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QByteArray>("written");
        // Dividing by a cent, rounding and multiplying back can give a double next to 23.58 rather
        // than the nearest one; the writer must still put down 23.58.
        QTest::addRow("rounded by multiplying, as a market does")
            << std::round(23.58 / 0.01) * 0.01 << QByteArray("\"intRate\":23.58,");
        QTest::addRow("tail below") << 10.989999999999998 << QByteArray("\"intRate\":10.99,");
        // 0.1 + 0.2 is not the double nearest 0.3, yet the rate is written as 0.3.
        QTest::addRow("sum of tenths") << 0.1 + 0.2 << QByteArray("\"intRate\":0.3,");
        QTest::addRow("four decimals kept") << 13.5679 << QByteArray("\"intRate\":13.5679,");
        // Rates keep at most four decimals, rounded, so 13.56789 is written as 13.5679.
        QTest::addRow("beyond four decimals") << 13.56789 << QByteArray("\"intRate\":13.5679,");
        QTest::addRow("whole") << 12.0 << QByteArray("\"intRate\":12,");
    }

    void rateWrittenWithTheServicesDigits()
    {
        QFETCH(double, rate);
        QFETCH(QByteArray, written);
        const JournalOrder order{1, dollars(25), QStringLiteral("B"), {}, {}, rate, 36};
        const QByteArray line = journalLine(JournalIntent{
            QStringLiteral("k"), QDateTime::currentDateTime(), QStringLiteral("77"), {}, {}, {order}});
        // The written text includes the comma after the number, so the digits must end exactly
        // there; a trailing zero or a longer tail would fail.
        QVERIFY2(line.contains(written), line.constData());
    }

    // What the writers put down is what the readers get, time zone and missing listing fields included.
    void linesReadBack()
    {
        const QDateTime time(QDate(2026, 12, 16), QTime(1, 1, 2, 125));
        JournalOrder full{
            123,   dollars(25), QStringLiteral("B"), QStringLiteral("B3"), QStringLiteral("credit_card"),
            10.99, 36};
        // An order with no grade, sub-grade, purpose, rate or term, to check that missing listing
        // fields read back as missing.
        JournalOrder bare{456, dollars(50), {}, {}, {}, std::nullopt, std::nullopt};
        const QByteArray first = journalLine(
            JournalIntent{QStringLiteral("k1"), time, QStringLiteral("77"), {}, 999, {full, bare}});
        // Each written line ends in exactly one newline and holds no other, so one line is one
        // record.
        QVERIFY(first.endsWith('\n'));
        // Local time with its offset, to the millisecond, also where the zone is UTC.
        static const QRegularExpression stamp(
            QStringLiteral(R"re("time":"2026-12-16T01:01:02\.125[+-]\d\d:\d\d")re"));
        QVERIFY2(stamp.match(QString::fromLatin1(first)).hasMatch(), first.constData());
        QCOMPARE(first.count('\n'), 1);
        const QByteArray second = journalLine(
            JournalAnswer{QStringLiteral("k1"),
                          time.addSecs(1),
                          4242,
                          {},
                          {{123, dollars(25), dollars(25), {QStringLiteral("ORDER_FULFILLED")}},
                           {456, dollars(50), dollars(0), {QStringLiteral("NOT_AN_IN_FUNDING_LOAN")}}}});
        // The outcome is joined to its intent by key, giving one entry that carries fields from
        // both lines.
        const QList<JournalEntry> entries = readOrderJournal(first + second);
        QCOMPARE(entries.size(), 1);
        const JournalEntry &e = entries.first();
        QCOMPARE(e.time, time);
        QCOMPARE(e.outcomeTime, time.addSecs(1));
        QCOMPARE(e.account, QStringLiteral("77"));
        QCOMPARE(e.portfolioId, std::optional<qint64>(999));
        QCOMPARE(e.orders.size(), 2);
        QCOMPARE(e.orders[0].subGrade, QStringLiteral("B3"));
        QCOMPARE(e.orders[0].intRate, std::optional<double>(10.99));
        QCOMPARE(e.orders[0].term, std::optional<int>(36));
        QCOMPARE(e.orders[1].grade, QString());
        // Missing texts read back as empty, and the missing rate and term as empty optionals.
        QVERIFY(!e.orders[1].intRate && !e.orders[1].term);
        QCOMPARE(e.orderInstructId, std::optional<qint64>(4242));
        QCOMPARE(e.confirmations.size(), 2);
        QCOMPARE(e.confirmations[1].executionStatus, QStringList{QStringLiteral("NOT_AN_IN_FUNDING_LOAN")});
        // The answered outcome settles the entry.
        QVERIFY(e.settled());

        // An error text with a newline is still written on one line; reading it gives "timed out
        // after ten seconds", with a space where the newline was.
        const QByteArray failed = journalLine(
            JournalFailure{QStringLiteral("k1"), time, QStringLiteral("timed out\nafter ten seconds"), true});
        QCOMPARE(failed.count('\n'), 1);
        QCOMPARE(readOrderJournal(first + failed).first().error,
                 QStringLiteral("timed out after ten seconds"));
        const QByteArray settledLine = journalLine(JournalSettling{
            QStringLiteral("k1"), time, {{123, dollars(25), dollars(25), {}}}, SettledFrom::Notes, {}});
        QVERIFY(settledLine.contains("\"settledFrom\":\"notes\""));
    }

    // Each step of the buyer writes exactly these bytes (time aside), the same as the positional form.
    void stepsWritten_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("positional");
        QTest::addColumn<QByteArray>("expected");
        const QDateTime t(QDate(2026, 12, 16), QTime(14, 0, 5, 250));
        const JournalOrder order{
            1,     dollars(25), QStringLiteral("B"), QStringLiteral("B3"), QStringLiteral("credit_card"),
            10.99, 36};
        const QList<JournalConfirmation> bids{{11, dollars(25), dollars(0), {QStringLiteral("PENDING")}}};
        const QList<JournalConfirmation> filled{
            {1, dollars(25), dollars(25), {QStringLiteral("ORDER_FULFILLED")}}};
        JournalConfirmation held{1, dollars(25), dollars(25), {}};
        held.heldBefore = true;

        QTest::addRow("intent")
            << journalLine(JournalIntent{"k", t, "77", "https://api.lendingclub.com", 5, {order}})
            << journalIntentLine("k", t, "77", 5, {order}, "https://api.lendingclub.com")
            // Plain strings here: moc loses its way in a raw string holding an odd number of quotes.
            << QByteArray(
                   "{\"account\":\"77\",\"key\":\"k\",\"orders\":[{\"grade\":\"B\",\"intRate\":10.99,"
                   "\"loanId\":1,\"purpose\":\"credit_card\",\"requestedAmount\":25,\"subGrade\":\"B3\","
                   "\"term\":36}],\"portfolioId\":5,\"service\":\"https://api.lendingclub.com\","
                   "\"type\":\"intent\",\"v\":1}");
        // Fields left out of the record are written as null rather than omitted.
        QTest::addRow("intent without service or portfolio")
            << journalLine(
                   JournalIntent{"k", t, "77", {}, std::nullopt, {{2, dollars(50), {}, {}, {}, {}, {}}}})
            << journalIntentLine("k", t, "77", std::nullopt, {{2, dollars(50), {}, {}, {}, {}, {}}})
            << QByteArray(R"({"account":"77","key":"k","orders":[{"grade":null,"intRate":null,"loanId":2,)"
                          R"("purpose":null,"requestedAmount":50,"subGrade":null,"term":null}],)"
                          R"("portfolioId":null,"service":null,"type":"intent","v":1})");
        QTest::addRow("pending") << journalLine(JournalPending{"k", t, "ord-1", bids})
                                 << journalOutcomeLine("k", t, JournalStatus::pending, {}, bids, {}, "ord-1")
                                 << QByteArray(R"({"confirmations":[{"executionStatus":["PENDING"],)"
                                               R"("investedAmount":0,"loanId":11,"requestedAmount":25}],)"
                                               R"("key":"k","orderId":"ord-1","status":"pending",)"
                                               R"("type":"outcome","v":1})");
        QTest::addRow("answered") << journalLine(JournalAnswer{"k", t, 4242, {}, filled})
                                  << journalOutcomeLine("k", t, JournalStatus::answered, 4242, filled)
                                  << QByteArray(R"({"confirmations":[{"executionStatus":["ORDER_FULFILLED"],)"
                                                R"("investedAmount":25,"loanId":1,"requestedAmount":25}],)"
                                                R"("key":"k","orderInstructId":4242,"status":"answered",)"
                                                R"("type":"outcome","v":1})");
        // An answer known only by its order name writes orderInstructId as null next to the
        // orderId.
        QTest::addRow("answered by name, without a number")
            << journalLine(JournalAnswer{"k", t, std::nullopt, "ord-1", filled})
            << journalOutcomeLine("k", t, JournalStatus::answered, std::nullopt, filled, {}, "ord-1")
            << QByteArray(R"({"confirmations":[{"executionStatus":["ORDER_FULFILLED"],"investedAmount":25,)"
                          R"("loanId":1,"requestedAmount":25}],"key":"k","orderId":"ord-1",)"
                          R"("orderInstructId":null,"status":"answered","type":"outcome","v":1})");
        // The final flag chooses the status: false writes failed, and true writes unknown, since
        // such an order may have executed.
        QTest::addRow("failed") << journalLine(JournalFailure{"k", t, "refused", false})
                                << journalOutcomeLine("k", t, JournalStatus::failed, {}, {}, "refused")
                                << QByteArray(R"({"error":"refused","key":"k","status":"failed",)"
                                              R"("type":"outcome","v":1})");
        // CR and LF each become one space, so the error reads "timed out  again" with two spaces
        // and stays on one line.
        QTest::addRow("may have executed: unknown, one line")
            << journalLine(JournalFailure{"k", t, "timed out\r\nagain", true})
            << journalOutcomeLine("k", t, JournalStatus::unknown, {}, {}, "timed out\r\nagain")
            << QByteArray(
                   R"({"error":"timed out  again","key":"k","status":"unknown","type":"outcome","v":1})");
        // The positional form given no source writes settledFrom notes, the same as the record
        // settled from the notes.
        QTest::addRow("settled from the notes")
            << journalLine(JournalSettling{"k", t, {held}, SettledFrom::Notes, {}})
            << journalOutcomeLine("k", t, JournalStatus::settled, {}, {held})
            << QByteArray(
                   R"({"confirmations":[{"executionStatus":[],"heldBefore":true,"investedAmount":25,)"
                   R"("loanId":1,"requestedAmount":25}],"key":"k","settledFrom":"notes","status":"settled",)"
                   R"("type":"outcome","v":1})");
        // Settling lines always carry heldBefore, written as false when the confirmation did not
        // set it.
        QTest::addRow("settled from the order")
            << journalLine(JournalSettling{"k", t, filled, SettledFrom::Order, "ord-1"})
            << journalOutcomeLine("k", t, JournalStatus::settled, {}, filled, {}, "ord-1", "order")
            << QByteArray(
                   R"({"confirmations":[{"executionStatus":["ORDER_FULFILLED"],"heldBefore":false,)"
                   R"("investedAmount":25,"loanId":1,"requestedAmount":25}],"key":"k","orderId":"ord-1",)"
                   R"("settledFrom":"order","status":"settled","type":"outcome","v":1})");
        QTest::addRow("settled from the account's orders: never placed")
            << journalLine(
                   JournalSettling{"k", t, {{1, dollars(25), dollars(0), {}}}, SettledFrom::Orders, {}})
            << journalOutcomeLine("k", t, JournalStatus::settled, {}, {{1, dollars(25), dollars(0), {}}}, {},
                                  {}, "orders")
            << QByteArray(
                   R"({"confirmations":[{"executionStatus":[],"heldBefore":false,"investedAmount":0,)"
                   R"("loanId":1,"requestedAmount":25}],"key":"k","settledFrom":"orders","status":"settled",)"
                   R"("type":"outcome","v":1})");
        QTest::addRow("left") << journalLine(JournalLeaving{"k", t})
                              << journalOutcomeLine("k", t, JournalStatus::left, {}, {})
                              << QByteArray(R"({"key":"k","status":"left","type":"outcome","v":1})");
    }
    void stepsWritten()
    {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, positional);
        QFETCH(QByteArray, expected);
        QCOMPARE(written, positional);
        // The local time's offset depends on the machine's zone, so only its shape is matched; the
        // pattern takes the comma after it too, leaving exactly the expected bytes.
        static const QRegularExpression time(
            QStringLiteral(R"re("time":"2026-12-16T14:00:05\.250[+-]\d\d:\d\d",)re"));
        QVERIFY2(QString::fromLatin1(written).contains(time), written.constData());
        QCOMPARE(QString::fromLatin1(written).remove(time).toLatin1(), expected + '\n');
    }

    // The writer appends each step's line to its file, in the order of the steps.
    void writerAppends()
    {
        QTemporaryDir dir;
        // Creating the writer does not touch the file; each call appends the line journalLine
        // gives for its record.
        const OrderJournalWriter journal(dir.filePath(kOrderJournalFileName));
        const QDateTime t(QDate(2026, 12, 16), QTime(14, 0));
        const JournalIntent intent{"a", t, "77", {}, 5, {{1, dollars(25), {}, {}, {}, {}, {}}}};
        const JournalPending pending{
            "a", t, "ord-1", {{1, dollars(25), dollars(0), {QStringLiteral("PENDING")}}}};
        const JournalAnswer answer{
            "a", t, std::nullopt, "ord-1", {{1, dollars(25), dollars(25), {QStringLiteral("INVESTED")}}}};
        const JournalFailure failure{"b", t, "refused", false};
        const JournalSettling settling{"c", t, {{1, dollars(25), dollars(0), {}}}, SettledFrom::Orders, {}};
        const JournalLeaving leaving{"d", t};
        journal.intent(intent);
        journal.pending(pending);
        journal.answered(answer);
        journal.failed(failure);
        journal.settled(settling);
        journal.left(leaving);
        QFile file(journal.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the six lines in call order, each exactly as journalLine writes it.
        QCOMPARE(file.readAll(), journalLine(intent) + journalLine(pending) + journalLine(answer) +
                                     journalLine(failure) + journalLine(settling) + journalLine(leaving));
        const OrderJournalWriter nowhere(dir.filePath(QStringLiteral("none/OrderJournal.jsonl")));
        // A writer for a folder that does not exist only fails when it writes, and then throws
        // AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, nowhere.left(leaving));
    }

    void appending()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(kOrderJournalFileName);
        // A journal file that does not exist yet reads as an empty list.
        QCOMPARE(readOrderJournalFile(path).size(), 0); // none yet
        appendJournalLine(path, intent("a"));
        appendJournalLine(path, outcome("a", "answered"));
        QCOMPARE(summary(readOrderJournalFile(path)), QStringLiteral("a answered settled [1]"));

        // After a power cut tore the last line, the next line is still read.
        appendJournalLine(path, intent("b").left(30));
        // The torn 30 bytes have no newline, so c's intent is read only because appending starts
        // it on a line of its own.
        appendJournalLine(path, intent("c"));
        QCOMPARE(summary(readOrderJournalFile(path)), QStringLiteral("a answered settled [1] | c - open []"));

        // A folder that is a file: the line cannot be written and the caller hears of it.
        QFile blocker(dir.filePath(QStringLiteral("plain")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path through a plain file cannot be written, and appendJournalLine throws AppError.
        QVERIFY_THROWS_EXCEPTION(
            AppError, appendJournalLine(blocker.fileName() + QStringLiteral("/x.jsonl"), intent("a")));
    }

    // The newest orders of a long journal: those whose intents lie in the tail, each with its outcome;
    // an outcome whose intent lies before the tail is passed over, and a cut first line too.
    void tail_data()
    {
        QTest::addColumn<qint64>("extra"); // bytes of the tail before c's intent
        QTest::addColumn<QString>("expected");
        // The tail starts 20 bytes into b's outcome; that cut first line is passed over.
        QTest::addRow("cut inside b's outcome") << qint64(20) << QStringLiteral("c answered settled [1]");
        // The tail starts exactly at b's outcome, and since b's intent lies before it, b is passed
        // over.
        QTest::addRow("b's outcome whole")
            << qint64(outcome("b", "answered").size()) << QStringLiteral("c answered settled [1]");
        // A tail longer than the file reads the whole file.
        QTest::addRow("more than the file")
            << qint64(1 << 20)
            << QStringLiteral("a answered settled [1] | b answered settled [1] | "
                              "c answered settled [1]");
    }
    void tail()
    {
        QFETCH(qint64, extra);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(kOrderJournalFileName);
        const QByteArray last = intent("c") + outcome("c", "answered");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(intent("a") + outcome("a", "answered") + intent("b") + outcome("b", "answered") + last);
        file.close();
        // last.size() + extra puts the start of the tail extra bytes before c's intent.
        QCOMPARE(summary(readOrderJournalTail(path, last.size() + extra)), expected);
        QVERIFY_THROWS_EXCEPTION(AppError, readOrderJournalTail(dir.path(), 100)); // not a plain file
    }

    // The buyer's view: the orders since a moment, read from the end of a journal of many megabytes back to
    // them only. Lines cross the reader's chunks wherever they fall; an order's outcome written long after
    // it still counts, an outcome whose intent is older does not bring it back.
    void recent_data()
    {
        QTest::addColumn<int>("days");    // one order a day for this many days up to today
        QTest::addColumn<int>("padding"); // bytes of grade text in every intent, to move the chunk seams
        QTest::addColumn<int>("sinceDaysAgo");
        QTest::addColumn<int>("expectedOrders");
        // With one order a day, orders from 14 days ago up to today count both ends, so 15 orders.
        QTest::addRow("short journal, read whole") << 30 << 0 << 14 << 15;
        // 3000 intents padded with 3001 grade bytes make a file of many megabytes, and the odd
        // padding moves where lines cross the reader's chunks.
        QTest::addRow("many megabytes, seams inside lines") << 3000 << 3001 << 14 << 15;
        QTest::addRow("everything recent") << 40 << 5000 << 100 << 40;
        // Since -1 days ago is tomorrow, no order is recent.
        QTest::addRow("nothing recent") << 40 << 100 << -1 << 0;
    }
    void recent()
    {
        QFETCH(int, days);
        QFETCH(int, padding);
        QFETCH(int, sinceDaysAgo);
        QFETCH(int, expectedOrders);
        QTemporaryDir dir;
        const QString path = dir.filePath(kOrderJournalFileName);
        const QDateTime now(QDate(2026, 12, 16), QTime(14, 0));
        QByteArray bytes;
        // Orders are written oldest first. The key is the number of days ago and the loan id is
        // that number plus 1, so no two lines share a key or a loan.
        for (int ago = days - 1; ago >= 0; --ago) {
            const QString key = QString::number(ago);
            const JournalOrder order{ago + 1, dollars(25), QString(padding, QLatin1Char('B')), {}, {},
                                     {},      {}};
            bytes +=
                journalLine(JournalIntent{key, now.addDays(-ago), QStringLiteral("77"), {}, {}, {order}});
            bytes += journalLine(JournalAnswer{
                key, now.addDays(-ago).addSecs(1), 1, {}, {{ago + 1, dollars(25), dollars(25), {}}}});
        }
        // An outcome long after its order, for the oldest order, and a line torn at the end.
        const QString oldest = QString::number(days - 1);
        // The settling line for the oldest order is written last, at now. In the rows where the
        // oldest order falls outside the window, it must not bring that order back.
        bytes += journalLine(
            JournalSettling{oldest, now, {{days, dollars(25), dollars(25), {}}}, SettledFrom::Notes, {}});
        // A torn intent with no newline ends the file and must be ignored.
        bytes += "{\"v\":1,\"type\":\"intent\",\"time\":\"2026-12-16T14:00";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        const QList<JournalEntry> entries = readRecentOrderJournal(path, now.addDays(-sinceDaysAgo));
        QCOMPARE(entries.size(), expectedOrders);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // Entries come oldest first with none skipped; with 15 orders the keys run from "14"
            // down to "0".
            QCOMPARE(entries[i].key, QString::number(expectedOrders - 1 - i)); // oldest first, none skipped
            QCOMPARE(entries[i].status,
                     entries[i].key == oldest ? JournalStatus::settled : JournalStatus::answered);
            // The full padding survives, so a line split across chunks is joined back whole.
            QCOMPARE(entries[i].orders.first().grade.size(), padding);
        }
        QCOMPARE(readRecentOrderJournal(dir.filePath(QStringLiteral("none.jsonl")), now).size(), 0);
        // A folder is not a plain file, and reading one throws AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, readRecentOrderJournal(dir.path(), now)); // not a plain file
    }

    // What a buyer adds to the journal is read back as written.
    // The order name survives later outcomes that do not repeat it, and is written back as given.
    void orderNames()
    {
        const QDateTime at = QDateTime::fromString(QStringLiteral("2026-12-16T12:00:05Z"), Qt::ISODate);
        const QList<JournalConfirmation> bids{
            {11, dollars(25), dollars(0), {QStringLiteral("PENDING")}, false}};
        const QByteArray bytes =
            journalLine(JournalIntent{QStringLiteral("k"),
                                      at,
                                      QStringLiteral("77"),
                                      {},
                                      std::nullopt,
                                      {{11, dollars(25), QStringLiteral("AA"), {}, {}, 0.1, 36}}}) +
            journalLine(JournalPending{QStringLiteral("k"), at, QStringLiteral("90cf709d-81d6"), bids}) +
            journalLine(JournalSettling{QStringLiteral("k"),
                                        at,
                                        {{11, dollars(25), dollars(25), {QStringLiteral("INVESTED")}, false}},
                                        SettledFrom::Order,
                                        {}});
        QVERIFY(bytes.contains("\"settledFrom\":\"order\""));
        const QList<JournalEntry> entries = readOrderJournal(bytes);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().orderId, QStringLiteral("90cf709d-81d6"));
        QVERIFY(entries.first().settled());
    }

    void serviceAndLeftOrders()
    {
        const QDateTime time(QDate(2026, 12, 16), QTime(14, 0));
        const JournalOrder order{1, dollars(25), {}, {}, {}, {}, {}};
        JournalConfirmation held{1, dollars(25), dollars(25), {}};
        held.heldBefore = true;
        const QByteArray bytes =
            journalLine(JournalIntent{"a", time, "77", QStringLiteral("http://127.0.0.1:8080"), 5, {order}}) +
            journalLine(JournalSettling{"a", time, {held}, SettledFrom::Notes, {}}) +
            journalLine(JournalIntent{"b", time, "88", {}, 5, {order}}) +
            journalLine(JournalLeaving{"b", time});
        const QList<JournalEntry> entries = readOrderJournal(bytes);
        QCOMPARE(entries.size(), 2);
        // The intent's service address is kept, and an intent without one reads back as an empty
        // service.
        QCOMPARE(entries[0].service, QStringLiteral("http://127.0.0.1:8080"));
        QVERIFY(entries[0].confirmations.first().heldBefore);
        QCOMPARE(entries[1].service, QString());
        QCOMPARE(entries[1].status, JournalStatus::left);
        // A left outcome counts as settled.
        QVERIFY(entries[1].settled());
    }

    void keys()
    {
        const QDateTime utc(QDate(2026, 12, 16), QTime(14, 0, 2, 5), Qt::UTC);
        // The key is the time in UTC as date and clock digits, then milliseconds padded to three
        // (5 ms becomes 005), then a dash and the number.
        QCOMPARE(newOrderKey(utc, 4711), QStringLiteral("20261216T140002.005-4711"));
    }
};

QTEST_GUILESS_MAIN(TestOrderJournal)
#include "tst_orderjournal.moc"
