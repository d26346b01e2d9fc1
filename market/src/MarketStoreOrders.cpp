// The marketplace's order: one write transaction that funds the loans and files the notes.
#include "MarketStore.h"

#include "OrderRules.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace market {

namespace {

// What the rules need to know of one line; false when a query fails, its error left in `q`.
bool readLineFacts(QSqlQuery &q, qint64 investorId, const OrderLine &line, qint64 nowMs,
                   OrderLineFacts &facts)
{
    q.prepare("SELECT loan_amount, funded_amount, exp_ms, list_ms FROM loans WHERE id = ?");
    q.addBindValue(line.loanId);
    if (!q.exec())
        return false;
    // A loan id with no row leaves the facts at their defaults, so loanInFunding stays false and
    // the rules report NOT_AN_INFUNDING_LOAN.
    if (q.next()) {
        facts.loanAmount = q.value(0).toInt();
        facts.fundedAmount = q.value(1).toInt();
        // The window is list_ms <= now < exp_ms: a loan listed at 1000 and expiring at 5000 is in
        // funding at 1000 and at 4999, but not at 5000.
        facts.loanInFunding = q.value(2).toLongLong() > nowMs && q.value(3).toLongLong() <= nowMs;
    }
    // The portfolio counts as valid only when it exists and belongs to this investor; a line with
    // no portfolio leaves both flags false.
    if (line.portfolioId) {
        facts.portfolioGiven = true;
        q.prepare("SELECT 1 FROM portfolios WHERE portfolio_id = ? AND investor_id = ?");
        q.addBindValue(*line.portfolioId);
        q.addBindValue(investorId);
        if (!q.exec())
            return false;
        facts.portfolioValid = q.next();
    }
    // Notes are unique per loan and investor, which the upsert in fundLine depends on, so any row
    // here means a new buy is merged into it.
    q.prepare("SELECT 1 FROM notes WHERE loan_id = ? AND investor_id = ?");
    q.addBindValue(line.loanId);
    q.addBindValue(investorId);
    if (!q.exec())
        return false;
    facts.alreadyHoldsNote = q.next();
    return true;
}

// Funds the loan by what the line invests and adds it to the investor's note of that loan; false when a
// query fails, its error left in `q`.
bool fundLine(QSqlQuery &q, qint64 investorId, qint64 orderId, const OrderLine &line,
              const OrderLineFacts &facts, int investedAmount, qint64 nowMs)
{
    q.prepare("UPDATE loans SET funded_amount = funded_amount + ? WHERE id = ?");
    q.addBindValue(investedAmount);
    q.addBindValue(line.loanId);
    if (!q.exec())
        return false;
    // portfolioValid is only set when the line names a portfolio, so the dereference happens only
    // then; otherwise a typed NULL is bound.
    const QVariant portfolio =
        facts.portfolioValid ? QVariant(*line.portfolioId) : QVariant(QMetaType::fromType<qlonglong>());
    // A repeat buy grows the existing note and keeps its order_id and order_ms; COALESCE keeps the
    // old portfolio when this line gives none, so a 50 note in portfolio 7 plus 25 without one
    // becomes 75 in 7.
    q.prepare("INSERT INTO notes (loan_id, investor_id, order_id, portfolio_id, note_amount, order_ms)"
              " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (loan_id, investor_id) DO UPDATE SET"
              " note_amount = note_amount + excluded.note_amount,"
              " portfolio_id = COALESCE(excluded.portfolio_id, portfolio_id)");
    q.addBindValue(line.loanId);
    q.addBindValue(investorId);
    q.addBindValue(orderId);
    q.addBindValue(portfolio);
    q.addBindValue(investedAmount);
    q.addBindValue(nowMs);
    return q.exec();
}

QJsonObject confirmation(const OrderLine &line, const OrderLineOutcome &outcome)
{
    return QJsonObject{{"loanId", line.loanId},
                       {"requestedAmount", line.requestedAmount},
                       {"investedAmount", double(outcome.investedAmount)},
                       {"executionStatus", QJsonArray::fromStringList(outcome.executionStatus)}};
}

} // namespace

OrderResult MarketStore::placeOrder(qint64 investorId, const QList<OrderLine> &lines, const QDateTime &now)
{
    OrderResult result;
    QSqlDatabase db = QSqlDatabase::database(connectionName_);
    // IMMEDIATE takes the write lock before the first read: no other writer can fund between read and write.
    if (!exec("BEGIN IMMEDIATE", &result.error))
        return result;
    QSqlQuery q(db);
    // Every failure after BEGIN goes through here: the rollback also undoes the orders row and any
    // funding of earlier lines, and the cleared confirmations mean a failed order reports none.
    auto fail = [&] {
        result.error = q.lastError().text();
        result.confirmations = {};
        exec("ROLLBACK", nullptr);
        return result;
    };

    const qint64 nowMs = now.toMSecsSinceEpoch();
    q.prepare("SELECT cash_cents FROM accounts WHERE investor_id = ?");
    q.addBindValue(investorId);
    if (!q.exec())
        return fail();
    // A missing account is not a query error, so the message is written here instead of being
    // taken from q.
    if (!q.next()) {
        result.error = QStringLiteral("no account %1").arg(investorId);
        exec("ROLLBACK", nullptr);
        return result;
    }
    qint64 cashCents = q.value(0).toLongLong();

    // The order row is inserted before any line so its id can be stamped on the notes; an order
    // whose lines all invest nothing still commits with this row.
    q.prepare("INSERT INTO orders (investor_id, order_ms) VALUES (?, ?)");
    q.addBindValue(investorId);
    q.addBindValue(nowMs);
    if (!q.exec())
        return fail();
    result.orderId = q.lastInsertId().toLongLong();

    // Lines share a running balance: with 10000 cents, a note step of 25 and lines of 75 and 50
    // dollars, the first invests 75 and leaves 2500 cents, so the second gets 25 with
    // INSUFFICIENT_CASH.
    for (const OrderLine &line : lines) {
        OrderLineFacts facts;
        facts.requestedAmount = line.requestedAmount;
        facts.availableCents = cashCents;
        if (!readLineFacts(q, investorId, line, nowMs, facts))
            return fail();
        const OrderLineOutcome outcome = decideOrderLine(facts);
        if (outcome.investedAmount > 0) {
            if (!fundLine(q, investorId, result.orderId, line, facts, outcome.investedAmount, nowMs))
                return fail();
            // investedAmount is in whole dollars and the balance is in cents, hence the factor
            // 100.
            cashCents -= qint64(outcome.investedAmount) * 100;
        }
        result.confirmations.append(confirmation(line, outcome));
    }
    q.prepare("UPDATE accounts SET cash_cents = ? WHERE investor_id = ?");
    q.addBindValue(cashCents);
    q.addBindValue(investorId);
    if (!q.exec())
        return fail();
    if (!exec("COMMIT", &result.error)) {
        exec("ROLLBACK", nullptr);
        result.confirmations = {};
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace market
