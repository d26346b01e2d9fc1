// The marketplace's state in one SQLite file: accounts, portfolios, releases, loans, orders and notes.
#include "MarketStore.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace market {

namespace {

// Loan ids start where real ones look plausible.
constexpr qint64 kFirstLoanId = 100000;
// Another process on the same file may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 5000;

// The schema is applied in order, and IF NOT EXISTS lets an existing file be reopened with its
// data kept. Cash is held in whole cents. The CHECK keeps funded_amount between 0 and loan_amount.
// UNIQUE (loan_id, investor_id) allows each investor at most one note per loan.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS accounts (investor_id INTEGER PRIMARY KEY, api_key TEXT NOT NULL UNIQUE,"
    " cash_cents INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS portfolios (portfolio_id INTEGER PRIMARY KEY, investor_id INTEGER NOT NULL,"
    " name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS releases (release_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " list_ms INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS loans (id INTEGER PRIMARY KEY, release_id INTEGER NOT NULL,"
    " member_id INTEGER NOT NULL, loan_amount INTEGER NOT NULL, funded_amount INTEGER NOT NULL,"
    " term INTEGER NOT NULL, int_rate REAL NOT NULL, grade TEXT NOT NULL, sub_grade TEXT NOT NULL,"
    " emp_length INTEGER, home_ownership TEXT NOT NULL, annual_inc REAL NOT NULL, purpose TEXT NOT NULL,"
    " addr_state TEXT NOT NULL, delinq_2yrs INTEGER NOT NULL, inq_last_6mths INTEGER NOT NULL,"
    " list_ms INTEGER NOT NULL, exp_ms INTEGER NOT NULL, is_inc_v TEXT NOT NULL, dti REAL NOT NULL,"
    " installment REAL NOT NULL, review_status TEXT NOT NULL,"
    " CHECK (funded_amount >= 0 AND funded_amount <= loan_amount))",
    "CREATE TABLE IF NOT EXISTS orders (order_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " investor_id INTEGER NOT NULL, order_ms INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS notes (note_id INTEGER PRIMARY KEY AUTOINCREMENT, loan_id INTEGER NOT NULL,"
    " investor_id INTEGER NOT NULL, order_id INTEGER NOT NULL, portfolio_id INTEGER,"
    " note_amount INTEGER NOT NULL, order_ms INTEGER NOT NULL, UNIQUE (loan_id, investor_id))",
};

// The column order must match loanFromRow's indices 0 to 20 and the order of addRelease's value
// list after release_id; there are 21 columns.
const char *const kLoanColumns =
    "id, member_id, loan_amount, funded_amount, term, int_rate, grade, sub_grade, emp_length, home_ownership,"
    " annual_inc, purpose, addr_state, delinq_2yrs, inq_last_6mths, list_ms, exp_ms, is_inc_v, dti,"
    " installment, review_status";

// Every stored time is UTC milliseconds since the epoch.
QDateTime fromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Reads columns by position as laid out in kLoanColumns; a NULL emp_length leaves empLength empty.
Loan loanFromRow(const QSqlQuery &q)
{
    Loan l;
    l.id = q.value(0).toLongLong();
    l.memberId = q.value(1).toLongLong();
    l.loanAmount = q.value(2).toInt();
    l.fundedAmount = q.value(3).toInt();
    l.term = q.value(4).toInt();
    l.intRate = q.value(5).toDouble();
    l.grade = q.value(6).toString();
    l.subGrade = q.value(7).toString();
    if (!q.value(8).isNull())
        l.empLength = q.value(8).toInt();
    l.homeOwnership = q.value(9).toString();
    l.annualInc = q.value(10).toDouble();
    l.purpose = q.value(11).toString();
    l.addrState = q.value(12).toString();
    l.delinq2Yrs = q.value(13).toInt();
    l.inqLast6Mths = q.value(14).toInt();
    l.listD = fromMs(q.value(15).toLongLong());
    l.expD = fromMs(q.value(16).toLongLong());
    l.isIncV = q.value(17).toString();
    l.dti = q.value(18).toDouble();
    l.installment = q.value(19).toDouble();
    l.reviewStatus = q.value(20).toString();
    return l;
}

QString describe(const QSqlQuery &q)
{
    return q.lastError().text();
}

} // namespace

// A process-wide atomic counter gives each store its own Qt connection name, so several stores can
// be open at once, e.g. the first gets suffix 0 and the second suffix 1.
MarketStore::MarketStore()
{
    static QAtomicInt counter;
    connectionName_ = QStringLiteral("quorvane-market-%1").arg(counter.fetchAndAddRelaxed(1));
}

// The inner scope destroys the database handle before removeDatabase, which Qt needs so that the
// connection is no longer in use when it is removed.
MarketStore::~MarketStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

// The error pointer may be null when the caller does not need the message.
bool MarketStore::exec(const QString &sql, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(connectionName_));
    if (q.exec(sql))
        return true;
    if (error)
        *error = describe(q);
    return false;
}

// This must run before any other member, since every other call looks up the connection that is
// registered here. The busy timeout makes a writer wait up to 5000 ms for another process's lock
// instead of failing at once.
bool MarketStore::open(const QString &path, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connectionName_);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // A file that is not a database fails here, before anything is written.
    if (!exec("PRAGMA journal_mode=WAL", error))
        return false;
    for (const char *statement : kSchema) {
        if (!exec(statement, error))
            return false;
    }
    return true;
}

// Ownership is checked before any write: an API key held by another investor, or a portfolio owned
// by another investor, stops the call. An existing investor gets the new key, but cash_cents keeps
// its stored value, because the upsert only sets api_key. An existing portfolio keeps its old
// name. For example, running again with 500 after 1000 leaves 1000.
bool MarketStore::ensureAccount(const AccountSpec &spec, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_);
    QSqlQuery q(db);
    q.prepare("SELECT investor_id FROM accounts WHERE api_key = ?");
    q.addBindValue(spec.apiKey);
    if (!q.exec()) {
        *error = describe(q);
        return false;
    }
    if (q.next() && q.value(0).toLongLong() != spec.investorId) {
        *error = QStringLiteral("the API key belongs to investor %1").arg(q.value(0).toLongLong());
        return false;
    }
    // The same query object is reused; prepare replaces the earlier statement and its bindings.
    q.prepare("SELECT investor_id FROM portfolios WHERE portfolio_id = ?");
    q.addBindValue(spec.portfolioId);
    if (!q.exec()) {
        *error = describe(q);
        return false;
    }
    if (q.next() && q.value(0).toLongLong() != spec.investorId) {
        *error = QStringLiteral("portfolio %1 belongs to investor %2")
                     .arg(spec.portfolioId)
                     .arg(q.value(0).toLongLong());
        return false;
    }
    // BEGIN IMMEDIATE takes the write lock at once, so the account and portfolio rows are
    // committed together or rolled back together.
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    q.prepare("INSERT INTO accounts (investor_id, api_key, cash_cents) VALUES (?, ?, ?)"
              " ON CONFLICT (investor_id) DO UPDATE SET api_key = excluded.api_key");
    q.addBindValue(spec.investorId);
    q.addBindValue(spec.apiKey);
    q.addBindValue(spec.cashCents);
    bool ok = q.exec();
    if (ok) {
        q.prepare("INSERT OR IGNORE INTO portfolios (portfolio_id, investor_id, name) VALUES (?, ?, ?)");
        q.addBindValue(spec.portfolioId);
        q.addBindValue(spec.investorId);
        q.addBindValue(spec.portfolioName);
        ok = q.exec();
    }
    if (!ok) {
        *error = describe(q);
        exec("ROLLBACK", nullptr);
        return false;
    }
    return exec("COMMIT", error);
}

// Returns nullopt both for an unknown key and when the query fails.
std::optional<qint64> MarketStore::investorForKey(const QString &apiKey)
{
    QSqlQuery q(QSqlDatabase::database(connectionName_));
    q.prepare("SELECT investor_id FROM accounts WHERE api_key = ?");
    q.addBindValue(apiKey);
    if (q.exec() && q.next())
        return q.value(0).toLongLong();
    return std::nullopt;
}

QJsonObject MarketStore::summary(qint64 investorId)
{
    QSqlQuery q(QSqlDatabase::database(connectionName_));
    // Notes on loans still short of their amount count as in funding, and notes on fully funded
    // loans count as outstanding.
    q.prepare("SELECT a.cash_cents,"
              " (SELECT COALESCE(SUM(n.note_amount), 0) FROM notes n JOIN loans l ON l.id = n.loan_id"
              "   WHERE n.investor_id = a.investor_id AND l.funded_amount < l.loan_amount),"
              " (SELECT COALESCE(SUM(n.note_amount), 0) FROM notes n JOIN loans l ON l.id = n.loan_id"
              "   WHERE n.investor_id = a.investor_id AND l.funded_amount >= l.loan_amount),"
              " (SELECT COUNT(*) FROM notes n WHERE n.investor_id = a.investor_id),"
              " (SELECT COUNT(*) FROM portfolios p WHERE p.investor_id = a.investor_id)"
              " FROM accounts a WHERE a.investor_id = ?");
    q.addBindValue(investorId);
    QJsonObject o;
    // An unknown investor, or a failed query, gives an empty object.
    if (!q.exec() || !q.next())
        return o;
    // Cents are converted to currency here, e.g. 123456 cents gives 1234.56.
    const double cash = double(q.value(0).toLongLong()) / 100.0;
    const double infunding = q.value(1).toDouble();
    const double outstanding = q.value(2).toDouble();
    o["investorId"] = investorId;
    o["availableCash"] = cash;
    // For example, cash 100.00 plus 25 in funding plus 50 outstanding gives 175.00. Interest and
    // fee fields are fixed at zero because nothing here tracks repayments.
    o["accountTotal"] = cash + infunding + outstanding;
    o["accruedInterest"] = 0.0;
    o["infundingBalance"] = infunding;
    o["receivedInterest"] = 0.0;
    o["receivedPrincipal"] = 0.0;
    o["receivedLateFees"] = 0.0;
    o["outstandingPrincipal"] = outstanding;
    o["totalNotes"] = q.value(3).toInt();
    o["totalPortfolios"] = q.value(4).toInt();
    return o;
}

// Portfolios are listed by id; a failed query gives an empty myPortfolios list.
QJsonObject MarketStore::portfolios(qint64 investorId)
{
    QSqlQuery q(QSqlDatabase::database(connectionName_));
    q.prepare(
        "SELECT portfolio_id, name, description FROM portfolios WHERE investor_id = ? ORDER BY portfolio_id");
    q.addBindValue(investorId);
    QJsonArray list;
    if (q.exec()) {
        while (q.next()) {
            list.append(QJsonObject{{"portfolioId", q.value(0).toLongLong()},
                                    {"portfolioName", q.value(1).toString()},
                                    {"portfolioDescription", q.value(2).toString()}});
        }
    }
    return QJsonObject{{"myPortfolios", list}};
}

QJsonObject MarketStore::notes(qint64 investorId)
{
    QSqlQuery q(QSqlDatabase::database(connectionName_));
    q.prepare("SELECT n.loan_id, n.note_id, n.order_id, l.int_rate, l.term, l.funded_amount >= l.loan_amount,"
              " l.sub_grade, l.loan_amount, n.note_amount, n.order_ms"
              " FROM notes n JOIN loans l ON l.id = n.loan_id WHERE n.investor_id = ? ORDER BY n.note_id");
    q.addBindValue(investorId);
    QJsonArray list;
    if (q.exec()) {
        while (q.next()) {
            QJsonObject n;
            n["loanId"] = q.value(0).toLongLong();
            n["noteId"] = q.value(1).toLongLong();
            n["orderId"] = q.value(2).toLongLong();
            n["interestRate"] = q.value(3).toDouble();
            n["loanLength"] = q.value(4).toInt();
            // The status is derived from the loan's funding alone: fully funded reads as Issued,
            // otherwise In Funding.
            n["loanStatus"] = q.value(5).toBool() ? "Issued" : "In Funding";
            n["grade"] = q.value(6).toString();
            n["loanAmount"] = q.value(7).toDouble();
            n["noteAmount"] = q.value(8).toDouble();
            n["paymentsReceived"] = 0.0;
            n["issueDate"] = QJsonValue::Null;
            n["orderDate"] = serviceTime(fromMs(q.value(9).toLongLong()));
            n["loanStatusDate"] = QJsonValue::Null;
            list.append(n);
        }
    }
    return QJsonObject{{"myNotes", list}};
}

// Only the newest release, by id, is listed unless showAll is set, and asOfDate is that release's
// list time. With no release at all, releaseId stays -1 and matches no loan, so without showAll
// the list is empty and asOfDate is now. Every result is unexpired and not fully funded.
QJsonObject MarketStore::listing(bool showAll, const QDateTime &now)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_);
    QSqlQuery latest(db);
    qint64 releaseId = -1;
    QDateTime asOf = now;
    if (latest.exec("SELECT release_id, list_ms FROM releases ORDER BY release_id DESC LIMIT 1") &&
        latest.next()) {
        releaseId = latest.value(0).toLongLong();
        asOf = fromMs(latest.value(1).toLongLong());
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM loans WHERE exp_ms > ? AND funded_amount < loan_amount"
                             " AND (? OR release_id = ?) ORDER BY id")
                  .arg(kLoanColumns));
    // The bindings follow the placeholder order: expiry cut-off, the showAll flag, then the
    // release id.
    q.addBindValue(now.toMSecsSinceEpoch());
    q.addBindValue(showAll);
    q.addBindValue(releaseId);
    QJsonArray loans;
    if (q.exec()) {
        while (q.next())
            loans.append(loanToJson(loanFromRow(q)));
    }
    return QJsonObject{{"asOfDate", serviceTime(asOf)}, {"loans", loans}};
}

// Returns nullopt for an unknown id or a failed query.
std::optional<Loan> MarketStore::loan(qint64 id)
{
    QSqlQuery q(QSqlDatabase::database(connectionName_));
    q.prepare(QStringLiteral("SELECT %1 FROM loans WHERE id = ?").arg(kLoanColumns));
    q.addBindValue(id);
    if (q.exec() && q.next())
        return loanFromRow(q);
    return std::nullopt;
}

// Unlike listing, this ignores funding and releases: any loan whose list time has passed and whose
// expiry has not is returned, fully funded or not.
QList<Loan> MarketStore::loansOnSale(const QDateTime &now)
{
    QSqlQuery q(QSqlDatabase::database(connectionName_));
    q.prepare(QStringLiteral("SELECT %1 FROM loans WHERE list_ms <= ? AND exp_ms > ? ORDER BY id")
                  .arg(kLoanColumns));
    q.addBindValue(now.toMSecsSinceEpoch());
    q.addBindValue(now.toMSecsSinceEpoch());
    QList<Loan> loans;
    if (q.exec()) {
        while (q.next())
            loans.append(loanFromRow(q));
    }
    return loans;
}

// Counts unexpired loans that still lack funding; a failed query counts as 0.
int MarketStore::loansInFunding(const QDateTime &now)
{
    QSqlQuery q(QSqlDatabase::database(connectionName_));
    q.prepare("SELECT COUNT(*) FROM loans WHERE exp_ms > ? AND funded_amount < loan_amount");
    q.addBindValue(now.toMSecsSinceEpoch());
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

int MarketStore::releaseCount()
{
    QSqlQuery q(QSqlDatabase::database(connectionName_));
    return q.exec("SELECT COUNT(*) FROM releases") && q.next() ? q.value(0).toInt() : 0;
}

// The next id is one past the highest stored id, or 100000 for an empty table, e.g. a highest id
// of 100029 gives 100030.
qint64 MarketStore::nextLoanId()
{
    QSqlQuery q(QSqlDatabase::database(connectionName_));
    if (q.exec("SELECT MAX(id) FROM loans") && q.next() && !q.value(0).isNull())
        return q.value(0).toLongLong() + 1;
    return kFirstLoanId;
}

// The release row and all its loans go in one transaction, so a failure leaves neither behind.
bool MarketStore::addRelease(const QList<Loan> &loans, const QDateTime &listD, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_);
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    QSqlQuery q(db);
    q.prepare("INSERT INTO releases (list_ms) VALUES (?)");
    q.addBindValue(listD.toMSecsSinceEpoch());
    bool ok = q.exec();
    // The release id comes from the AUTOINCREMENT key just inserted and is stamped on every loan
    // of this batch.
    const qint64 releaseId = q.lastInsertId().toLongLong();
    // One placeholder for release_id plus 21 repeated ", ?" gives 22, matching the value list
    // below.
    q.prepare(QStringLiteral("INSERT INTO loans (release_id, %1) VALUES (?%2)")
                  .arg(kLoanColumns, QString(", ?").repeated(21)));
    // The first failed insert ends the loop, and the remaining loans are skipped.
    for (const Loan &l : loans) {
        if (!ok)
            break;
        // A missing empLength is bound as a null int, so the column stores NULL and reads back as
        // an empty value.
        const QVariantList values{releaseId,
                                  l.id,
                                  l.memberId,
                                  l.loanAmount,
                                  l.fundedAmount,
                                  l.term,
                                  l.intRate,
                                  l.grade,
                                  l.subGrade,
                                  l.empLength ? QVariant(*l.empLength) : QVariant(QMetaType::fromType<int>()),
                                  l.homeOwnership,
                                  l.annualInc,
                                  l.purpose,
                                  l.addrState,
                                  l.delinq2Yrs,
                                  l.inqLast6Mths,
                                  l.listD.toMSecsSinceEpoch(),
                                  l.expD.toMSecsSinceEpoch(),
                                  l.isIncV,
                                  l.dti,
                                  l.installment,
                                  l.reviewStatus};
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        if (error)
            *error = describe(q);
        // The rollback also removes the release row inserted above.
        exec("ROLLBACK", nullptr);
        return false;
    }
    return exec("COMMIT", error);
}

} // namespace market
