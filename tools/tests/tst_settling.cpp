// How the real buyer settles the open orders of earlier runs with each service, against a local stand-in:
// the sentence it says of each, the journal line it writes for it, and which listed loans it still orders.
#include "BuyRig.h"
#include "Dollars.h"
#include "ToolProcess.h"
#include "account/OrderJournal.h"
#include "common/Buying.h"
#include "filter/BuyingFilter.h"
#include "lendingclub/LendingClubService.h"
#include "prosper/ProsperService.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

using buyrig::BuyRig;
using buyrig::kAccount;
using buyrig::kNow;
using buyrig::kService;
using buyrig::listings;
using buyrig::notesPage;
using buyrig::orderAnswer;
using buyrig::page;
using Answers = QList<QPair<QByteArray, CannedAnswer>>; // path part, answer

const QByteArray kStillOpen =
    "The order a of an earlier run has no known outcome yet; until the account's notes "
    "show its loans, they are left out of every order for fourteen days after it was "
    "sent: 1";

// An intent of minutesAgo for the loans, 25 each.
QByteArray intent(const QString &key, int minutesAgo, const QList<qint64> &loans,
                  const QString &account = kAccount, const QString &service = kService)
{
    QList<JournalOrder> orders;
    for (qint64 loan : loans)
        orders << JournalOrder{loan, dollars(25), {}, {}, {}, {}, {}};
    return journalIntentLine(key, kNow.addSecs(-60 * minutesAgo), account, 5, orders, service);
}

QByteArray outcome(const QString &key, const QString &status,
                   const QList<QPair<qint64, double>> &invested = {}, const QString &orderId = {})
{
    QList<JournalConfirmation> confirmations;
    for (const auto &[loan, amount] : invested)
        confirmations << JournalConfirmation{loan, dollars(25), dollars(amount), {QStringLiteral("PENDING")}};
    return journalOutcomeLine(key, kNow.addSecs(-60), status, 1, confirmations, QStringLiteral("lost"),
                              orderId);
}

QByteArray lcNotes(const QList<QPair<qint64, double>> &held)
{
    QByteArrayList items;
    for (const auto &[loan, amount] : held)
        items << "{\"loanId\":" + QByteArray::number(loan) + ",\"noteAmount\":" + QByteArray::number(amount) +
                     "}";
    return "{\"myNotes\":[" + items.join(',') + "]}";
}

// What a run did: its settling sentences, the journal lines it wrote for earlier orders (time left out),
// and the loans it put into an order.
struct Run
{
    QByteArrayList said;
    QByteArrayList written;
    QList<qint64> ordered;
};

Run buyOnce(ServiceKind kind, const QByteArray &journal, const Answers &answers)
{
    QTemporaryDir dir;
    buyrig::Answers inTurn;
    for (const auto &[path, answer] : answers)
        inTurn.append({path, {answer}});
    BuyRig rig(dir, kind, inTurn);
    const QString journalPath = rig.dirs.programFile(kOrderJournalFileName);
    writeFileAtomic(journalPath, journal, FileErrors::Stream);
    const QList<QByteArray> lines = rig.realBuy();

    Run run;
    bool ordering = false;
    for (const QByteArray &line : lines) {
        if (line.contains(" of an earlier run"))
            run.said << line;
        if (line.startsWith("Order for "))
            ordering = true;
        else if (ordering && line.startsWith("Loan "))
            run.ordered << line.split(' ').at(1).toLongLong();
        else
            ordering = false;
    }
    QFile file(journalPath);
    file.open(QIODevice::ReadOnly);
    static const QRegularExpression time(QStringLiteral("\"time\":\"[^\"]*\","));
    // The earlier orders' keys are single letters; the run's own orders are keyed by their time.
    static const QRegularExpression earlier(QStringLiteral("\"key\":\"[a-z]\""));
    for (const QByteArray &line : file.readAll().mid(journal.size()).split('\n')) {
        const QString text = QString::fromLatin1(line);
        if (text.contains(earlier))
            run.written << QString(text).remove(time).toLatin1();
    }
    return run;
}

} // namespace

class TestSettling : public QObject
{
    Q_OBJECT

private slots:
    void settled_data();
    void settled();
};

void TestSettling::settled_data()
{
    QTest::addColumn<ServiceKind>("kind");
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QByteArrayList>("said");
    QTest::addColumn<QByteArrayList>("written");
    QTest::addColumn<QList<qint64>>("ordered");

    const auto lc = ServiceKind::LendingClub;
    const auto prosper = ServiceKind::Prosper;
    const CannedAnswer noCashLc{200, "{\"availableCash\":0}"};
    const CannedAnswer noCash{200, "{\"available_cash_balance\":0}"};
    const CannedAnswer cash{200, "{\"available_cash_balance\":100}"};
    const CannedAnswer noNotes{200, notesPage({})};
    const CannedAnswer noOrders{200, page({})};
    const CannedAnswer refused{400, "{\"code\":\"ORD9999\",\"message\":\"not today\"}"};
    const QByteArray left = R"({"key":"a","status":"left","type":"outcome","v":1})";

    QTest::addRow("notes show the loan: bought")
        << lc << intent("a", 3, {1})
        << Answers{{"accounts/77/summary", noCashLc}, {"accounts/77/notes", {200, lcNotes({{1, 25}})}}}
        << QByteArrayList{"The order a of an earlier run had no known outcome; the account's notes show "
                          "loans 1 "
                          "bought"}
        << QByteArrayList{R"({"confirmations":[{"executionStatus":[],"heldBefore":false,"investedAmount":25,)"
                          R"("loanId":1,"requestedAmount":25}],"key":"a","settledFrom":"notes","status":"settled",)"
                          R"("type":"outcome","v":1})"}
        << QList<qint64>{};
    QTest::addRow("notes show more than was ordered: held before")
        << lc << intent("a", 3, {1, 2})
        << Answers{{"accounts/77/summary", noCashLc},
                   {"accounts/77/notes", {200, lcNotes({{1, 100}, {2, 25}})}}}
        << QByteArrayList{"The order a of an earlier run had no known outcome; the account's notes show "
                          "loans 1, 2 "
                          "bought (the account held loans 1 before this order)"}
        << QByteArrayList{R"({"confirmations":[{"executionStatus":[],"heldBefore":true,"investedAmount":25,)"
                          R"("loanId":1,"requestedAmount":25},{"executionStatus":[],"heldBefore":false,)"
                          R"("investedAmount":25,"loanId":2,"requestedAmount":25}],"key":"a",)"
                          R"("settledFrom":"notes","status":"settled","type":"outcome","v":1})"}
        << QList<qint64>{};
    QTest::addRow("notes may lag: open")
        << lc << intent("a", 2, {1}) + outcome("a", JournalStatus::unknown)
        << Answers{{"accounts/77/summary", noCashLc}, {"accounts/77/notes", {200, lcNotes({})}}}
        << QByteArrayList{kStillOpen} << QByteArrayList{} << QList<qint64>{};
    // However long ago, by whatever clock: notes that do not show a loan do not prove it was not bought.
    QTest::addRow("not in the notes two days on: still open")
        << lc << intent("a", 2 * 24 * 60, {1})
        << Answers{{"accounts/77/summary", noCashLc}, {"accounts/77/notes", {200, lcNotes({})}}}
        << QByteArrayList{kStillOpen} << QByteArrayList{} << QList<qint64>{};
    QTest::addRow("settled by the notes, which now show more: settled again")
        << lc << intent("a", 60, {1, 2}) + outcome("a", JournalStatus::settled, {{1, 25}, {2, 0}})
        << Answers{{"accounts/77/summary", noCashLc},
                   {"accounts/77/notes", {200, lcNotes({{1, 25}, {2, 25}})}}}
        << QByteArrayList{"The order a of an earlier run was settled by the account's notes; they now show "
                          "loans 1, 2 bought"}
        << QByteArrayList{R"({"confirmations":[{"executionStatus":[],"heldBefore":false,"investedAmount":25,)"
                          R"("loanId":1,"requestedAmount":25},{"executionStatus":[],"heldBefore":false,)"
                          R"("investedAmount":25,"loanId":2,"requestedAmount":25}],"key":"a",)"
                          R"("settledFrom":"notes","status":"settled","type":"outcome","v":1})"}
        << QList<qint64>{};
    QTest::addRow("Lending Club: another account's order")
        << lc << intent("a", 3, {1, 2}, QStringLiteral("88")) + intent("b", 3, {3}, QStringLiteral("88"), {})
        << Answers{{"accounts/77/summary", noCashLc}, {"accounts/77/notes", {200, lcNotes({})}}}
        << QByteArrayList{"The order a of an earlier run went to account 88 at https://service.example; it "
                          "is left "
                          "to that account, and its loans are left out of this order: 1, 2",
                          "The order b of an earlier run went to account 88; it is left to that account, and "
                          "its "
                          "loans are left out of this order: 3"}
        << QByteArrayList{left, QByteArray(left).replace("\"a\"", "\"b\"")} << QList<qint64>{};

    QTest::addRow("Prosper: another account's order")
        << prosper << intent("a", 3, {1}, QStringLiteral("88"))
        << Answers{{"/v1/accounts/prosper/", noCash}, {"/v1/notes/", noNotes}}
        << QByteArrayList{"The order a of an earlier run went to account 88 at https://service.example; it "
                          "is left "
                          "to that account, and its loans are left out of this order: 1"}
        << QByteArrayList{left} << QList<qint64>{};
    QTest::addRow("Prosper: another account's order from before the service was kept")
        << prosper << intent("a", 3, {1}, QStringLiteral("88"), {})
        << Answers{{"/v1/accounts/prosper/", noCash}, {"/v1/notes/", noNotes}}
        << QByteArrayList{"The order a of an earlier run went to account 88; it is left to that account, and "
                          "its "
                          "loans are left out of this order: 1"}
        << QByteArrayList{left} << QList<qint64>{};
    QTest::addRow("pending order completed: settled by the service")
        << prosper << intent("a", 3, {1, 2}) + outcome("a", JournalStatus::pending, {{1, 0}, {2, 0}}, "ord-1")
        << Answers{{"/v1/accounts/prosper/", noCash},
                   {"/v1/notes/", noNotes},
                   {"/v1/orders/ord-1",
                    {200, orderAnswer("ord-1", "COMPLETED", {{1, "INVESTED", 25}, {2, "EXPIRED", 0}})}}}
        << QByteArrayList{"The order a of an earlier run (ord-1) is settled by the service: loans 1 bought"}
        << QByteArrayList{R"({"confirmations":[{"executionStatus":["INVESTED"],"heldBefore":false,)"
                          R"("investedAmount":25,"loanId":1,"requestedAmount":25},{"executionStatus":["EXPIRED"],)"
                          R"("heldBefore":false,"investedAmount":0,"loanId":2,"requestedAmount":25}],"key":"a",)"
                          R"("orderId":"ord-1","settledFrom":"order","status":"settled","type":"outcome","v":1})"}
        << QList<qint64>{};
    QTest::addRow("pending order still pending: nothing written")
        << prosper << intent("a", 3, {1}) + outcome("a", JournalStatus::pending, {{1, 0}}, "ord-1")
        << Answers{{"/v1/accounts/prosper/", noCash},
                   {"/v1/notes/", noNotes},
                   {"/v1/orders/ord-1", {200, orderAnswer("ord-1", "IN_PROGRESS", {{1, "PENDING", 0}})}}}
        << QByteArrayList{"The order a of an earlier run (ord-1) still has bids pending; its loans are left "
                          "out of "
                          "this order: 1"}
        << QByteArrayList{} << QList<qint64>{};
    QTest::addRow("lost answer found among the orders, settled")
        << prosper << intent("a", 3, {1}) + outcome("a", JournalStatus::unknown)
        << Answers{{"/v1/accounts/prosper/", noCash},
                   {"/v1/notes/", noNotes},
                   {"/v1/orders/?", {200, page({orderAnswer("ord-2", "COMPLETED", {{1, "INVESTED", 25}})})}}}
        << QByteArrayList{"The order a of an earlier run (ord-2) is settled by the service: loans 1 bought"}
        << QByteArrayList{R"({"confirmations":[{"executionStatus":["INVESTED"],"heldBefore":false,)"
                          R"("investedAmount":25,"loanId":1,"requestedAmount":25}],"key":"a","orderId":"ord-2",)"
                          R"("settledFrom":"orders","status":"settled","type":"outcome","v":1})"}
        << QList<qint64>{};
    QTest::addRow("order without outcome found pending: journaled as pending")
        << prosper << intent("a", 3, {1})
        << Answers{{"/v1/accounts/prosper/", noCash},
                   {"/v1/notes/", noNotes},
                   {"/v1/orders/?", {200, page({orderAnswer("ord-3", "IN_PROGRESS", {{1, "PENDING", 0}})})}}}
        << QByteArrayList{"The order a of an earlier run (ord-3) still has bids pending; its loans are left "
                          "out of "
                          "this order: 1"}
        << QByteArrayList{R"({"confirmations":[{"executionStatus":["PENDING"],"investedAmount":0,"loanId":1,)"
                          R"("requestedAmount":25}],"key":"a","orderId":"ord-3","status":"pending",)"
                          R"("type":"outcome","v":1})"}
        << QList<qint64>{};
    // Only an order sent after it, shown in the list, says that it is not merely late to show.
    QTest::addRow("not among the orders, a later one is: never placed")
        << prosper
        << intent("a", 11, {1}) + outcome("a", JournalStatus::unknown) + intent("b", 5, {2}) +
               outcome("b", JournalStatus::answered, {{2, 25}}, "ord-5")
        << Answers{{"/v1/accounts/prosper/", noCash},
                   {"/v1/notes/", noNotes},
                   {"/v1/orders/?", {200, page({orderAnswer("ord-5", "COMPLETED", {{2, "INVESTED", 25}})})}}}
        << QByteArrayList{"The order a of an earlier run is not among the account's orders: it was never "
                          "placed"}
        << QByteArrayList{R"({"confirmations":[{"executionStatus":[],"heldBefore":false,"investedAmount":0,)"
                          R"("loanId":1,"requestedAmount":25}],"key":"a","settledFrom":"orders","status":"settled",)"
                          R"("type":"outcome","v":1})"}
        << QList<qint64>{};
    const QByteArrayList stillOpen{
        "The order a of an earlier run has no known outcome yet; its loans are left "
        "out of this order: 1"};
    QTest::addRow("not among the orders yet: open")
        << prosper << intent("a", 2, {1}) + outcome("a", JournalStatus::unknown)
        << Answers{{"/v1/accounts/prosper/", noCash}, {"/v1/notes/", noNotes}, {"/v1/orders/?", noOrders}}
        << stillOpen << QByteArrayList{} << QList<qint64>{};
    // By this machine's clock long ago: it may have been two days behind when the order was sent.
    QTest::addRow("not among the orders two days on, nor a later one: open")
        << prosper << intent("a", 2 * 24 * 60, {1}) + outcome("a", JournalStatus::unknown)
        << Answers{{"/v1/accounts/prosper/", noCash}, {"/v1/notes/", noNotes}, {"/v1/orders/?", noOrders}}
        << stillOpen << QByteArrayList{} << QList<qint64>{};
    QTest::addRow("not among the orders, a later one is, the notes show it: open")
        << prosper
        << intent("a", 11, {1}) + outcome("a", JournalStatus::unknown) + intent("b", 5, {2}) +
               outcome("b", JournalStatus::answered, {{2, 25}}, "ord-5")
        << Answers{{"/v1/accounts/prosper/", noCash},
                   {"/v1/notes/", {200, notesPage({{1, 25}})}},
                   {"/v1/orders/?", {200, page({orderAnswer("ord-5", "COMPLETED", {{2, "INVESTED", 25}})})}}}
        << QByteArrayList{"The order a of an earlier run could not be settled (it is not among the account's "
                          "orders, yet the account's notes show loans 1); its loans are left out of this "
                          "order: 1"}
        << QByteArrayList{} << QList<qint64>{};
    QTest::addRow("the order cannot be read")
        << prosper << intent("a", 3, {1}) + outcome("a", JournalStatus::pending, {{1, 0}}, "ord-9")
        << Answers{{"/v1/accounts/prosper/", noCash},
                   {"/v1/notes/", noNotes},
                   {"/v1/orders/ord-9", {200, "{\"order_id\":\"ord-9\"}"}}}
        << QByteArrayList{"The order a of an earlier run could not be settled (The service's answer could "
                          "not be "
                          "read: \"order_status\" is missing or not a text); its loans are left out of this "
                          "order: 1"}
        << QByteArrayList{} << QList<qint64>{};

    // Which listed loans a Prosper run still orders. The account's notes are not read: Prosper marks the
    // listings it has invested in.
    const Answers market{{"/v1/accounts/prosper/", cash},
                         {"/listingsvc/v2/listings/", {200, listings({1, 2, 3, 4, 5}, {4})}},
                         {"/v1/orders/?", noOrders},
                         {"/v1/orders/", refused}};
    QTest::addRow("any loan of an answered order stays out, bought or not")
        << prosper << intent("a", 30, {1, 2}) + outcome("a", JournalStatus::answered, {{1, 25}, {2, 0}})
        << market << QByteArrayList{} << QByteArrayList{} << QList<qint64>{5, 3};
    QTest::addRow("a refused order's loans may be ordered again")
        << prosper << intent("a", 30, {1, 2}) + outcome("a", JournalStatus::failed) << market
        << QByteArrayList{} << QByteArrayList{} << QList<qint64>{5, 3, 2, 1};
    QTest::addRow("another account's settled order keeps its loans out")
        << prosper
        << intent("a", 30, {3}, QStringLiteral("88")) + outcome("a", JournalStatus::settled, {{3, 0}})
        << market << QByteArrayList{} << QByteArrayList{} << QList<qint64>{5, 2, 1};
}

void TestSettling::settled()
{
    QFETCH(ServiceKind, kind);
    QFETCH(QByteArray, journal);
    QFETCH(Answers, answers);
    QFETCH(QByteArrayList, said);
    QFETCH(QByteArrayList, written);
    QFETCH(QList<qint64>, ordered);

    const Run run = buyOnce(kind, journal, answers);
    QCOMPARE(run.said, said);
    QCOMPARE(run.written, written);
    QCOMPARE(run.ordered, ordered);
}

QTEST_GUILESS_MAIN(TestSettling)
#include "tst_settling.moc"
