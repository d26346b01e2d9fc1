// The marketplace's SQLite state: funding orders, the listing, accounts, and state kept across a reopen.
#include "LoanReleaser.h"
#include "MarketStore.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace market;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(18, 30), Qt::UTC);
// AccountSpec cash is counted in cents, so 50000 gives 500.00 of available cash.
const AccountSpec kBuyer{"KEY-A", 1234678, 50000, 6789123, "Main"}; // 500.00 cash

// The funded argument allows a loan to start partly funded, which sets how much room an order
// finds on it.
Loan loanOf(qint64 id, int amount, int funded, const QDateTime &listD)
{
    Loan l;
    l.id = id;
    l.memberId = id * 10;
    l.loanAmount = amount;
    l.fundedAmount = funded;
    l.intRate = 13.56;
    l.grade = "C";
    l.subGrade = "C1";
    l.homeOwnership = "RENT";
    l.annualInc = 65000;
    l.purpose = "credit_card";
    l.addrState = "CA";
    l.listD = listD;
    l.expD = listD.addDays(14);
    l.isIncV = "VERIFIED";
    l.reviewStatus = "APPROVED";
    return l;
}

// Ids are returned in listing order, so comparisons check the order as well as which loans are
// present.
QList<qint64> ids(const QJsonObject &listing)
{
    QList<qint64> out;
    for (const QJsonValue &v : listing.value("loans").toArray())
        out << v.toObject().value("id").toInteger();
    return out;
}

} // namespace

class TestMarketStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void orderFundsLoanAndSpendsCash();
    void listingShowsLatestReleaseOrAll();
    void stateKeptAcrossReopen();
    void existingAccountKeepsItsCash();
    void keyOfAnotherInvestorRefused();
    void notADatabaseRefused();
    void startListsOnlyWhenNothingIsInFunding();

private:
    // Both the directory and the store are held in unique_ptr so that init can replace them for
    // each test.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MarketStore> store_;
    QString path_;
};

// The old store is reset before its directory is replaced, so the database is closed before its
// files are removed.
void TestMarketStore::init()
{
    store_.reset();
    dir_ = std::make_unique<QTemporaryDir>();
    path_ = dir_->filePath("market.db");
    store_ = std::make_unique<MarketStore>();
    QString error;
    QVERIFY2(store_->open(path_, &error), qPrintable(error));
    QVERIFY2(store_->ensureAccount(kBuyer, &error), qPrintable(error));
}

// Lines run in order against the cash left by earlier lines. Loan 1 has 1000 − 900 = 100 left, so
// asking 200 invests 100 and leaves 400 of cash. Asking 425 of loan 2 then gets only the 400 left,
// with INSUFFICIENT_CASH. Loan 3 does not exist, so it gets NOT_AN_INFUNDING_LOAN.
void TestMarketStore::orderFundsLoanAndSpendsCash()
{
    QString error;
    QVERIFY(store_->addRelease({loanOf(1, 1000, 900, kNow), loanOf(2, 5000, 0, kNow)}, kNow, &error));
    const OrderResult r = store_->placeOrder(
        kBuyer.investorId,
        {{1, 200.0, kBuyer.portfolioId}, {2, 425.0, std::nullopt}, {3, 25.0, std::nullopt}}, kNow.addSecs(5));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.confirmations.size(), 3);
    QCOMPARE(r.confirmations.at(0)["investedAmount"].toDouble(), 100.0); // what was left of loan 1
    QCOMPARE(r.confirmations.at(1)["investedAmount"].toDouble(), 400.0); // the rest of the cash
    QCOMPARE(r.confirmations.at(1)["executionStatus"].toArray().first().toString(), "INSUFFICIENT_CASH");
    QCOMPARE(r.confirmations.at(2)["executionStatus"].toArray().first().toString(), "NOT_AN_INFUNDING_LOAN");
    QCOMPARE(store_->loan(1)->fundedAmount, 1000);
    QCOMPARE(store_->loan(2)->fundedAmount, 400);

    // Loan 1 is now fully funded and shows as Issued, so its 100 is outstanding principal. Loan 2
    // is still in funding, so its 400 is the in-funding balance. The account total is 0 + 400 +
    // 100 = 500.
    const QJsonObject summary = store_->summary(kBuyer.investorId);
    QCOMPARE(summary["availableCash"].toDouble(), 0.0);
    QCOMPARE(summary["infundingBalance"].toDouble(), 400.0);
    QCOMPARE(summary["outstandingPrincipal"].toDouble(), 100.0);
    QCOMPARE(summary["accountTotal"].toDouble(), 500.0);
    QCOMPARE(summary["totalNotes"].toInt(), 2);
    const QJsonArray notes = store_->notes(kBuyer.investorId)["myNotes"].toArray();
    QCOMPARE(notes.size(), 2);
    QCOMPARE(notes.at(0)["loanStatus"].toString(), "Issued");
    QCOMPARE(notes.at(1)["loanStatus"].toString(), "In Funding");
    QCOMPARE(notes.at(0)["orderId"].toInteger(), r.orderId);
}

// The third release is added last even though its time is the earliest, and the checks treat it as
// the latest. Its loan expired after 14 days, so the latest-only listing is empty.
void TestMarketStore::listingShowsLatestReleaseOrAll()
{
    QString error;
    const QDateTime first = kNow.addSecs(-4 * 3600);
    QVERIFY(store_->addRelease({loanOf(1, 1000, 0, first), loanOf(2, 1000, 1000, first)}, first, &error));
    QVERIFY(store_->addRelease({loanOf(3, 1000, 0, kNow)}, kNow, &error));
    QVERIFY(store_->addRelease({loanOf(4, 1000, 0, kNow.addDays(-20))}, kNow.addDays(-20), &error));
    // Latest release is the expired one: nothing of it is listed any more.
    QCOMPARE(ids(store_->listing(false, kNow)), QList<qint64>{});
    // Fully funded and expired loans are gone from the full listing too.
    QCOMPARE(ids(store_->listing(true, kNow)), (QList<qint64>{1, 3}));
    QVERIFY(store_->addRelease({loanOf(5, 1000, 0, kNow)}, kNow, &error));
    QCOMPARE(ids(store_->listing(false, kNow)), QList<qint64>{5});
    QCOMPARE(store_->listing(false, kNow)["asOfDate"].toString(), "2026-12-16T10:30:00.000-08:00");
}

// A new MarketStore opens the same file. Everything survives the reopen: the key, cash of 500 − 75
// = 425, the funded amount, the note, the next loan id after loan 1, and the release count.
void TestMarketStore::stateKeptAcrossReopen()
{
    QString error;
    QVERIFY(store_->addRelease({loanOf(1, 1000, 0, kNow)}, kNow, &error));
    QVERIFY(store_->placeOrder(kBuyer.investorId, {{1, 75.0, kBuyer.portfolioId}}, kNow).ok);
    store_ = std::make_unique<MarketStore>();
    QVERIFY2(store_->open(path_, &error), qPrintable(error));
    QCOMPARE(store_->investorForKey("KEY-A"), std::optional<qint64>(kBuyer.investorId));
    QCOMPARE(store_->summary(kBuyer.investorId)["availableCash"].toDouble(), 425.0);
    QCOMPARE(store_->loan(1)->fundedAmount, 75);
    QCOMPARE(store_->notes(kBuyer.investorId)["myNotes"].toArray().size(), 1);
    QCOMPARE(store_->nextLoanId(), 2);
    QCOMPARE(store_->releaseCount(), 1);
}

// The second ensureAccount names a new portfolio with zero cash. The result gives the investor a
// second portfolio, and the cash checked earlier is not touched.
void TestMarketStore::existingAccountKeepsItsCash()
{
    QString error;
    QVERIFY(store_->addRelease({loanOf(1, 1000, 0, kNow)}, kNow, &error));
    QVERIFY(store_->placeOrder(kBuyer.investorId, {{1, 100.0, std::nullopt}}, kNow).ok);
    // The demo command line names the account at every start; that must not refill it.
    QVERIFY(store_->ensureAccount(kBuyer, &error));
    QCOMPARE(store_->summary(kBuyer.investorId)["availableCash"].toDouble(), 400.0);
    QVERIFY(store_->ensureAccount({"KEY-A", kBuyer.investorId, 0, 42, "Second"}, &error));
    QCOMPARE(store_->portfolios(kBuyer.investorId)["myPortfolios"].toArray().size(), 2);
}

// A key already bound to investor 1234678 cannot be given to another investor, and the error names
// the owner. A new key with a portfolio id owned by someone else is refused too, and the key stays
// unregistered afterwards.
void TestMarketStore::keyOfAnotherInvestorRefused()
{
    QString error;
    QVERIFY(!store_->ensureAccount({"KEY-A", 999, 100, 77, "Other"}, &error));
    QVERIFY(error.contains("1234678"));
    QVERIFY(!store_->ensureAccount({"KEY-B", 999, 100, kBuyer.portfolioId, "Other"}, &error));
    QCOMPARE(store_->investorForKey("KEY-B"), std::nullopt);
}

// The file is 4096 bytes that are not a database. Opening it must fail with a message and leave
// the file byte for byte unchanged.
void TestMarketStore::notADatabaseRefused()
{
    const QString junk = dir_->filePath("junk.db");
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray bytes(4096, 'x');
    f.write(bytes);
    f.close();
    MarketStore other;
    QString error;
    QVERIFY(!other.open(junk, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

// On an empty file, start lists one release of 12 loans. A second releaser on the same file finds
// loans still in funding and lists nothing, so the release count stays 1.
void TestMarketStore::startListsOnlyWhenNothingIsInFunding()
{
    QString error;
    LoanReleaser releaser(*store_, 9, 12, 0, [] { return kNow; });
    QVERIFY2(releaser.start(&error), qPrintable(error));
    QCOMPARE(store_->releaseCount(), 1);
    QCOMPARE(store_->listing(false, kNow)["loans"].toArray().size(), 12);
    LoanReleaser again(*store_, 9, 12, 0, [] { return kNow; });
    QVERIFY(again.start(&error));
    QCOMPARE(store_->releaseCount(), 1);

    // The same seed lists the same loans in the same release, whatever else the file holds.
    QTemporaryDir otherDir;
    // A fresh file started with the same arguments and clock must produce an identical full
    // listing.
    MarketStore other;
    QVERIFY(other.open(otherDir.filePath("other.db"), &error));
    QVERIFY(LoanReleaser(other, 9, 12, 0, [] { return kNow; }).start(&error));
    QCOMPARE(other.listing(true, kNow), store_->listing(true, kNow));
}

QTEST_GUILESS_MAIN(TestMarketStore)
#include "tst_marketstore.moc"
