// Lending Club's investor API: paths below <base>/api/investor/<version>/accounts/<investor>/.
#pragma once

#include "ServiceClient.h"
#include "common/LoanService.h"

#include "common/Buying.h"

// The service's own pace; only the tools' test builds shorten it.
struct LendingClubPace
{
    qint64 spacingMs = kRequestSpacingMs;
    int listingPatienceMs = kListingPatienceMs;
};

class LendingClubService final : public LoanService
{
public:
    LendingClubService(const QUrl &base, const QByteArray &version, const QByteArray &apiKey,
                       const QByteArray &investorId, const LendingClubPace &pace = {});

    ServiceKind kind() const override { return ServiceKind::LendingClub; }
    void sharePace(const QString &paceFile) override { client_.sharePace(paceFile); }
    // The API key, as resultFileText hides it.
    QString withoutSecrets(const QString &text) const override;
    QList<QByteArray> summaryLines() override;
    Decimal availableCash() override;
    QList<QByteArray> portfolioLines() override;
    QSet<qint64> portfolioIds() override;
    QHash<qint64, Decimal> heldByLoan() override;
    Listing listing(const LoanFilter &filter) override;
    LoanFilter readFilter(const QByteArray &text) const override { return parseFilterText(text); }
    SentOrder placeOrder(const QList<Loan> &loans, Decimal amountPerNote, qint64 portfolio,
                         const std::function<void(const SentOrder &)> &accepted) override;
    // From the account's notes: the service keeps no record of an order it can be asked for.
    QSet<qint64> settleEarlierOrders(const QList<JournalEntry> &recent, const SettlingRun &run,
                                     const std::function<void(const EarlierOrder &)> &found) override;
    int listingPatienceMs() const override { return listingPatienceMs_; }

private:
    QString accountPath(const char *endpoint) const; // accounts/<investorId>/<endpoint>

    ServiceClient client_;
    QByteArray apiKey_;
    QByteArray investorId_;
    int listingPatienceMs_;
};

inline const QString kListingPath = QStringLiteral("loans/listing?showAll=true");
