// Prosper's investor API behind the tools' service interface: the account, the listing search with
// server-side filters and paging, asynchronous orders followed until their bids settle, and orders
// found again by name or among the account's recent ones.
#pragma once

#include "ProsperAnswers.h"
#include "ProsperClient.h"
#include "ProsperPages.h"
#include "account/ServiceSettings.h"
#include "common/LoanService.h"

#include <memory>

// The page sizes asked for: what Prosper's clients ask for, and the largest a client cites for notes. The
// service may serve fewer (its documented page is 25): every list is read by what each page held
// (ProsperPages.h).
constexpr int kProsperListingPageSize = 500;
constexpr int kProsperNotesPageSize = 100;
constexpr int kProsperOrderPageSize = 100;
constexpr int kProsperMaxBidsPerOrder = 100;

// The listing search's query for a filter: biddable fractional listings not invested in yet, narrowed by
// the criteria Prosper can filter on; the rest is judged on each listing afterwards.
QString prosperListingQuery(const LoanFilter &filter, int offset, int limit);

class ProsperService final : public LoanService
{
public:
    ProsperService(const CompanionService &settings, const ProsperSecrets &secrets, ProsperTokenStore &tokens,
                   const WallClock &clock, const ProsperLimits &limits = {});
    // The same, keeping the token store for as long as the service lives.
    ProsperService(const CompanionService &settings, const ProsperSecrets &secrets,
                   std::unique_ptr<ProsperTokenStore> tokens, const WallClock &clock);

    ServiceKind kind() const override { return ServiceKind::Prosper; }
    // The sign-in: the client id and the login.
    std::optional<QString> accountIdentity() const override { return identity_; }
    void sharePace(const QString &paceFile) override { client_.sharePace(paceFile); }
    QString withoutSecrets(const QString &text) const override { return client_.withoutSecrets(text); }
    QList<QByteArray> summaryLines() override;
    Decimal availableCash() override;
    QList<QByteArray> portfolioLines() override;
    QSet<qint64> portfolioIds() override { return {}; }
    QHash<qint64, Decimal> heldByLoan() override;
    Listing listing(const LoanFilter &filter) override;
    QByteArray loanLine(const Loan &loan) const override;
    QList<QByteArray> criteriaNotes(const LoanFilter &filter) const override;
    bool hasPortfolios() const override { return false; }
    int maxLoansPerOrder() const override { return kProsperMaxBidsPerOrder; }
    int listingPatienceMs() const override { return settings_.listingWaitSeconds * 1000; }
    bool searchesAgainAfterFailure() const override { return true; }
    SentOrder placeOrder(const QList<Loan> &loans, Decimal amountPerNote, qint64 portfolio,
                         const std::function<void(const SentOrder &)> &accepted) override;
    std::optional<qint64> refusedLoan(const OrderFailure &failure) const override;
    std::optional<qint64> refusedLoanIn(const QString &failureText) const override
    {
        return unbiddableListingInText(failureText);
    }
    std::optional<SentOrder> lostOrder(const QList<qint64> &loans, const QDateTime &sentAt) override;
    QSet<qint64> loansWithBids(const QDateTime &since) override;
    // From each order itself: by its name when the journal has it, else among the account's orders.
    QSet<qint64> settleEarlierOrders(const QList<JournalEntry> &recent, const SettlingRun &run,
                                     const std::function<void(const EarlierOrder &)> &found) override;
    // The account's own loans are kept out by the search (`invested=false`) and its live bids by the order
    // list: no note is read before an order.
    bool searchesFirst() const override { return true; }
    QSet<qint64> journalLeftOut(const QList<JournalEntry> &recent, const SettlingRun &run) const override;

private:
    // What became of an order sent earlier, as Prosper tells it now.
    struct OrderFinding
    {
        enum class Kind {
            Found,    // `order` says what Prosper holds of it
            NotThere, // Prosper has no such order: it was never placed
            NotKnown, // cannot be told yet
        };
        Kind kind = Kind::NotKnown;
        SentOrder order;
    };

    void renewTokenAhead();
    SentOrder sentOrder(const ProsperOrder &order) const;
    // Hands every order of the account to `look` until it says it has what it looked for; Whole when every
    // order was read or `look` had enough, CutShort when Prosper's list ended before its count.
    ProsperListEnd readOrders(const std::function<bool(const ProsperOrder &)> &look);
    // An order Prosper took but had not settled, followed until it settles or the buyer's wait ends.
    SentOrder followOrder(const SentOrder &order);
    // By its name, or (without one) among the account's orders since shortly before sentAt by its loans.
    // seen: the names of every order of the account read on the way.
    OrderFinding findOrder(const QString &orderId, const QList<qint64> &loans, QSet<QString> *seen = nullptr);
    // The finding for one open order of ours. laterOrders: the names of orders sent after it; held: the
    // loans the account's notes show, read only when an order is missing from the list.
    EarlierOrder lookUp(const JournalEntry &entry, const QDateTime &now, const QSet<QString> &laterOrders,
                        const std::function<const QSet<qint64> &()> &held);

    std::unique_ptr<ProsperTokenStore> ownedTokens_; // before the client, which uses it
    CompanionService settings_;
    QString identity_;
    const WallClock &clock_;
    ProsperClient client_;
    QHash<qint64, ProsperListingFacts> facts_; // of the last listing read, for the result lines
};

// Prosper keeps no portfolios; the portfolios result says so in words, without a digit that could be
// taken for a portfolio number.
inline const QByteArray kProsperNoPortfolios = QByteArrayLiteral(
    "Prosper keeps no portfolios: the portfolio number of config.txt is not used with Prosper, and orders go "
    "to the account itself");
