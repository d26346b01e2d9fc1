// What the real buyer writes to the order journal when the order fails or its answer is lost, and how
// the next run settles it, against a scripted service.
#include "Dollars.h"
#include "FakeService.h"
#include "FilterText.h"
#include "TestFiles.h"
#include "ToolProcess.h"
#include "account/OrderJournal.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>

namespace {

// The test's API key; failureTextHidesTheKey checks that no eight-byte stretch of it survives in
// either journal, in any letter case, and that its second half alone is hidden too.
const QByteArray kKey = "SECRET-key-0123456789abcdefghij";
// Config lines in the order writeConfig writes them; the account 1234678 and portfolio 6789123
// here are the ones the scripted summary, portfolios and journal intents match.
const QList<QByteArray> kSettings{kKey, "1234678", "v1", "6789123", "25", "75"};
const QByteArray kSummary = R"({"investorId":1234678,"availableCash":500.0,"accountTotal":1200.0})";
const QByteArray kNoNotes = R"({"myNotes":[]})";
// Served as the second and every later notes answer in outcomeThenNextRun, so every run after the
// first sees loan 4 bought and loan 5 not.
const QByteArray kLoan4Held = R"({"myNotes":[{"loanId":4,"noteId":1,"noteAmount":25.0}]})";

// One listing loan as compact JSON; only the id and rate vary, and grade C, sub-grade C1, term 36
// and the purpose are what the intent line is expected to copy.
QByteArray loanJson(qint64 id, double rate)
{
    return QJsonDocument(QJsonObject{{"id", id},
                                     {"loanAmount", 12000.0},
                                     {"term", 36},
                                     {"intRate", rate},
                                     {"grade", "C"},
                                     {"subGrade", "C1"},
                                     {"purpose", "credit_card"}})
        .toJson(QJsonDocument::Compact);
}

// Two loans, 4 at 12.0 and 5 at 10.0; the first run's order holds both, loan 4 first, as the
// checks after the first run expect.
const QByteArray kListing = R"({"loans":[)" + loanJson(4, 12.0) + "," + loanJson(5, 10.0) + "]}";

// A confirmation buying only loan 5; it answers the second order in outcomeThenNextRun and every
// order in the other tests.
const QByteArray kLoan5Answered = R"({"orderInstructId":8,"orderConfirmations":[
    {"loanId":5,"requestedAmount":25.0,"investedAmount":25.0,"executionStatus":["ORDER_FULFILLED"]}]})";

// Only POST requests are counted, so the list's size is the number of orders the service received,
// in arrival order.
QList<QByteArray> orderBodies(const FakeService &service)
{
    QList<QByteArray> bodies;
    for (const RecordedRequest &request : service.requests) {
        if (request.method == "POST")
            bodies << request.body;
    }
    return bodies;
}

// "status[bought loans]" per order.
QString journalSummary(const QString &path)
{
    // For example an entry with status failed and no positive confirmation, then an answered one
    // that invested in loan 5, give "failed[] answered[5]"; an entry with an empty status reads
    // "open".
    QStringList parts;
    for (const JournalEntry &e : readOrderJournalFile(path)) {
        QStringList bought;
        for (const JournalConfirmation &c : e.confirmations) {
            // Confirmations with a zero amount, such as a loan the service would not fund, are
            // left out of the brackets.
            if (c.investedAmount.isPositive())
                bought << QString::number(c.loanId);
        }
        parts << (e.status.isEmpty() ? QStringLiteral("open") : e.status) + '[' + bought.join(',') + ']';
    }
    return parts.join(' ');
}

} // namespace

class TestBuyerJournalFailures : public QObject
{
    Q_OBJECT

private slots:
    // The first order ends as the row says. An order that may have executed keeps its loans out of the
    // next run, whose notes show loan 4 held but not loan 5: it is settled as the notes show it (4 bought),
    // and loan 5 stays out too, since the notes may lag and only the service's answer could clear it; a
    // run eleven minutes later still leaves it out. An order the service answered or refused leaves loan 5
    // free for the next run's order.
    void outcomeThenNextRun_data()
    {
        // The first order's answer and the expected summaries after the first and after the second
        // run.
        QTest::addColumn<CannedAnswer>("orderAnswer");
        QTest::addColumn<QString>("afterFirst");
        QTest::addColumn<QString>("afterSecond");
        // A 400 refusal means nothing executed, so the second run orders again and, with loan 4
        // now held, buys only loan 5.
        QTest::addRow("refused") << CannedAnswer{400, R"({"errors":[{"code":"bad"}]})"} << "failed[]"
                                 << "failed[] answered[5]";
        // A 500 may have executed: no new entry appears, and the old one becomes settled from the
        // notes, which show loan 4.
        QTest::addRow("server error") << CannedAnswer{500, "{}"} << "unknown[]"
                                      << "settled[4]";
        // Sets closeWithoutAnswer, so the service disconnects without writing a response.
        QTest::addRow("connection closed without an answer") << CannedAnswer{200, {}, 0, true} << "unknown[]"
                                                             << "settled[4]";
        // A 200 without orderConfirmations cannot be read as an answer, so it counts as possibly
        // executed.
        QTest::addRow("unreadable confirmation")
            << CannedAnswer{200, R"({"orderInstructId":2})"} << "unknown[]"
            << "settled[4]";
        // Loan 4 is invested, loan 5 is refused with zero, which leaves loan 5 free for the next
        // run.
        QTest::addRow("answered") << CannedAnswer{200, R"({"orderInstructId":7,"orderConfirmations":[
            {"loanId":4,"requestedAmount":25.0,"investedAmount":25.0,"executionStatus":["ORDER_FULFILLED"]},
            {"loanId":5,"requestedAmount":25.0,"investedAmount":0.0,"executionStatus":["NOT_AN_IN_FUNDING_LOAN"]}]})"}
                                  << "answered[4]"
                                  << "answered[4] answered[5]";
    }
    void outcomeThenNextRun()
    {
        QFETCH(CannedAnswer, orderAnswer);
        QFETCH(QString, afterFirst);
        QFETCH(QString, afterSecond);

        // Each run's notes request takes the next answer in the list: the first sees none, every
        // later one sees loan 4 held because the last answer repeats; orders likewise get the
        // row's answer first, then kLoan5Answered.
        FakeService service;
        service.on("/summary", kSummary);
        service.on("/notes", {CannedAnswer{200, kNoNotes}, CannedAnswer{200, kLoan4Held}});
        service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
        service.on("/listing", kListing);
        service.on("/orders", {orderAnswer, CannedAnswer{200, kLoan5Answered}});
        ToolProcess tools;
        tools.useQuickPace();
        QVERIFY(tools.install("Myrealbuy.exe", service.base()));
        tools.writeConfig(kSettings);
        writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);
        const QString journal = tools.programFile(kOrderJournalFileName);

        QVERIFY(tools.run("Myrealbuy.exe"));
        QCOMPARE(journalSummary(journal), afterFirst);
        // The intent keeps the listing's order and copies each loan's sub-grade and rate and the
        // portfolio id.
        const JournalEntry first = readOrderJournalFile(journal).first();
        QCOMPARE(first.orders.size(), 2);
        QCOMPARE(first.orders[0].loanId, 4);
        QCOMPARE(first.orders[0].subGrade, QStringLiteral("C1"));
        QCOMPARE(first.orders[0].intRate, std::optional<double>(12.0));
        QCOMPARE(first.portfolioId, std::optional<qint64>(6789123));
        QVERIFY(tools.run("Myrealbuy.exe"));
        QCOMPARE(tools.exitCode, 0);
        // Only the possibly executed rows get a third run, 660 seconds ahead on the tools' clock,
        // which must still leave loan 5 out.
        const bool unknown = afterFirst == QLatin1String("unknown[]");
        if (unknown) {
            QVERIFY(fileText(tools.programFile("LoansBought.txt"))
                        .contains("the account's notes show loans 4 bought"));
            tools.environment.insert(QStringLiteral("QUORVANE_TOOL_TIME_OFFSET"), QStringLiteral("660"));
            QVERIFY(tools.run("Myrealbuy.exe"));
            QCOMPARE(tools.exitCode, 0);
        }
        QCOMPARE(journalSummary(journal), afterSecond);
        const QList<QByteArray> bodies = orderBodies(service);
        if (unknown) {
            // Only the first run's order reached the service; neither later run sent one.
            QCOMPARE(bodies.size(), 1); // 4 is held, 5 may be: neither is ordered again
            return;
        }
        QCOMPARE(bodies.size(), 2);
        // Refused or answered rows send one more order, and it must not hold loan 4, which the
        // notes show held.
        QVERIFY2(!bodies[1].contains("\"loanId\":4"), bodies[1]); // held: never ordered again
    }

    // Where the journal cannot be read or the intent cannot be written, no order is sent.
    void noOrderWithoutJournal_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("journal cannot be read")
            << false << QByteArray("Error: The order journal cannot be read, so no order is sent: ");
        QTest::addRow("intent cannot be written")
            << true << QByteArray("Error: The order was not sent: Cannot open the order journal");
    }
    void noOrderWithoutJournal()
    {
        QFETCH(bool, readable);
        QFETCH(QByteArray, expected);
        FakeService service;
        service.on("/summary", kSummary);
        service.on("/notes", kNoNotes);
        service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
        service.on("/listing", kListing);
        service.on("/orders", kLoan5Answered);
        ToolProcess tools;
        tools.useQuickPace();
        QVERIFY(tools.install("Myrealbuy.exe", service.base()));
        tools.writeConfig(kSettings);
        writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);
        const QString journal = tools.programFile(kOrderJournalFileName);
        // A link into a regular file dangles, so reading finds no journal, yet creating it fails;
        // a directory under the journal's name cannot be read at all.
        if (readable) {
            // Reads as no journal yet, but leads into a plain file, where nothing can be created.
            writeFileAtomic(tools.programFile("plain"), "x", FileErrors::Stream);
            QVERIFY(QFile::link(tools.programFile("plain/journal"), journal));
        } else {
            QVERIFY(QDir(tools.programDir.path()).mkdir(kOrderJournalFileName));
        }

        // The process itself runs, but exits nonzero without any POST, and the result file begins
        // with the row's message.
        QVERIFY(tools.run("Myrealbuy.exe"));
        QVERIFY(tools.exitCode != 0);
        QVERIFY(orderBodies(service).isEmpty());
        const QByteArray text = fileText(tools.programFile("LoansBought.txt"));
        QVERIFY2(text.startsWith(expected), text);
    }

    // An order left without outcome is settled from the notes as the service gives them.
    void settledFromRealNotes()
    {
        // Notes in the form the service gives them, read from the test data and served to every
        // notes request.
        QFile sample(QFINDTESTDATA("tests/data/notes-2016-owned.json"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        FakeService service;
        service.on("/summary", kSummary);
        service.on("/notes", sample.readAll());
        service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
        service.on("/listing", kListing);
        service.on("/orders", kLoan5Answered);
        ToolProcess tools;
        tools.useQuickPace();
        QVERIFY(tools.install("Myrealbuy.exe", service.base()));
        tools.writeConfig(kSettings);
        writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);
        const QString journal = tools.programFile(kOrderJournalFileName);
        // Sent eleven minutes ago: long enough for the notes to show what it bought.
        appendJournalLine(journal,
                          journalIntentLine(QStringLiteral("k0"), QDateTime::currentDateTime().addSecs(-660),
                                            QStringLiteral("1234678"), 6789123,
                                            {JournalOrder{8164502, dollars(25), {}, {}, {}, {}, {}},
                                             JournalOrder{4, dollars(25), {}, {}, {}, {}, {}}}));

        QVERIFY(tools.run("Myrealbuy.exe"));
        QCOMPARE(tools.exitCode, 0);
        const QList<JournalEntry> entries = readOrderJournalFile(journal);
        // The old intent, now settled, plus one more entry; the test expects loan 8164502 found in
        // the notes at 25 and loan 4 at zero.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].status, JournalStatus::settled);
        QCOMPARE(entries[0].confirmations.size(), 2);
        QCOMPARE(entries[0].confirmations[0].loanId, 8164502);
        QCOMPARE(entries[0].confirmations[0].investedAmount, dollars(25));
        QCOMPARE(entries[0].confirmations[1].investedAmount, dollars(0)); // loan 4 is not among the notes
        QVERIFY(fileText(journal).contains("\"settledFrom\":\"notes\""));
    }

    // An open order of another account keeps its loans out of this order; it is reported once and
    // recorded as left to that account.
    void unsettledLoansLeftOut()
    {
        FakeService service;
        service.on("/summary", kSummary);
        service.on("/notes", kNoNotes);
        service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
        service.on("/listing", kListing);
        service.on("/orders", kLoan5Answered);
        ToolProcess tools;
        tools.useQuickPace();
        QVERIFY(tools.install("Myrealbuy.exe", service.base()));
        tools.writeConfig(kSettings);
        writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);
        const QString journal = tools.programFile(kOrderJournalFileName);
        // An open intent of account 999 with no portfolio, holding loan 4, dated now.
        appendJournalLine(
            journal, journalIntentLine(QStringLiteral("k0"), QDateTime::currentDateTime(),
                                       QStringLiteral("999"), std::nullopt,
                                       {JournalOrder{4, dollars(25), QStringLiteral("C"), {}, {}, {}, {}}}));

        QVERIFY(tools.run("Myrealbuy.exe"));
        QCOMPARE(tools.exitCode, 0);
        const QList<QByteArray> bodies = orderBodies(service);
        QCOMPARE(bodies.size(), 1);
        // The run's single order leaves out loan 4 and orders loan 5.
        QVERIFY2(!bodies[0].contains("\"loanId\":4") && bodies[0].contains("\"loanId\":5"), bodies[0]);
        QVERIFY(
            fileText(tools.programFile("LoansBought.txt"))
                .contains("went to account 999; it is left to that account, and its loans are left out of "
                          "this order: 4"));
        // The other account's entry is now recorded as left, followed by this run's answered
        // order.
        QCOMPARE(journalSummary(journal), QStringLiteral("left[] answered[5]"));

        // The next run: loan 4 still out, 5 bought already, 6 new.
        service.on("/listing", R"({"loans":[)" + loanJson(4, 12.0) + "," + loanJson(5, 10.0) + "," +
                                   loanJson(6, 9.0) + "]}");
        service.on("/orders", R"({"orderInstructId":9,"orderConfirmations":[
            {"loanId":6,"requestedAmount":25.0,"investedAmount":25.0,"executionStatus":["ORDER_FULFILLED"]}]})");
        QVERIFY(tools.run("Myrealbuy.exe"));
        QCOMPARE(tools.exitCode, 0);
        // The report about account 999 appears in the first run only.
        QVERIFY(!fileText(tools.programFile("LoansBought.txt")).contains("999"));
        QCOMPARE(orderBodies(service).size(), 2);
        // The trailing comma keeps a match from taking a longer id that merely begins with these
        // digits.
        QVERIFY2(orderBodies(service)[1].contains("\"loanId\":6,") &&
                     !orderBodies(service)[1].contains("\"loanId\":4,") &&
                     !orderBodies(service)[1].contains("\"loanId\":5,"),
                 orderBodies(service)[1]);
        QCOMPARE(journalSummary(journal), QStringLiteral("left[] answered[5] answered[6]"));
    }

    // A refusal that echoes the API key: its text reaches both journals (the folder's and the account's)
    // with the key hidden as the result file hides it, whole, in another letter case or in part.
    void failureTextHidesTheKey_data()
    {
        QTest::addColumn<CannedAnswer>("orderAnswer");
        QTest::addColumn<QString>("status");
        // A refusal whose message quotes echo, so the key reaches the error text the buyer
        // journals.
        const auto echoing = [](int status, const QByteArray &echo) {
            return CannedAnswer{status, "{\"errors\":[{\"field\":\"key\",\"code\":\"refused\",\"message\":"
                                        "\"key " +
                                            echo + " is not allowed to order\"}]}"};
        };
        QTest::addRow("refused, the key whole") << echoing(400, kKey) << JournalStatus::failed;
        QTest::addRow("refused, the key in capitals")
            << echoing(403, kKey.toUpper()) << JournalStatus::failed;
        QTest::addRow("refused, the key in small letters")
            << echoing(401, kKey.toLower()) << JournalStatus::failed;
        // Half the key with a leading ellipsis, as a service might quote a cut-off value.
        QTest::addRow("refused, the second half of the key")
            << echoing(400, "..." + kKey.mid(kKey.size() / 2)) << JournalStatus::failed;
        // A 500 leaves the order unknown rather than failed, yet its text must be hidden all the
        // same.
        QTest::addRow("server error, the key whole: may have executed")
            << echoing(500, kKey) << JournalStatus::unknown;
    }
    void failureTextHidesTheKey()
    {
        QFETCH(CannedAnswer, orderAnswer);
        QFETCH(QString, status);
        FakeService service;
        service.on("/summary", kSummary);
        service.on("/notes", kNoNotes);
        service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
        service.on("/listing", kListing);
        service.on("/orders", {orderAnswer});
        ToolProcess tools;
        tools.useQuickPace();
        QVERIFY(tools.install("Myrealbuy.exe", service.base()));
        tools.writeConfig(kSettings);
        writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);

        QVERIFY(tools.run("Myrealbuy.exe"));
        QCOMPARE(orderBodies(service).size(), 1);
        // The account's own journal is named from the account id and the service's host and port.
        const QString accountJournal = tools.accountJournal("lendingclub-1234678-127.0.0.1_" +
                                                            QString::number(service.port()) + ".jsonl");
        for (const QString &path : {tools.programFile(kOrderJournalFileName), accountJournal}) {
            const QList<JournalEntry> entries = readOrderJournalFile(path);
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.first().status, status);
            QVERIFY2(entries.first().error.contains(QLatin1String("is not allowed to order")),
                     qPrintable(path));
            QVERIFY2(entries.first().error.contains(QLatin1String("<API key>")),
                     qPrintable(entries.first().error));
            const QString text = QString::fromLatin1(fileText(path)).toCaseFolded();
            // Slides an eight-byte window over the key, comparing case-folded text; a key of n
            // bytes gives n minus 7 windows, each of which must be absent.
            for (qsizetype at = 0; at + 8 <= kKey.size(); ++at)
                QVERIFY2(!text.contains(QString::fromLatin1(kKey.mid(at, 8)).toCaseFolded()),
                         qPrintable(path));
        }
    }

    // A rate that reached the listing through arithmetic carries a binary tail; the journal line holds the
    // service's two decimals.
    void rateJournaledWithTheServicesDigits()
    {
        // Rounding to hundredths by dividing and multiplying leaves the binary tail, which the
        // next line proves shows in the listing's text.
        const QByteArray listing = "{\"loans\":[" + loanJson(5, std::round(23.58 / 0.01) * 0.01) + "]}";
        QVERIFY2(listing.contains("23.580000000000002"), listing.constData());
        FakeService service;
        service.on("/summary", kSummary);
        service.on("/notes", kNoNotes);
        service.on("/portfolios", R"({"myPortfolios":[{"portfolioId":6789123,"portfolioName":"Main"}]})");
        service.on("/listing", listing);
        service.on("/orders", kLoan5Answered);
        ToolProcess tools;
        tools.useQuickPace();
        QVERIFY(tools.install("Myrealbuy.exe", service.base()));
        tools.writeConfig(kSettings);
        writeFileAtomic(tools.programFile("Filter.txt"), openFilter(), FileErrors::Stream);

        QVERIFY(tools.run("Myrealbuy.exe"));
        QCOMPARE(tools.exitCode, 0);
        const QByteArray journal = fileText(tools.programFile(kOrderJournalFileName));
        // The intent is the journal's first line, taken through its newline.
        const QByteArray intent = journal.left(journal.indexOf('\n') + 1);
        QVERIFY2(intent.contains("\"type\":\"intent\""), intent.constData());
        // The expected line lists the order's keys alphabetically, as QJsonObject keeps them, with
        // the rate at the service's 23.58.
        QVERIFY2(intent.contains(
                     "\"orders\":[{\"grade\":\"C\",\"intRate\":23.58,\"loanId\":5,"
                     "\"purpose\":\"credit_card\",\"requestedAmount\":25,\"subGrade\":\"C1\",\"term\":36}]"),
                 intent.constData());
    }
};

// Runs the test class under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestBuyerJournalFailures)
#include "tst_buyerjournalfailures.moc"
