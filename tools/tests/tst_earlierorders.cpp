// Which loans a buyer leaves out after earlier runs, and how open orders are settled, in virtual time.
#include "Dollars.h"
#include "common/EarlierOrders.h"

#include <QTest>

namespace {

// Every journal time is an offset from this fixed moment, so the ages in the rows are exact
// minutes whatever the real clock reads.
const QDateTime kNow(QDate(2026, 12, 16), QTime(14, 0, 0));
// The account the judging runs for; the rows with "88" belong to another account, while the row
// with "077" must still count as this one.
const QString kAccount = QStringLiteral("77");
// The service orders are judged for; an order recorded with another base is reported as left.
const QString kService = QStringLiteral("https://api.lendingclub.com");
using Held = QHash<qint64, int>; // what the account's notes hold of each loan, in dollars

// Turns whole dollars per loan into the Decimal map that judgeEarlierOrders expects.
QHash<qint64, Decimal> inDecimals(const Held &held)
{
    QHash<qint64, Decimal> exact;
    for (auto it = held.constBegin(); it != held.constEnd(); ++it)
        exact.insert(it.key(), Decimal::whole(it.value()));
    return exact;
}

// One earlier order: sent minutesAgo before kNow for the loans given, 25 each.
QByteArray intent(const QString &key, int minutesAgo, const QList<qint64> &loans,
                  const QString &account = kAccount, const QString &service = kService)
{
    // Each loan is asked for 25 dollars; the other fields stay empty.
    QList<JournalOrder> orders;
    for (qint64 loan : loans)
        orders << JournalOrder{loan, dollars(25), {}, {}, {}, {}, {}};
    // Writes the line's time as kNow minus 60 × minutesAgo seconds. A negative minutesAgo puts it
    // in the future, as the "two days ahead" row does.
    return journalIntentLine(key, kNow.addSecs(-60 * minutesAgo), account, 5, orders, service);
}

// Records how order `key` ended, 30 seconds before kNow. Each (loan, amount) pair becomes a
// confirmation asking 25 and investing that amount.
QByteArray outcome(const QString &key, const QString &status,
                   const QList<QPair<qint64, double>> &invested = {})
{
    QList<JournalConfirmation> confirmations;
    for (const auto &[loan, amount] : invested)
        confirmations << JournalConfirmation{loan, dollars(25), dollars(amount), {}};
    return journalOutcomeLine(key, kNow.addSecs(-30), status, 1, confirmations, QStringLiteral("lost"));
}

// Renders each order still to settle as "key:finding", adding " loan=invested" per confirmation
// for settled ones. A trailing * marks heldBefore. Parts are joined with " | ", and no orders give
// "". Example: "a:settled 1=25 2=0".
QString findings(const EarlierOrders &earlier)
{
    QStringList texts;
    for (const EarlierOrder &order : earlier.toSettle) {
        QString text = order.key + QLatin1Char(':');
        switch (order.finding) {
        case EarlierOrder::Finding::Settled:
            text += QStringLiteral("settled");
            for (const JournalConfirmation &c : order.confirmations)
                text += QStringLiteral(" %1=%2%3")
                            .arg(c.loanId)
                            .arg(QString::fromLatin1(c.investedAmount.text()))
                            .arg(c.heldBefore ? "*" : "");
            break;
        case EarlierOrder::Finding::Open:
            text += QStringLiteral("open");
            break;
        case EarlierOrder::Finding::Left:
            text += QStringLiteral("left");
            break;
        }
        texts << text;
    }
    return texts.join(QStringLiteral(" | "));
}

// Sorts the loan ids ascending and joins them with spaces, so a set's iteration order cannot
// change the text; an empty set gives "".
QString sorted(const QSet<qint64> &loans)
{
    QList<qint64> list(loans.begin(), loans.end());
    std::sort(list.begin(), list.end());
    QStringList texts;
    for (qint64 loan : list)
        texts << QString::number(loan);
    return texts.join(QLatin1Char(' '));
}

} // namespace

class TestEarlierOrders : public QObject
{
    Q_OBJECT

private slots:
    void judged_data();
    void judged();
};

void TestEarlierOrders::judged_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<Held>("held");
    QTest::addColumn<QString>("leftOut");
    QTest::addColumn<QString>("findings");

    // A held loan that no journal names is left out, yet there is nothing to settle.
    QTest::addRow("notes show a loan no journal names") << QByteArray() << Held{{9, 25}} << "9"
                                                        << "";
    QTest::addRow("lost answer, notes lag two minutes later")
        << intent("a", 2, {1}) + outcome("a", JournalStatus::unknown) << Held{} << "1"
        << "a:open";
    QTest::addRow("no outcome at all, notes lag") << intent("a", 9, {1, 2}) << Held{} << "1 2"
                                                  << "a:open";
    // Absence from the notes proves nothing, however long ago by the clock, in either direction.
    QTest::addRow("lost answer, eleven minutes later, not in the notes: still out")
        << intent("a", 11, {1}) + outcome("a", JournalStatus::unknown) << Held{} << "1"
        << "a:open";
    QTest::addRow("lost answer, thirteen days later, not in the notes: still out")
        << intent("a", 13 * 24 * 60, {1}) + outcome("a", JournalStatus::unknown) << Held{} << "1"
        << "a:open";
    QTest::addRow("intent written two days ahead of the clock: still out")
        << intent("a", -2 * 24 * 60, {1}) << Held{} << "1"
        << "a:open";
    // Loan 1 is held, so it settles at 25 and loan 2 at 0; both stay out, since absence from the
    // notes proves nothing.
    QTest::addRow("one loan shown, the other not yet: settled as shown, all stay out")
        << intent("a", 3, {1, 2}) << Held{{1, 25}} << "1 2"
        << "a:settled 1=25 2=0";
    QTest::addRow("settled by the notes, which now show another loan: settled again")
        << intent("a", 60, {1, 2}) + outcome("a", JournalStatus::settled, {{1, 25}, {2, 0}})
        << Held{{1, 25}, {2, 25}} << "1 2"
        << "a:settled 1=25 2=25";
    // Loan 2's later appearance is explained by order b's answer, so order a is not settled again.
    QTest::addRow("a loan shown later that another order bought: not settled again")
        << intent("a", 60, {1, 2}) + outcome("a", JournalStatus::settled, {{1, 25}, {2, 0}}) +
               intent("b", 30, {2}) + outcome("b", JournalStatus::answered, {{2, 25}})
        << Held{{1, 25}, {2, 25}} << "1 2"
        << "";
    // The notes hold 100 of loan 1, but the invested amount is capped at the 25 asked, and * marks
    // that the loan was held before.
    QTest::addRow("bought, at most what was asked, held before")
        << intent("a", 3, {1}) << Held{{1, 100}} << "1"
        << "a:settled 1=25*";
    QTest::addRow("clean answer while the notes lag: never ordered again")
        << intent("a", 1, {1, 2}) + outcome("a", JournalStatus::answered, {{1, 25}, {2, 0}}) << Held{} << "1"
        << "";
    // At fifteen days the order is no longer looked at: nothing is left out and nothing is
    // settled.
    QTest::addRow("bought fifteen days ago: the loan is no longer listed anyway")
        << intent("a", 15 * 24 * 60, {1}) + outcome("a", JournalStatus::answered, {{1, 25}}) << Held{} << ""
        << "";
    QTest::addRow("open order fifteen days old is not looked at")
        << intent("a", 15 * 24 * 60, {1}) << Held{} << ""
        << "";
    QTest::addRow("refused order: surely not executed")
        << intent("a", 1, {1}) + outcome("a", JournalStatus::failed) << Held{} << ""
        << "";
    QTest::addRow("another account's open order: left to it, loans out")
        << intent("a", 1, {1}, QStringLiteral("88")) << Held{} << "1"
        << "a:left";
    QTest::addRow("another service's open order: left to it")
        << intent("a", 20, {1}, kAccount, QStringLiteral("http://127.0.0.1:8080")) << Held{} << "1"
        << "a:left";
    QTest::addRow("recorded as left: out, not reported again")
        << intent("a", 1, {1}, QStringLiteral("88")) + outcome("a", JournalStatus::left) << Held{} << "1"
        << "";
    QTest::addRow("a line from before the service was kept is this service's")
        << intent("a", 20, {1}, kAccount, QString()) << Held{{1, 25}} << "1"
        << "a:settled 1=25";
    // 50 held is a's answered 25 plus b's 25, so b settles at 25, marked as held before because of
    // a.
    QTest::addRow("bought by an earlier order too")
        << intent("a", 60, {1}) + outcome("a", JournalStatus::answered, {{1, 25}}) + intent("b", 30, {1})
        << Held{{1, 50}} << "1"
        << "b:settled 1=25*";
    QTest::addRow("settled earlier by the notes as not bought: stays out")
        << intent("a", 60, {1}) + outcome("a", JournalStatus::settled, {{1, 0}}) << Held{} << "1"
        << "";
    QTest::addRow("another account's order settled by the notes is not settled again")
        << intent("a", 60, {1}, QStringLiteral("88")) + outcome("a", JournalStatus::settled, {{1, 0}})
        << Held{{1, 25}} << "1"
        << "";
    QTest::addRow("the same account written with a leading zero is ours")
        << intent("a", 3, {1}, QStringLiteral("077")) << Held{{1, 25}} << "1"
        << "a:settled 1=25";
}

// Parses the journal bytes, judges them against the held amounts at kNow for this account and
// service, and compares both the left-out loans and the findings.
void TestEarlierOrders::judged()
{
    QFETCH(QByteArray, journal);
    QFETCH(Held, held);
    QFETCH(QString, leftOut);
    QFETCH(QString, findings);

    const EarlierOrders earlier =
        judgeEarlierOrders(readOrderJournal(journal), inDecimals(held), kNow, kAccount, kService);
    QCOMPARE(sorted(earlier.leftOut), leftOut);
    QCOMPARE(::findings(earlier), findings);
}

QTEST_GUILESS_MAIN(TestEarlierOrders)
#include "tst_earlierorders.moc"
