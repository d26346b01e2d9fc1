// The real buyer run again and again, in one program folder or in several on one account, behind a proxy
// that plays the real service's faults: notes that lag behind the orders, an order whose answer is lost, an
// order lost on its way, a notes answer without its list, a clock set wrong, a folder's journal lost.
// Whatever comes, the account holds no loan twice, and the account's journal says what the account holds.
#include "FaultProxy.h"
#include "MarketTestSupport.h"
#include "ToolProcess.h"
#include "account/OrderJournal.h"
#include "platform/AppError.h"

#include <QJsonArray>
#include <QMap>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

const QByteArray kKey = "DEMOKEY";
const QString kAccount = QStringLiteral("DEMOKEY:1234678:5000:6789123:Main");
constexpr double kAmountPerNote = 25;
// Longer than a whole sequence takes: held-back notes do not show up again while it runs.
constexpr int kNotesLagSeconds = 900;
constexpr int kElevenMinutes = 660;
constexpr int kTwoDays = 2 * 24 * 3600;

QString idList(const QList<qint64> &ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

QString fateText(OrderFate fate)
{
    switch (fate) {
    case OrderFate::Answered:
        return QStringLiteral("answered");
    case OrderFate::AnswerDropped:
        return QStringLiteral("answer dropped");
    case OrderFate::Lost:
        return QStringLiteral("lost");
    case OrderFate::Failed:
        return QStringLiteral("market unreachable");
    }
    return {};
}

} // namespace

// One buyer run and the proxy's faults during it.
struct Run
{
    ProxyFaults faults;
    int clockOffsetSeconds = 0; // QUORVANE_TOOL_TIME_OFFSET
    int folder = 0;             // which program folder of the account runs it
    bool journalLost = false;   // the folder's own journal is gone before the run (a restored backup)

    Run in(int other) const
    {
        Run run = *this;
        run.folder = other;
        return run;
    }
    Run withClock(int offsetSeconds) const
    {
        Run run = *this;
        run.clockOffsetSeconds = offsetSeconds;
        return run;
    }
};

// What a row shows beyond the checks every sequence gets.
enum class Point {
    None,
    // The loans of the first order, sent without an answer, are not ordered again by any later run, and
    // the journals keep that order.
    UnknownOrderKeptOut,
    // A run that gets the notes without their list orders nothing and says why.
    NotesWithoutListOrdersNothing,
};

Q_DECLARE_METATYPE(QList<Run>)
Q_DECLARE_METATYPE(Point)

namespace {

Run plain()
{
    return {};
}

Run held(ProxyFaults faults = {})
{
    faults.holdNotesSeconds = kNotesLagSeconds;
    return {faults};
}

Run elevenMinutesLater()
{
    return plain().withClock(kElevenMinutes);
}

Run journalLost(Run run)
{
    run.journalLost = true;
    return run;
}

struct RunRecord
{
    Run run;
    int exitCode = -1;
    QByteArray result; // LoansBought.txt
    QList<ProxiedOrder> orders;
    QList<JournalEntry> journal; // as the run left it
};

QString describe(const RunRecord &r, int number)
{
    QString text = QStringLiteral("run %1 in folder %2").arg(number).arg(r.run.folder + 1);
    if (r.run.clockOffsetSeconds != 0)
        text += QStringLiteral(" (clock +%1 s)").arg(r.run.clockOffsetSeconds);
    if (r.run.faults.holdNotesSeconds > 0)
        text += QStringLiteral(" notes held back");
    if (r.run.journalLost)
        text += QStringLiteral(" journal lost");
    text += QStringLiteral(": exit %1").arg(r.exitCode);
    for (const ProxiedOrder &o : r.orders)
        text += QStringLiteral(", ordered %1 (%2)").arg(idList(o.loanIds), fateText(o.fate));
    if (r.orders.isEmpty())
        text += QStringLiteral(", no order; ") + QString::fromUtf8(r.result.left(r.result.indexOf('\n')));
    return text;
}

const JournalEntry *entryOfLoans(const QList<JournalEntry> &journal, const QList<qint64> &loans)
{
    for (const JournalEntry &e : journal) {
        QList<qint64> ids;
        for (const JournalOrder &o : e.orders)
            ids << o.loanId;
        if (ids == loans)
            return &e;
    }
    return nullptr;
}

} // namespace

class TestRepeatedRuns : public QObject
{
    Q_OBJECT
private slots:
    void neverBuysTwice_data();
    void neverBuysTwice();
};

void TestRepeatedRuns::neverBuysTwice_data()
{
    QTest::addColumn<QList<Run>>("runs");
    QTest::addColumn<int>("maxPerSession");
    QTest::addColumn<Point>("point");

    const ProxyFaults dropFirstAnswer = ProxyFaults().dropAnswers(Nth::only({1}));
    const ProxyFaults loseFirstOrder = ProxyFaults().loseOrders(Nth::only({1}));
    const ProxyFaults notesWithoutList = ProxyFaults().answerNotesWithoutList(Nth::all());

    QTest::addRow("three runs, nothing held back")
        << QList<Run>{plain(), plain(), plain()} << 25 << Point::None;
    QTest::addRow("four runs with the notes held back")
        << QList<Run>{held(), held(), held(), held()} << 25 << Point::None;
    QTest::addRow("answer lost, the next run sees the notes")
        << QList<Run>{{dropFirstAnswer}, plain()} << 25 << Point::None;
    QTest::addRow("answer lost, then three runs with the notes held back")
        << QList<Run>{held(dropFirstAnswer), held(), held(), held()} << 25 << Point::UnknownOrderKeptOut;
    QTest::addRow("two notes a run: answer lost, then two runs with the notes held back")
        << QList<Run>{held(dropFirstAnswer), held(), held()} << 50 << Point::UnknownOrderKeptOut;
    QTest::addRow("order lost, two runs at once, one eleven minutes later")
        << QList<Run>{{loseFirstOrder}, plain(), plain(), elevenMinutesLater()} << 25
        << Point::UnknownOrderKeptOut;
    QTest::addRow("notes without their list after a run that bought")
        << QList<Run>{plain(), {notesWithoutList}} << 25 << Point::NotesWithoutListOrdersNothing;
    // The notes lag fifteen minutes while the tools' clock is stepped forward and back.
    QTest::addRow("answer lost, notes lag, the clock eleven minutes ahead, then two days behind")
        << QList<Run>{held(dropFirstAnswer), held().withClock(kElevenMinutes), held().withClock(-kTwoDays),
                      held()}
        << 25 << Point::UnknownOrderKeptOut;
    // Two program folders on one account: each knows what the other ordered, whatever the notes show.
    QTest::addRow("two folders, one after the other, notes held back")
        << QList<Run>{held(), held().in(1), held(), held().in(1)} << 25 << Point::None;
    QTest::addRow("two folders, two notes a run, notes held back")
        << QList<Run>{held().in(1), held(), held().in(1)} << 50 << Point::None;
    QTest::addRow("two folders, answer lost in the first, notes held back")
        << QList<Run>{held(dropFirstAnswer), held().in(1), held(), held().in(1)} << 25
        << Point::UnknownOrderKeptOut;
    QTest::addRow("the folder's journal restored from a backup while the notes lag")
        << QList<Run>{held(), journalLost(held()), journalLost(held())} << 25 << Point::None;
}

void TestRepeatedRuns::neverBuysTwice()
{
    QFETCH(QList<Run>, runs);
    QFETCH(int, maxPerSession);
    QFETCH(Point, point);

    // Without --demo nothing is listed while a sequence runs but at the service's own release times, and
    // the buyer asks for every loan in funding (showAll), which stays listed for fourteen days: the loans
    // of the first run are still there for the last one.
    QTemporaryDir dir;
    MarketProcess market;
    const quint16 marketPort =
        market.start({"--db", dir.filePath("m.db"), "--min-interval-ms", "0", "--create-account", kAccount});
    QVERIFY(marketPort != 0);
    FaultProxy proxy(marketPort);
    const quint16 proxyPort = proxy.listen();
    QVERIFY(proxyPort != 0);

    // The folders of the account, all of one user: they share the account's journal.
    int folders = 1;
    for (const Run &run : std::as_const(runs))
        folders = qMax(folders, run.folder + 1);
    std::vector<std::unique_ptr<ToolProcess>> buyers;
    for (int i = 0; i < folders; ++i) {
        auto buyer = std::make_unique<ToolProcess>();
        if (i > 0)
            buyer->sameUserAs(*buyers.front());
        buyer->useQuickPace(); // and runs "later" by moving the buyer's clock
        QVERIFY(buyer->install(QStringLiteral("Myrealbuy.exe"),
                               "http://127.0.0.1:" + QByteArray::number(proxyPort)));
        // The account number as each folder's user wrote it.
        buyer->writeConfig({kKey, i % 2 == 0 ? "1234678" : "01234678", "v1", "6789123",
                            QByteArray::number(kAmountPerNote), QByteArray::number(maxPerSession)});
        writeFileAtomic(buyer->programFile(QStringLiteral("Filter.txt")), openFilter(), FileErrors::Stream);
        buyers.push_back(std::move(buyer));
    }
    const QString accountJournal = buyers.front()->accountJournal("lendingclub-1234678-127.0.0.1_" +
                                                                  QString::number(proxyPort) + ".jsonl");

    // Every sequence ends with the faults gone and time enough for everything to settle.
    runs << elevenMinutesLater();
    QList<RunRecord> records;
    for (const Run &run : runs) {
        ToolProcess &buyer = *buyers.at(size_t(run.folder));
        const QString resultPath = buyer.programFile(QStringLiteral("LoansBought.txt"));
        proxy.setFaults(run.faults);
        buyer.environment.remove(QStringLiteral("QUORVANE_TOOL_TIME_OFFSET"));
        if (run.clockOffsetSeconds != 0)
            buyer.environment.insert(QStringLiteral("QUORVANE_TOOL_TIME_OFFSET"),
                                     QString::number(run.clockOffsetSeconds));
        if (run.journalLost)
            removeFileQuietly(buyer.programFile(kOrderJournalFileName));
        removeFileQuietly(resultPath);
        const qsizetype ordersBefore = proxy.orders().size();
        QVERIFY2(buyer.run(QStringLiteral("Myrealbuy.exe")),
                 qPrintable(QStringLiteral("run %1 did not end within a minute").arg(records.size() + 1)));
        RunRecord record{run, buyer.exitCode, {}, proxy.orders().mid(ordersBefore), {}};
        record.result = fileExists(resultPath) ? readWholeFile(resultPath, FileErrors::Stream) : "<none>";
        try {
            record.journal = readOrderJournalFile(accountJournal);
        } catch (const AppError &error) {
            QFAIL(qPrintable(error.text()));
        }
        records << record;
    }
    QStringList history;
    for (qsizetype i = 0; i < records.size(); ++i)
        history << describe(records[i], int(i + 1));

    // The faults of the row did happen; otherwise the row would not show what it claims.
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ProxyFaults &f = records[i].run.faults;
        const auto hit = [&](OrderFate fate) {
            return std::any_of(records[i].orders.begin(), records[i].orders.end(),
                               [fate](const ProxiedOrder &o) { return o.fate == fate; });
        };
        QVERIFY2(!f.dropAnswer.any() || hit(OrderFate::AnswerDropped), qPrintable(history.join('\n')));
        QVERIFY2(!f.loseOrder.any() || hit(OrderFate::Lost), qPrintable(history.join('\n')));
    }
    if (std::any_of(runs.begin(), runs.end(), [](const Run &r) { return r.faults.holdNotesSeconds > 0; }))
        QVERIFY2(proxy.notesHeldBack() > 0, qPrintable(history.join('\n')));

    QStringList problems;
    if (point == Point::UnknownOrderKeptOut) {
        const QList<qint64> loans = records.first().orders.value(0).loanIds;
        for (qsizetype i = 1; i < records.size(); ++i) {
            for (const ProxiedOrder &o : records[i].orders) {
                for (qint64 id : o.loanIds) {
                    if (loans.contains(id))
                        problems << QStringLiteral("run %1 ordered loan %2 again after an order without an "
                                                   "answer")
                                        .arg(i + 1)
                                        .arg(id);
                }
            }
            if (!entryOfLoans(records[i].journal, loans))
                problems << QStringLiteral("run %1: the account's journal lost the order of loans %2")
                                .arg(i + 1)
                                .arg(idList(loans));
        }
    }
    if (point == Point::NotesWithoutListOrdersNothing) {
        QVERIFY(proxy.notesWithoutListAnswered() > 0);
        for (qsizetype i = 0; i < records.size(); ++i) {
            const RunRecord &r = records[i];
            if (!r.run.faults.notesWithoutList.any())
                continue;
            if (!r.orders.isEmpty())
                problems << QStringLiteral("run %1 got the notes without their list and ordered all the same")
                                .arg(i + 1);
            if (r.exitCode != 1 || !r.result.startsWith("Error:") || !r.result.toLower().contains("notes"))
                problems << QStringLiteral("run %1 got the notes without their list and did not fail saying "
                                           "so (exit %2): %3")
                                .arg(i + 1)
                                .arg(r.exitCode)
                                .arg(QString::fromUtf8(r.result.trimmed())
                                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
    }

    // The account, asked directly: each loan once, one note's amount.
    ApiClient direct(marketPort, kKey);
    const HttpResult notes = direct.get(QStringLiteral("accounts/1234678/notes"));
    QCOMPARE(notes.status, 200);
    QMap<qint64, double> onAccount;
    QMap<qint64, int> noteCount;
    for (const QJsonValue &note : notes.json["myNotes"].toArray()) {
        onAccount[note["loanId"].toInteger()] += note["noteAmount"].toDouble();
        ++noteCount[note["loanId"].toInteger()];
    }
    for (auto it = onAccount.cbegin(); it != onAccount.cend(); ++it) {
        if (noteCount[it.key()] > 1 || it.value() > kAmountPerNote)
            problems << QStringLiteral("loan %1 is held for %2 (one note is %3): bought more than once")
                            .arg(it.key())
                            .arg(it.value())
                            .arg(kAmountPerNote);
    }

    // The account's journal, as the buyers left it after the last run: never more than asked for, per
    // loan what the account holds, and settled wherever the account shows what came of an order (an
    // order that never reached the service stays without an outcome: nothing proves that).
    QMap<qint64, double> inJournal;
    for (const JournalEntry &e : records.last().journal) {
        QList<qint64> loans;
        for (const JournalOrder &o : e.orders)
            loans << o.loanId;
        const bool held =
            std::any_of(loans.begin(), loans.end(), [&](qint64 id) { return onAccount.contains(id); });
        if (!e.settled() && held)
            problems << QStringLiteral(
                            "the order of loans %1 is still without an outcome after the last run, "
                            "though the account holds some of them")
                            .arg(idList(loans));
        if (e.status != JournalStatus::answered && e.status != JournalStatus::settled)
            continue;
        for (const JournalConfirmation &c : e.confirmations) {
            if (c.investedAmount > c.requestedAmount)
                problems << QStringLiteral(
                                "the journal records %1 invested in loan %2 for an order of %3 (%4)")
                                .arg(QString::fromLatin1(c.investedAmount.text()))
                                .arg(c.loanId)
                                .arg(QString::fromLatin1(c.requestedAmount.text()))
                                .arg(e.status);
            if (c.investedAmount.isPositive())
                inJournal[c.loanId] += c.investedAmount.toDouble();
        }
    }
    if (inJournal != onAccount) {
        QStringList differences;
        QList<qint64> loans = inJournal.keys() + onAccount.keys();
        std::sort(loans.begin(), loans.end());
        loans.erase(std::unique(loans.begin(), loans.end()), loans.end());
        for (qint64 id : loans) {
            if (inJournal.value(id) != onAccount.value(id))
                differences << QStringLiteral("loan %1: journal %2, account %3")
                                   .arg(id)
                                   .arg(inJournal.value(id))
                                   .arg(onAccount.value(id));
        }
        problems << QStringLiteral("the journal disagrees with the account: ") +
                        differences.join(QStringLiteral("; "));
    }

    // Every line, however many: a test message is cut short.
    if (!problems.isEmpty()) {
        for (const QString &line : problems + QStringList{QStringLiteral("The runs:")} + history)
            qInfo().noquote() << line;
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.value(0) + QStringLiteral(" (all of it above)")));
    QVERIFY(market.stop());
}

QTEST_GUILESS_MAIN(TestRepeatedRuns)
#include "tst_repeatedruns.moc"
