// The real buyer run in-process against a scripted stand-in of a service (FakeService): canned answers per
// path, a fixed clock, Prosper's tokens in memory, the account journal in the run's own folder.
#pragma once

#include "FakeService.h"
#include "ToolProcess.h"
#include "common/Buying.h"
#include "filter/BuyingFilter.h"
#include "lendingclub/LendingClubService.h"
#include "prosper/ProsperService.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace buyrig {

inline const QDateTime kNow(QDate(2026, 12, 16), QTime(14, 0, 0));
inline const QString kService = QStringLiteral("https://service.example");
inline const QString kAccount = QStringLiteral("77");

class FakeClock : public WallClock
{
public:
    QDateTime now() const override { return kNow.addSecs(offsetSecs); }
    qint64 offsetSecs = 0; // a later run, or a clock stepped
};

class MemoryStore : public ProsperTokenStore
{
public:
    std::optional<ProsperTokens> loadTokens() override
    {
        return ProsperTokens{"ACCESS", "REFRESH", kNow.toUTC().addSecs(3000), kNow.toUTC().addSecs(30000)};
    }
    void saveTokens(const ProsperTokens &) override {}
    void forgetTokens() override {}
};

// One Prosper order as GET orders/<id> gives it; bids: listing, status, amount placed.
inline QByteArray orderAnswer(const QByteArray &id, const QByteArray &status,
                              const QList<std::tuple<qint64, QByteArray, double>> &bids)
{
    QByteArrayList texts;
    for (const auto &[listing, bidStatus, placed] : bids)
        texts << "{\"listing_id\":" + QByteArray::number(listing) + ",\"bid_amount\":25,\"bid_status\":\"" +
                     bidStatus + "\",\"bid_amount_placed\":" + QByteArray::number(placed) + "}";
    return "{\"order_id\":\"" + id + "\",\"order_status\":\"" + status + "\",\"bid_requests\":[" +
           texts.join(',') + "]}";
}

inline QByteArray page(const QByteArrayList &items)
{
    return "{\"result\":[" + items.join(',') + "],\"result_count\":" + QByteArray::number(items.size()) +
           ",\"total_count\":" + QByteArray::number(items.size()) + "}";
}

// Listings open for bids; those in `invested` the account has invested in already.
inline QByteArray listings(const QList<qint64> &ids, const QList<qint64> &invested = {})
{
    QByteArrayList items;
    for (qint64 id : ids)
        items << "{\"listing_number\":" + QByteArray::number(id) + ",\"borrower_rate\":0." +
                     QByteArray::number(10 + id) +
                     ",\"biddable\":true,\"invested\":" + (invested.contains(id) ? "true" : "false") + "}";
    return page(items);
}

inline QByteArray notesPage(const QList<QPair<qint64, double>> &held)
{
    QByteArrayList items;
    for (const auto &[listing, amount] : held)
        items << "{\"listing_number\":" + QByteArray::number(listing) +
                     ",\"note_ownership_amount\":" + QByteArray::number(amount) + "}";
    return page(items);
}

using Answers = QList<QPair<QByteArray, QList<CannedAnswer>>>; // path part, answers in turn

// A program folder in `dir` with an open filter, a service of `kind` behind the fake, and the buyer's
// context; realBuy() runs the real buyer once on a thread of its own and returns its result lines.
struct BuyRig
{
    BuyRig(const QTemporaryDir &dir, ServiceKind kind, const Answers &answers, int listingWaitSeconds = 0,
           const ProsperLimits &limits = {})
        : dirs{dir.path() + QLatin1Char('/'), dir.path() + QLatin1Char('/')}
    {
        // The account's journal of this run alone, never the developer's own.
        qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
        for (const auto &[path, answer] : answers)
            fake.on(path, answer);
        writeFileAtomic(dirs.programFile(kFilterFileName), openFilter(), FileErrors::Stream);
        if (kind == ServiceKind::Prosper) {
            CompanionService settings;
            settings.kind = ServiceKind::Prosper;
            settings.base = QUrl(QString::fromLatin1(fake.base()));
            settings.requestsPerSecond = 20;
            settings.listingWaitSeconds = listingWaitSeconds;
            settings.orderWaitSeconds = 0;
            market = std::make_unique<ProsperService>(
                settings, ProsperSecrets{"id", "secret", "user", "pass"}, tokens, clock, limits);
        } else {
            market = std::make_unique<LendingClubService>(QUrl(QString::fromLatin1(fake.base())), "v1", "key",
                                                          kAccount.toLatin1());
        }
    }

    QList<QByteArray> realBuy()
    {
        const std::optional<QString> identity = market->accountIdentity();
        ToolContext context{dirs,
                            ToolSettings{"key", kAccount.toLatin1(), "v1", "5", "25", "100"},
                            *market,
                            clock,
                            kService,
                            identity.value_or(kAccount),
                            identity.value_or(kAccount),
                            {}};
        std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                ::realBuy(context);
            } catch (const AppError &error) {
                context.lines << "Error: " + error.text().toUtf8();
            }
        }));
        QEventLoop loop;
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(90000, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        worker->wait();
        return context.lines;
    }

    // The requests whose path starts with `path`.
    QList<RecordedRequest> requestsTo(const QByteArray &path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : fake.requests)
            if (request.path.startsWith(path))
                found << request;
        return found;
    }

    Directories dirs;
    FakeService fake;
    FakeClock clock;
    MemoryStore tokens;
    std::unique_ptr<LoanService> market;
};

} // namespace buyrig
