// How long the real buyer takes from its start to its order reaching the service, for a listing of 500
// loans, and how much of that is the one-request-a-second spacing it must keep; then what an order
// journal of 100 000 orders adds before its first request.
#include "ToolProcess.h"
#include "tests/FakeService.h"

#include "account/OrderJournal.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int kListedLoans = 500;
constexpr int kRuns = 5;
constexpr int kRequestsBeforeOrder = 4; // summary, portfolios, notes, listing
constexpr int kJournalOrders = 100000;
// One second per request before the order: 4 × 1000 = 4000 ms that the buyer cannot beat.
constexpr qint64 kImposedMs = kRequestsBeforeOrder * 1000;

// Each field cycles with i, so the loans vary. For i = 0: term 60, empLength null, MORTGAGE, NY.
// For i = 1: term 36, empLength 12, RENT, CA.
QByteArray bigListing()
{
    const char *grades[] = {"A", "B", "C", "D", "E", "F", "G"};
    const char *purposes[] = {"credit_card", "debt_consolidation", "car", "medical", "major_purchase"};
    QJsonArray loans;
    for (int i = 0; i < kListedLoans; ++i) {
        loans.append(QJsonObject{{"id", 100000 + i},
                                 {"loanAmount", 1000.0 + 50 * i},
                                 {"fundedAmount", 0.0},
                                 {"term", i % 3 ? 36 : 60},
                                 {"intRate", 5.0 + (i % 90) * 0.25},
                                 {"grade", grades[i % 7]},
                                 {"subGrade", QString::fromLatin1(grades[i % 7]) + "2"},
                                 {"empLength", i % 11 ? QJsonValue(12 * (i % 11)) : QJsonValue()},
                                 {"homeOwnership", i % 2 ? "RENT" : "MORTGAGE"},
                                 {"annualInc", 20000.0 + 1000 * (i % 100)},
                                 {"purpose", purposes[i % 5]},
                                 {"addrState", i % 4 ? "CA" : "NY"},
                                 {"delinq2Yrs", i % 3},
                                 {"inqLast6Mths", i % 5}});
    }
    return QJsonDocument(QJsonObject{{"asOfDate", "2026-12-16T06:00:00.000-08:00"}, {"loans", loans}})
        .toJson(QJsonDocument::Compact);
}

// The filter in the tool's file layout: CR LF lines, each key on its own line followed by its
// value.
const QByteArray kFilter =
    "{\r\n\"addrState\":\r\n\"NY\",\r\n\"AnnualInc\":\r\n\"40000\",\r\n\"EmpLength\":\r\n\"2\",\r\n"
    "\"Delinq2yrs\":\r\n\"1\",\r\n\"Grade\":\r\n\"A B C D\",\r\n\"HomeOwnership\":\r\n \r\n"
    "\"InqLast6Mths\":\r\n\"3\",\r\n\"IntRate\":\r\n\"10.00\",\r\n\"LoanAmount\":\r\n\"30000\",\r\n"
    "\"Purpose\":\r\n\"credit_card debt_consolidation major_purpose\",\r\n\"Term\":\r\n\"36\"\r\n}\r\n";

// kJournalOrders orders of three loans each, the newest a minute ago and each `stepSeconds` before the next.
QByteArray journalOf(qint64 stepSeconds)
{
    const QDateTime newest = QDateTime::currentDateTime().addSecs(-60);
    QByteArray bytes;
    // Counting i down writes the oldest order first, so the file runs in time order and ends with
    // the newest, key k0.
    for (int i = kJournalOrders - 1; i >= 0; --i) {
        const QDateTime at = newest.addSecs(-stepSeconds * i);
        const QString key = QStringLiteral("k%1").arg(i);
        QList<JournalOrder> orders;
        QList<JournalConfirmation> confirmations;
        for (qint64 loan = 0; loan < 3; ++loan) {
            // 1000000 + 3i + loan gives every loan in the journal its own id.
            const qint64 id = 1000000 + 3 * qint64(i) + loan;
            orders << JournalOrder{
                id, Decimal::whole(25), QStringLiteral("B"), QStringLiteral("B2"), QStringLiteral("car"), 9.5,
                36};
            confirmations << JournalConfirmation{
                id, Decimal::whole(25), Decimal::whole(25), {QStringLiteral("ORDER_FULFILLED")}};
        }
        bytes += journalIntentLine(key, at, QStringLiteral("1234678"), 6789123, orders);
        bytes += journalOutcomeLine(key, at.addMSecs(400), JournalStatus::answered, i, confirmations);
    }
    return bytes;
}

// Both times stay -1 until they are measured. They are in ms from the tool's start.
struct Run
{
    qint64 firstRequestMs = -1;
    qint64 orderMs = -1;
    QByteArray steps;
};

std::optional<Run> runBuyer(const QByteArray &listing, const QByteArray &journal)
{
    // The fake service answers each path with a fixed body: cash, one portfolio, one note already
    // held, the listing, and an order reply.
    FakeService service;
    service.on("/summary", R"({"availableCash":10000.0})");
    service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
    service.on("/notes", R"({"myNotes":[{"loanId":100003,"noteAmount":25}]})");
    service.on("/listing", listing);
    service.on("/orders", R"({"orderInstructId":1,"orderConfirmations":[]})");
    ToolProcess tools;
    if (!tools.install(QStringLiteral("Myrealbuy.exe"), service.base())) {
        std::fprintf(stderr, "Myrealbuy.exe not found beside the bench (set QUORVANE_BIN_DIR)\n");
        return std::nullopt;
    }
    tools.writeConfig({"bench-key", "1234678", "v1", "6789123", "25", "250"});
    writeFileAtomic(tools.programFile(QStringLiteral("Filter.txt")), kFilter, FileErrors::Stream);
    if (!journal.isEmpty())
        writeFileAtomic(tools.programFile(kOrderJournalFileName), journal, FileErrors::Stream);

    // The start and every request time are read from the service's clock, so the differences use a
    // single clock.
    const qint64 startedMs = service.clock.elapsed();
    tools.run(QStringLiteral("Myrealbuy.exe"));
    Run run;
    // If several POSTs arrive, the last one counts as the order.
    for (const RecordedRequest &request : service.requests) {
        if (request.method == "POST")
            run.orderMs = request.atMs - startedMs;
    }
    // A run that timed out leaves exitCode at its initial -1, so it fails here just as a nonzero
    // exit or a missing order does.
    if (run.orderMs < 0 || tools.exitCode != 0) {
        std::fprintf(stderr, "no order reached the service (exit %d)\n", tools.exitCode);
        return std::nullopt;
    }
    run.firstRequestMs = service.requests.at(0).atMs - startedMs;
    run.steps = "first request " + QByteArray::number(run.firstRequestMs) + " ms";
    // Each step is the gap from the previous request, giving for example "first request 12 ms,
    // +1003, +1001".
    for (qsizetype i = 1; i < service.requests.size(); ++i)
        run.steps +=
            ", +" + QByteArray::number(service.requests.at(i).atMs - service.requests.at(i - 1).atMs);
    return run;
}

// Sorts its own copy and takes the middle element. With kRuns = 5 that is the third smallest.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without the variable set, the tools are looked for beside the bench itself.
    if (qEnvironmentVariableIsEmpty("QUORVANE_BIN_DIR"))
        qputenv("QUORVANE_BIN_DIR", QFile::encodeName(QCoreApplication::applicationDirPath()));
    const QByteArray listing = bigListing();
    std::printf("listing of %d loans, %lld bytes; %d runs\n", kListedLoans, qlonglong(listing.size()), kRuns);
    qint64 worst = 0;
    QList<qint64> firstWithout;
    for (int run = 0; run < kRuns; ++run) {
        const std::optional<Run> result = runBuyer(listing, {});
        if (!result)
            return 1;
        // An order at 4015 ms is 15 ms beyond the imposed 4000 ms, to be compared with the 20 ms
        // target.
        const qint64 beyond = result->orderMs - kImposedMs;
        worst = qMax(worst, beyond);
        firstWithout << result->firstRequestMs;
        std::printf("run %d: start to order %lld ms, imposed spacing %lld ms, beyond it %lld ms (%s)\n", run,
                    qlonglong(result->orderMs), qlonglong(kImposedMs), qlonglong(beyond),
                    result->steps.constData());
    }
    std::printf("worst beyond the imposed spacing: %lld ms (target 20 ms)\n", qlonglong(worst));

    // The journal is read from its end back to the recent orders only, so its length should not matter;
    // a journal whose every order is recent is read whole, the worst there is.
    const struct
    {
        const char *what;
        qint64 stepSeconds;
    } journals[] = {{"over three years", 3 * 365 * 86400 / kJournalOrders}, {"all within the last day", 0}};
    for (const auto &journal : journals) {
        const QByteArray bytes = journalOf(qMax<qint64>(journal.stepSeconds, 0));
        QList<qint64> firstWith;
        for (int run = 0; run < kRuns; ++run) {
            const std::optional<Run> result = runBuyer(listing, bytes);
            if (!result)
                return 1;
            // Only the first request time matters here: the journal is read before that request.
            firstWith << result->firstRequestMs;
        }
        // The size is shifted right by 20, so it is printed in whole MB rounded down. The added
        // time is the difference of the two medians, not a per-run figure.
        std::printf(
            "journal of %d orders %s (%lld MB): first request after %lld ms median, without a journal "
            "%lld ms: %lld ms added (target 100 ms)\n",
            kJournalOrders, journal.what, qlonglong(bytes.size() >> 20), qlonglong(median(firstWith)),
            qlonglong(median(firstWithout)), qlonglong(median(firstWith) - median(firstWithout)));
    }
    return 0;
}
