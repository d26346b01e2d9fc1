// How long the real buyer takes from its start to its order reaching the service, for a listing of 500
// loans, and how much of that is the one-request-a-second spacing it must keep.
#include "tests/FakeService.h"
#include "tests/ToolProcess.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

constexpr int kListedLoans = 500;
constexpr int kRuns = 5;
constexpr int kRequestsBeforeOrder = 3; // summary, notes, listing
constexpr qint64 kImposedMs = kRequestsBeforeOrder * 1000;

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

const QByteArray kFilter =
    "{\r\n\"addrState\":\r\n\"NY\",\r\n\"AnnualInc\":\r\n\"40000\",\r\n\"EmpLength\":\r\n\"2\",\r\n"
    "\"Delinq2yrs\":\r\n\"1\",\r\n\"Grade\":\r\n\"A B C D\",\r\n\"HomeOwnership\":\r\n \r\n"
    "\"InqLast6Mths\":\r\n\"3\",\r\n\"IntRate\":\r\n\"10.00\",\r\n\"LoanAmount\":\r\n\"30000\",\r\n"
    "\"Purpose\":\r\n\"credit_card debt_consolidation major_purpose\",\r\n\"Term\":\r\n\"36\"\r\n}\r\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QUORVANE_BIN_DIR"))
        qputenv("QUORVANE_BIN_DIR", QFile::encodeName(QCoreApplication::applicationDirPath()));
    const QByteArray listing = bigListing();
    std::printf("listing of %d loans, %lld bytes; %d runs\n", kListedLoans, qlonglong(listing.size()), kRuns);
    qint64 worst = 0;
    for (int run = 0; run < kRuns; ++run) {
        FakeService service;
        service.on("/summary", R"({"availableCash":10000.0})");
        service.on("/notes", R"({"myNotes":[{"loanId":100003}]})");
        service.on("/listing", listing);
        service.on("/orders", R"({"orderInstructId":1,"orderConfirmations":[]})");
        ToolProcess tools;
        if (!tools.install(QStringLiteral("Myrealbuy.exe"), service.base())) {
            std::fprintf(stderr, "Myrealbuy.exe not found beside the bench (set QUORVANE_BIN_DIR)\n");
            return 1;
        }
        tools.writeConfig({"bench-key", "1234678", "v1", "6789123", "25", "250"});
        writeFileAtomic(tools.programFile(QStringLiteral("Filter.txt")), kFilter, FileErrors::Stream);

        const qint64 startedMs = service.clock.elapsed();
        tools.run(QStringLiteral("Myrealbuy.exe"));
        qint64 orderMs = -1;
        for (const RecordedRequest &request : service.requests) {
            if (request.method == "POST")
                orderMs = request.atMs - startedMs;
        }
        if (orderMs < 0 || tools.exitCode != 0) {
            std::fprintf(stderr, "run %d: no order reached the service (exit %d)\n", run, tools.exitCode);
            return 1;
        }
        const qint64 beyond = orderMs - kImposedMs;
        worst = qMax(worst, beyond);
        QByteArray steps =
            "first request " + QByteArray::number(service.requests.at(0).atMs - startedMs) + " ms";
        for (qsizetype i = 1; i < service.requests.size(); ++i)
            steps +=
                ", +" + QByteArray::number(service.requests.at(i).atMs - service.requests.at(i - 1).atMs);
        std::printf("run %d: start to order %lld ms, imposed spacing %lld ms, beyond it %lld ms (%s)\n", run,
                    qlonglong(orderMs), qlonglong(kImposedMs), qlonglong(beyond), steps.constData());
    }
    std::printf("worst beyond the imposed spacing: %lld ms (target 20 ms)\n", qlonglong(worst));
    return 0;
}
