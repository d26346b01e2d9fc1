// Prosper's orders and bids, kept in the marketplace's one SQLite file beside the loans and notes they fund.
#include "ProsperStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace market::prosper {

namespace {

// Three tables. Orders have an autoincrement seq that fixes list order, bids are keyed by order
// and position, and each loan can have one mark that leaves nothing to fund at settlement. The
// held column is in the create statement for new files, and upgrade adds it to older ones.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS prosper_orders (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " order_id TEXT NOT NULL UNIQUE, investor_id INTEGER NOT NULL, order_ms INTEGER NOT NULL,"
    " due_ms INTEGER NOT NULL, status TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS prosper_bids (order_id TEXT NOT NULL, position INTEGER NOT NULL,"
    " listing_id INTEGER NOT NULL, amount INTEGER NOT NULL, status TEXT NOT NULL, result TEXT NOT NULL,"
    " placed INTEGER NOT NULL, held INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (order_id, position))",
    "CREATE TABLE IF NOT EXISTS prosper_listing_marks (loan_id INTEGER PRIMARY KEY, status TEXT NOT NULL)",
};

// Times are stored as milliseconds since the epoch and read back as UTC.
QDateTime fromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

Order orderFromRow(const QSqlQuery &q)
{
    Order o;
    o.id = q.value(0).toString();
    o.investorId = q.value(1).toLongLong();
    o.date = fromMs(q.value(2).toLongLong());
    o.due = fromMs(q.value(3).toLongLong());
    o.status = q.value(4).toString();
    return o;
}

// Must match orderFromRow's column indexes 0..4, so change both together.
const char *const kOrderColumns = "order_id, investor_id, order_ms, due_ms, status";

// What of the listing is still to fund, 0 when it takes no bids; false when the query fails, its error
// left in `q`.
bool readRemaining(QSqlQuery &q, qint64 listingId, qint64 nowMs, const QHash<qint64, QString> &marks,
                   int &remaining)
{
    // Remaining stays 0 when the loan is missing, not yet listed, past its expiry or marked.
    // list_ms may equal now, but exp_ms must be strictly later. For example, an amount of 1000
    // with 700 funded gives 300.
    q.prepare("SELECT loan_amount, funded_amount, list_ms, exp_ms FROM loans WHERE id = ?");
    q.addBindValue(listingId);
    if (!q.exec())
        return false;
    if (q.next() && q.value(2).toLongLong() <= nowMs && q.value(3).toLongLong() > nowMs &&
        !marks.contains(listingId))
        remaining = q.value(0).toInt() - q.value(1).toInt();
    return true;
}

// Funds the listing by what the bid placed and adds it to the investor's note, under the store's own order
// row, made by the first bid that invests; false when a query fails, its error left in `q`.
bool fundBid(QSqlQuery &q, qint64 investorId, qint64 nowMs, const Bid &b, qint64 &storeOrderId)
{
    // A storeOrderId of 0 means no store order exists yet. The first investing bid makes one, and
    // later bids in the same settlement reuse its id through the reference.
    if (storeOrderId == 0) {
        q.prepare("INSERT INTO orders (investor_id, order_ms) VALUES (?, ?)");
        q.addBindValue(investorId);
        q.addBindValue(nowMs);
        if (!q.exec())
            return false;
        storeOrderId = q.lastInsertId().toLongLong();
    }
    // The loan's funded amount rises by the placed amount, not the asked amount.
    q.prepare("UPDATE loans SET funded_amount = funded_amount + ? WHERE id = ?");
    q.addBindValue(b.placed);
    q.addBindValue(b.listingId);
    if (!q.exec())
        return false;
    // One note per loan and investor: a second bid on the same loan adds to the existing note,
    // which keeps its first order id and time.
    q.prepare("INSERT INTO notes (loan_id, investor_id, order_id, portfolio_id, note_amount, order_ms)"
              " VALUES (?, ?, ?, NULL, ?, ?) ON CONFLICT (loan_id, investor_id) DO UPDATE SET"
              " note_amount = note_amount + excluded.note_amount");
    q.addBindValue(b.listingId);
    q.addBindValue(investorId);
    q.addBindValue(storeOrderId);
    q.addBindValue(b.placed);
    q.addBindValue(nowMs);
    return q.exec();
}

// The bid's outcome in its order; false when the query fails, its error left in `q`.
bool recordBid(QSqlQuery &q, const QString &orderId, int position, const Bid &b)
{
    // The values are bound in placeholder order: the four set values, then the order id and
    // position.
    q.prepare("UPDATE prosper_bids SET status = ?, result = ?, placed = ?, held = ? WHERE order_id = ? AND"
              " position = ?");
    for (const QVariant &v : QVariantList{b.status, b.result, b.placed, b.held, orderId, position})
        q.addBindValue(v);
    return q.exec();
}

} // namespace

bool ProsperStore::exec(const QString &sql, QString *error)
{
    // Runs on the store's named connection, so it takes part in any transaction begun there by
    // BEGIN IMMEDIATE. `error` may be null, as the ROLLBACK calls pass it.
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

bool ProsperStore::open(QString *error)
{
    // Every statement uses IF NOT EXISTS, so open also runs on a file that already has the tables.
    for (const char *statement : kSchema) {
        if (!exec(statement, error))
            return false;
    }
    return upgrade(error);
}

bool ProsperStore::upgrade(QString *error)
{
    const auto hasHeld = [this] {
        QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
        if (q.exec("PRAGMA table_info(prosper_bids)")) {
            while (q.next()) {
                if (q.value(1).toString() == "held")
                    return true;
            }
        }
        return false;
    };
    // If the ALTER fails, the check runs again, so a column another process added still counts as
    // success.
    if (hasHeld())
        return true;
    // Bids of an older file held nothing; they settle against the cash as they did. Another process may
    // add the column at the same moment: its column does as well as ours.
    return exec("ALTER TABLE prosper_bids ADD COLUMN held INTEGER NOT NULL DEFAULT 0", error) || hasHeld();
}

bool ProsperStore::markListing(qint64 loanId, const QString &status, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    // An empty status clears the loan's mark; any other status replaces it, keeping one mark per
    // loan.
    if (status.isEmpty()) {
        q.prepare("DELETE FROM prosper_listing_marks WHERE loan_id = ?");
        q.addBindValue(loanId);
    } else {
        q.prepare("INSERT OR REPLACE INTO prosper_listing_marks (loan_id, status) VALUES (?, ?)");
        q.addBindValue(loanId);
        q.addBindValue(status);
    }
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

QHash<qint64, QString> ProsperStore::listingMarks()
{
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    QHash<qint64, QString> marks;
    // A failing query yields no marks rather than an error.
    if (q.exec("SELECT loan_id, status FROM prosper_listing_marks")) {
        while (q.next())
            marks.insert(q.value(0).toLongLong(), q.value(1).toString());
    }
    return marks;
}

bool ProsperStore::addOrder(Order &order, QString *error)
{
    // IMMEDIATE takes the write lock before the cash is read.
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    // The cash is read inside the write transaction: no other order can spend it meanwhile.
    q.prepare("SELECT cash_cents FROM accounts WHERE investor_id = ?");
    q.addBindValue(order.investorId);
    bool ok = q.exec();
    // An investor with no account row counts as 0 cents, so every bid then holds nothing.
    qint64 cashCents = ok && q.next() ? q.value(0).toLongLong() : 0;
    if (ok) {
        q.prepare("INSERT INTO prosper_orders (order_id, investor_id, order_ms, due_ms, status)"
                  " VALUES (?, ?, ?, ?, ?)");
        for (const QVariant &v : QVariantList{order.id, order.investorId, order.date.toMSecsSinceEpoch(),
                                              order.due.toMSecsSinceEpoch(), order.status})
            q.addBindValue(v);
        ok = q.exec();
    }
    for (qsizetype i = 0; ok && i < order.bids.size(); ++i) {
        Bid &b = order.bids[i];
        // Each bid holds its whole amount or nothing, in position order, from the cash still left.
        // With 10000 cents, bids of 60 and 50 hold 60 and then 0, leaving 4000 cents. Amounts are
        // whole dollars and cash is in cents, hence the factor of 100.
        b.held = cashCents >= qint64(b.amount) * 100 ? b.amount : 0;
        cashCents -= qint64(b.held) * 100;
        q.prepare("INSERT INTO prosper_bids (order_id, position, listing_id, amount, status, result, placed,"
                  " held) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (const QVariant &v :
             QVariantList{order.id, int(i), b.listingId, b.amount, b.status, b.result, b.placed, b.held})
            q.addBindValue(v);
        ok = q.exec();
    }
    if (ok) {
        // The cash left after the holds is written back, so held dollars leave the balance until
        // settlement returns them.
        q.prepare("UPDATE accounts SET cash_cents = ? WHERE investor_id = ?");
        q.addBindValue(cashCents);
        q.addBindValue(order.investorId);
        ok = q.exec();
    }
    // Any failed step rolls everything back, so no part of an order is stored; `error` gets the
    // last query's message.
    if (!ok) {
        *error = q.lastError().text();
        exec("ROLLBACK", nullptr);
        return false;
    }
    return exec("COMMIT", error);
}

QList<Bid> ProsperStore::bidsOf(const QString &orderId)
{
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    // Ordered by position, so a bid's index in the list is the position that settle writes back.
    q.prepare("SELECT listing_id, amount, status, result, placed, held FROM prosper_bids WHERE order_id = ?"
              " ORDER BY position");
    q.addBindValue(orderId);
    QList<Bid> bids;
    if (q.exec()) {
        while (q.next())
            bids.append(Bid{q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toInt(), q.value(5).toInt()});
    }
    return bids;
}

std::optional<Order> ProsperStore::order(const QString &id)
{
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    // Empty both when the order is unknown and when the query fails; the two cases are not told
    // apart.
    q.prepare(QStringLiteral("SELECT %1 FROM prosper_orders WHERE order_id = ?").arg(kOrderColumns));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    Order o = orderFromRow(q);
    o.bids = bidsOf(o.id);
    return o;
}

QList<Order> ProsperStore::orders(qint64 investorId, int offset, int limit, bool newestFirst, int *total)
{
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    q.prepare("SELECT COUNT(*) FROM prosper_orders WHERE investor_id = ?");
    q.addBindValue(investorId);
    *total = q.exec() && q.next() ? q.value(0).toInt() : 0;
    // seq grows with each insert, so ASC is oldest first. The total counts all of the investor's
    // orders, not just the page.
    q.prepare(QStringLiteral("SELECT %1 FROM prosper_orders WHERE investor_id = ? ORDER BY seq %2"
                             " LIMIT ? OFFSET ?")
                  .arg(kOrderColumns, newestFirst ? "DESC" : "ASC"));
    q.addBindValue(investorId);
    q.addBindValue(limit);
    q.addBindValue(offset);
    QList<Order> list;
    if (q.exec()) {
        while (q.next())
            list.append(orderFromRow(q));
    }
    for (Order &o : list)
        o.bids = bidsOf(o.id);
    return list;
}

// Orders settle oldest first, each in its own transaction. The first failure stops the walk,
// leaving earlier orders committed and later ones for the next call.
bool ProsperStore::settleDue(const QDateTime &now, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    q.prepare("SELECT order_id FROM prosper_orders WHERE status = ? AND due_ms <= ? ORDER BY seq");
    q.addBindValue(kInProgress);
    q.addBindValue(now.toMSecsSinceEpoch());
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    QStringList due;
    while (q.next())
        due.append(q.value(0).toString());
    for (const QString &id : due) {
        if (!settle(id, now, error))
            return false;
    }
    return true;
}

bool ProsperStore::settle(const QString &orderId, const QDateTime &now, QString *error)
{
    // IMMEDIATE takes the write lock before the status is read again: another process may have settled it.
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    auto fail = [&] {
        *error = q.lastError().text();
        exec("ROLLBACK", nullptr);
        return false;
    };
    q.prepare("SELECT investor_id, status FROM prosper_orders WHERE order_id = ?");
    q.addBindValue(orderId);
    if (!q.exec())
        return fail();
    // A vanished or already settled order is skipped. The rollback's result is returned, so a skip
    // is not an error.
    if (!q.next() || q.value(1).toString() != kInProgress)
        return exec("ROLLBACK", error);
    const qint64 investorId = q.value(0).toLongLong();
    q.prepare("SELECT cash_cents FROM accounts WHERE investor_id = ?");
    q.addBindValue(investorId);
    if (!q.exec())
        return fail();
    // No account row means 0 cents to settle against.
    qint64 cashCents = q.next() ? q.value(0).toLongLong() : 0;
    const QHash<qint64, QString> marks = listingMarks();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    qint64 storeOrderId = 0; // the store's own order row, made when the first bid invests

    // Bids are read inside the transaction, so their held amounts are the ones addOrder stored.
    const QList<Bid> bids = bidsOf(orderId);
    for (qsizetype i = 0; i < bids.size(); ++i) {
        Bid b = bids.at(i);
        // What the bid held comes back first; what it places is then taken as for any bid.
        cashCents += qint64(b.held) * 100;
        b.held = 0;
        int remaining = 0;
        if (!readRemaining(q, b.listingId, nowMs, marks, remaining))
            return fail();
        // Places no more than is left to fund: a bid of 50 with 30 remaining places 30, and if the
        // cash covers it the bid is recorded as partial.
        b.placed = std::min(b.amount, remaining);
        // Nothing to place expires the bid as not biddable. Cash short of the placed amount
        // expires it for insufficient funds. Otherwise the listing is funded and the bid is
        // invested.
        if (b.placed <= 0) {
            b.placed = 0;
            b.status = bid::expired;
            b.result = bid::notBiddable;
        } else if (cashCents < qint64(b.placed) * 100) {
            b.placed = 0;
            b.status = bid::expired;
            b.result = bid::insufficientFunds;
        } else {
            if (!fundBid(q, investorId, nowMs, b, storeOrderId))
                return fail();
            // Cash falls only for invested bids, and only by the placed amount.
            cashCents -= qint64(b.placed) * 100;
            b.status = bid::invested;
            b.result = b.placed < b.amount ? bid::partial : bid::succeeded;
        }
        if (!recordBid(q, orderId, int(i), b))
            return fail();
    }
    // Written once, after every bid: the returned holds plus the cash, less what was placed.
    q.prepare("UPDATE accounts SET cash_cents = ? WHERE investor_id = ?");
    q.addBindValue(cashCents);
    q.addBindValue(investorId);
    if (!q.exec())
        return fail();
    q.prepare("UPDATE prosper_orders SET status = ? WHERE order_id = ?");
    q.addBindValue(kCompleted);
    q.addBindValue(orderId);
    if (!q.exec())
        return fail();
    // A failed COMMIT is followed by a ROLLBACK so the transaction does not stay open.
    if (!exec("COMMIT", error)) {
        exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

std::optional<AccountFigures> ProsperStore::figures(qint64 investorId)
{
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    q.prepare("SELECT cash_cents FROM accounts WHERE investor_id = ?");
    q.addBindValue(investorId);
    // An investor with no account row gets no figures at all.
    if (!q.exec() || !q.next())
        return std::nullopt;
    AccountFigures f;
    f.cashCents = q.value(0).toLongLong();
    // A note counts as issued when its loan is fully funded, else as in funding. Amounts are also
    // summed by the store's raw grade.
    q.prepare("SELECT l.grade, n.note_amount, l.funded_amount >= l.loan_amount FROM notes n"
              " JOIN loans l ON l.id = n.loan_id WHERE n.investor_id = ?");
    q.addBindValue(investorId);
    if (q.exec()) {
        while (q.next()) {
            const qint64 amount = q.value(1).toLongLong();
            f.notesByGrade[q.value(0).toString()] += amount;
            (q.value(2).toBool() ? f.issued : f.inFunding) += amount;
        }
    }
    // Only pending bids count here: their asked amounts by grade and their held dollars in total.
    // A bid whose loan row is missing drops out of the join.
    q.prepare("SELECT l.grade, b.amount, b.held FROM prosper_bids b JOIN prosper_orders o"
              " ON o.order_id = b.order_id JOIN loans l ON l.id = b.listing_id"
              " WHERE o.investor_id = ? AND b.status = ?");
    q.addBindValue(investorId);
    q.addBindValue(bid::pending);
    if (q.exec()) {
        while (q.next()) {
            f.pendingByGrade[q.value(0).toString()] += q.value(1).toLongLong();
            f.heldByBids += q.value(2).toLongLong();
        }
    }
    return f;
}

QSet<qint64> ProsperStore::pendingListings(qint64 investorId)
{
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    // DISTINCT lists each listing once, even when it has several pending bids.
    q.prepare("SELECT DISTINCT b.listing_id FROM prosper_bids b JOIN prosper_orders o"
              " ON o.order_id = b.order_id WHERE o.investor_id = ? AND b.status = ?");
    q.addBindValue(investorId);
    q.addBindValue(bid::pending);
    QSet<qint64> listings;
    if (q.exec()) {
        while (q.next())
            listings.insert(q.value(0).toLongLong());
    }
    return listings;
}

QHash<qint64, int> ProsperStore::holdings(qint64 investorId)
{
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    // The notes table keeps one row per loan and investor, so each loan id appears once.
    q.prepare("SELECT loan_id, note_amount FROM notes WHERE investor_id = ?");
    q.addBindValue(investorId);
    QHash<qint64, int> held;
    if (q.exec()) {
        while (q.next())
            held.insert(q.value(0).toLongLong(), q.value(1).toInt());
    }
    return held;
}

QList<NoteRow> ProsperStore::notes(qint64 investorId, int offset, int limit, int *total)
{
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    q.prepare("SELECT COUNT(*) FROM notes WHERE investor_id = ?");
    q.addBindValue(investorId);
    *total = q.exec() && q.next() ? q.value(0).toInt() : 0;
    // Ordering by note_id keeps pages stable. The total counts every note the investor has, not
    // just the page.
    q.prepare("SELECT note_id, loan_id, note_amount, order_ms FROM notes WHERE investor_id = ?"
              " ORDER BY note_id LIMIT ? OFFSET ?");
    q.addBindValue(investorId);
    q.addBindValue(limit);
    q.addBindValue(offset);
    QList<NoteRow> rows;
    if (q.exec()) {
        while (q.next())
            rows.append(NoteRow{q.value(0).toLongLong(),
                                q.value(1).toLongLong(),
                                q.value(2).toInt(),
                                fromMs(q.value(3).toLongLong()),
                                {}});
    }
    // A note whose loan can no longer be read gets a default Loan, so it still appears in the
    // list.
    for (NoteRow &n : rows)
        n.loan = store_.loan(n.loanId).value_or(Loan{});
    return rows;
}

} // namespace market::prosper
