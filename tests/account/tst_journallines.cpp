// The quick reading of journal lines against QJsonDocument's on lines the buyers never write: whatever the
// quick reader takes must read the same, and what it leaves is read by QJsonDocument.
#include "Dollars.h"
#include "account/JournalRecord.h"

#include <QtTest>

namespace {

// An intent line with every field the quick reader knows and a single order. The data rows change
// it by replacing text, so every fragment they replace must appear in it exactly as written.
const QByteArray kIntent =
    "{\"v\":1,\"type\":\"intent\",\"time\":\"2026-12-16T06:00:02.125-08:00\",\"key\":\"k1\",\"account\":"
    "\"77\","
    "\"service\":\"https://api.lendingclub.com\",\"portfolioId\":678,\"orders\":[{\"loanId\":123,"
    "\"requestedAmount\":25,\"grade\":\"B\",\"subGrade\":\"B3\",\"intRate\":10.99,\"purpose\":\"car\","
    "\"term\":36}]}";
// The answered outcome for the same key k1, with one confirmation of loan 123 for 25 that was
// fully invested.
const QByteArray kOutcome =
    "{\"v\":1,\"type\":\"outcome\",\"time\":\"2026-12-16T06:00:03.000-08:00\",\"key\":\"k1\",\"status\":"
    "\"answered\","
    "\"orderInstructId\":55,\"confirmations\":[{\"loanId\":123,\"requestedAmount\":25,\"investedAmount\":25,"
    "\"executionStatus\":[\"ORDER_FULFILLED\"]}]}";

// line is taken by value, so each call changes its own copy and never kIntent or kOutcome.
// QByteArray::replace changes every occurrence, so replacing "," puts whitespace around every
// comma in the line.
QByteArray replaced(QByteArray line, const char *what, const QByteArray &with)
{
    return line.replace(what, with);
}

} // namespace

class TestJournalLines : public QObject
{
    Q_OBJECT

private slots:
    // read says whether the line gives a record at all. In every row, whatever read is, the quick
    // reader and the QJsonDocument reader must also produce the same record, or both produce none.
    void sameAsQt_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("read"); // whether the line reads at all

        QTest::addRow("intent") << kIntent << true;
        QTest::addRow("outcome") << kOutcome << true;
        // Whitespace is added around every comma and every colon, including a CR before each
        // colon, which JSON allows between tokens.
        QTest::addRow("spaces between tokens")
            << replaced(replaced(kIntent, ",", " ,\t"), ":", "\r: ") << true;
        QTest::addRow("space around the object") << " " + kIntent + " \t" << true;
        // A UTF-8 byte order mark in front of the object is accepted.
        QTest::addRow("byte order mark") << "\xEF\xBB\xBF" + kIntent << true;
        // Texts
        QTest::addRow("short escapes")
            << replaced(kIntent, "\"B3\"", "\"B\\\"3\\\\\\/\\b\\f\\n\\r\\t\"") << true;
        QTest::addRow("unicode escape") << replaced(kIntent, "\"car\"", "\"c\\u00e9\\ud83d\\ude00\"") << true;
        // A high surrogate with no partner still reads; both readers must turn it into the same
        // text.
        QTest::addRow("lone surrogate escape") << replaced(kIntent, "\"car\"", "\"\\ud83d\"") << true;
        QTest::addRow("utf-8 text") << replaced(kIntent, "\"car\"", "\"voiture \xC3\xA9\"") << true;
        // Invalid UTF-8 inside a text makes the whole line unreadable, unlike every other text
        // variant here.
        QTest::addRow("bad utf-8") << replaced(kIntent, "\"car\"", "\"\xC3\x28\"") << false;
        QTest::addRow("control character in text") << replaced(kIntent, "\"car\"", "\"c\ta\"") << true;
        QTest::addRow("bad escape") << replaced(kIntent, "\"car\"", "\"\\x\"") << true;
        QTest::addRow("escaped name") << replaced(kIntent, "\"grade\"", "\"gr\\u0061de\"") << true;
        QTest::addRow("escaped key text") << replaced(kIntent, "\"k1\"", "\"k\\/1\"") << true;
        QTest::addRow("escaped time") << replaced(kIntent, "06:00", "06\\u003a00") << true;
        QTest::addRow("error with quotes")
            << replaced(replaced(kOutcome, "answered", "failed"), "\"confirmations\"",
                        "\"error\":\"HTTP 500: \\\"down\\\"\",\"x\"")
            << true;
        // The length 5 is given explicitly; otherwise the QByteArray would end at the NUL and the
        // byte would never reach the reader.
        QTest::addRow("NUL byte") << replaced(kIntent, "\"car\"", QByteArray("\"c\0r\"", 5)) << true;
        // Fields missing, extra or of another kind
        QTest::addRow("no version") << replaced(kIntent, "\"v\":1,", "") << false;
        QTest::addRow("version 2") << replaced(kIntent, "\"v\":1", "\"v\":2") << false;
        QTest::addRow("version as text") << replaced(kIntent, "\"v\":1", "\"v\":\"1\"") << false;
        QTest::addRow("version 1.0") << replaced(kIntent, "\"v\":1", "\"v\":1.0") << true;
        // The key is required and must not be empty, while the time may be left out.
        QTest::addRow("no key") << replaced(kIntent, "\"key\":\"k1\",", "") << false;
        QTest::addRow("empty key") << replaced(kIntent, "\"k1\"", "\"\"") << false;
        QTest::addRow("no time") << replaced(kIntent, "\"time\":\"2026-12-16T06:00:02.125-08:00\",", "")
                                 << true;
        // Renaming the field leaves the intent without orders, and such an intent is refused.
        QTest::addRow("no orders") << replaced(kIntent, "\"orders\"", "\"order\"") << false;
        QTest::addRow("orders not a list")
            << replaced(kIntent, "\"orders\":[", "\"orders\":{\"a\":") << false;
        QTest::addRow("order not an object") << replaced(kIntent, "\"orders\":[", "\"orders\":[7,") << false;
        // A number where the grade text belongs still reads, but a rate written as text does not.
        QTest::addRow("grade a number") << replaced(kIntent, "\"B\"", "7") << true;
        QTest::addRow("rate as text") << replaced(kIntent, "10.99", "\"10.99\"") << false;
        // A null term reads as no term, while a term with a fraction is refused.
        QTest::addRow("term null") << replaced(kIntent, "\"term\":36", "\"term\":null") << true;
        QTest::addRow("term not whole") << replaced(kIntent, "\"term\":36", "\"term\":36.5") << false;
        QTest::addRow("another type") << replaced(kIntent, "intent", "note") << false;
        QTest::addRow("type a number") << replaced(kIntent, "\"intent\"", "1") << false;
        QTest::addRow("extra fields")
            << replaced(kIntent, "\"account\"",
                        "\"x\":{\"a\":[1,2.5,{\"b\":null,\"c\":[true,false]}]},\"account\"")
            << true;
        QTest::addRow("deep extra field")
            << replaced(
                   kIntent, "\"account\"",
                   ("\"deep\":" + QByteArray(40, '[') + QByteArray(40, ']') + ",\"account\"").constData())
            << true;
        // When a name is repeated, the last value counts: version 2 followed by version 1 reads,
        // and version 1 followed by version 2 is refused.
        QTest::addRow("repeated name, last good") << replaced(kIntent, "\"v\":1", "\"v\":2,\"v\":1") << true;
        QTest::addRow("repeated name, first good")
            << replaced(kIntent, "\"v\":1", "\"v\":1,\"v\":2") << false;
        QTest::addRow("repeated loan id")
            << replaced(kIntent, "\"loanId\":123", "\"loanId\":0,\"loanId\":5") << true;
        // One hundred small orders go in front of the original one, so the list holds 101 orders.
        QTest::addRow("many orders")
            << replaced(kIntent, "\"orders\":[",
                        (QByteArray("\"orders\":[") +
                         QByteArray("{\"loanId\":9,\"requestedAmount\":1},").repeated(100))
                            .constData())
            << true;
        QTest::addRow("statuses of every kind")
            << replaced(kOutcome, "[\"ORDER_FULFILLED\"]", "[\"A\",1,null,\"B\",{\"c\":2}]") << true;
        // The name executionStatus is replaced by a heldBefore field and a short unknown name, so
        // the confirmation has no status list. The line still reads, even when heldBefore is
        // written as text.
        QTest::addRow("held before") << replaced(kOutcome, "\"executionStatus\"", "\"heldBefore\":true,\"e\"")
                                     << true;
        QTest::addRow("held before as text")
            << replaced(kOutcome, "\"executionStatus\"", "\"heldBefore\":\"true\",\"e\"") << true;
        // The outcome status must be a known one, and pending needs an orderId that is a text made
        // only of allowed characters: a dot or a number is refused.
        QTest::addRow("unknown status") << replaced(kOutcome, "answered", "done") << false;
        QTest::addRow("pending without order id") << replaced(kOutcome, "answered", "pending") << false;
        QTest::addRow("pending with order id") << replaced(kOutcome, "\"status\":\"answered\"",
                                                           "\"status\":\"pending\",\"orderId\":\"90cf-81d6\"")
                                               << true;
        QTest::addRow("order id with a dot")
            << replaced(kOutcome, "\"status\"", "\"orderId\":\"90cf.81d6\",\"status\"") << false;
        QTest::addRow("order id a number")
            << replaced(kOutcome, "\"status\"", "\"orderId\":5,\"status\"") << false;
        // Confirmations that are not a list still let the outcome read; the original list moves
        // under the unknown name z.
        QTest::addRow("confirmations not a list")
            << replaced(kOutcome, "\"confirmations\":[", "\"confirmations\":7,\"z\":[") << true;
        // Numbers
        QTest::addRow("amount with fraction") << replaced(kIntent, "25,", "24.99,") << true;
        QTest::addRow("amount 25.0") << replaced(kIntent, "25,", "25.0,") << true;
        QTest::addRow("amount with exponent") << replaced(kIntent, "25,", "2.5e1,") << true;
        QTest::addRow("amount with capital exponent") << replaced(kIntent, "25,", "2.5E+1,") << true;
        // An exponent that overflows or underflows a double is refused, not turned into infinity
        // or zero.
        QTest::addRow("exponent beyond a double") << replaced(kIntent, "25,", "1e400,") << false;
        QTest::addRow("exponent below a double") << replaced(kIntent, "25,", "1e-400,") << false;
        QTest::addRow("amount -0") << replaced(kIntent, "25,", "-0,") << true;
        QTest::addRow("amount -0.0") << replaced(kIntent, "25,", "-0.0,") << true;
        // The amount must lie between 0 and one trillion: -1 and a cent above the trillion are
        // refused, while -0 passes as zero.
        QTest::addRow("negative amount") << replaced(kIntent, "25,", "-1,") << false;
        QTest::addRow("amount beyond a trillion") << replaced(kIntent, "25,", "1000000000000.01,") << false;
        QTest::addRow("many fraction digits") << replaced(kIntent, "25,", "25.000000000000001,") << true;
        QTest::addRow("many more fraction digits")
            << replaced(kIntent, "25,", "0.1000000000000000055511151231257827,") << true;
        // A leading zero is not a JSON number, so the line does not read.
        QTest::addRow("leading zero") << replaced(kIntent, "25,", "025,") << false;
        QTest::addRow("point without digits") << replaced(kIntent, "25,", "25.,") << true;
        QTest::addRow("minus alone") << replaced(kIntent, "25,", "-,") << false;
        // In kIntent only the loan id is followed by "123,". 2^53 is accepted, and 2^53 + 1, which
        // has no exact double, reads as its rounded value.
        QTest::addRow("loan id 2^53") << replaced(kIntent, "123,", "9007199254740992,") << true;
        QTest::addRow("loan id past 2^53, rounded to it")
            << replaced(kIntent, "123,", "9007199254740993,") << true;
        // Twenty digits overflow the range of a loan id, and 0 is refused as a loan id.
        QTest::addRow("loan id of 20 digits") << replaced(kIntent, "123,", "12345678901234567890,") << false;
        QTest::addRow("loan id 1.0") << replaced(kIntent, "123,", "1.0,") << true;
        QTest::addRow("loan id 0") << replaced(kIntent, "123,", "0,") << false;
        QTest::addRow("rate 23.580000000000002") << replaced(kIntent, "10.99", "23.580000000000002") << true;
        // Times
        QTest::addRow("time in UTC") << replaced(kIntent, "-08:00", "Z") << true;
        QTest::addRow("time +00:00") << replaced(kIntent, "-08:00", "+00:00") << true;
        QTest::addRow("time -00:00") << replaced(kIntent, "-08:00", "-00:00") << true;
        QTest::addRow("time +14:00") << replaced(kIntent, "-08:00", "+14:00") << true;
        QTest::addRow("time +23:59") << replaced(kIntent, "-08:00", "+23:59") << true;
        QTest::addRow("time +05:60") << replaced(kIntent, "-08:00", "+05:60") << true;
        QTest::addRow("time without colon") << replaced(kIntent, "-08:00", "-0800") << true;
        QTest::addRow("time at 24:00") << replaced(kIntent, "06:00:02.125", "24:00:00.000") << true;
        QTest::addRow("February 30th") << replaced(kIntent, "2026-12-16", "2026-02-30") << true;
        QTest::addRow("year 0000") << replaced(kIntent, "2026-12-16", "0000-12-16") << true;
        QTest::addRow("time without milliseconds") << replaced(kIntent, "02.125", "02") << true;
        QTest::addRow("time with two decimals") << replaced(kIntent, "02.125", "02.12") << true;
        QTest::addRow("time with a letter") << replaced(kIntent, "02.125", "02.1x5") << true;
        QTest::addRow("time with a space") << replaced(kIntent, "16T06", "16 06") << true;
        QTest::addRow("time with a small t") << replaced(kIntent, "16T06", "16t06") << true;
        // A time written as a number does not refuse the line.
        QTest::addRow("time a number") << replaced(kIntent, "\"2026-12-16T06:00:02.125-08:00\"", "5") << true;
        // Not a line at all
        QTest::addRow("empty") << QByteArray() << false;
        QTest::addRow("empty object") << QByteArray("{}") << false;
        QTest::addRow("list") << "[" + kIntent + "]" << false;
        QTest::addRow("null") << QByteArray("null") << false;
        QTest::addRow("cut short") << kIntent.left(kIntent.size() - 2) << false;
        QTest::addRow("trailing comma") << replaced(kIntent, "36}]}", "36,}]}") << false;
        QTest::addRow("garbage after it") << kIntent + "x" << false;
        QTest::addRow("two objects") << kIntent + kIntent << false;
        QTest::addRow("misspelt null") << replaced(kIntent, "678", "nul") << false;
        QTest::addRow("misspelt true")
            << replaced(kOutcome, "\"executionStatus\"", "\"x\":tru,\"e\"") << false;
        QTest::addRow("missing colon") << replaced(kIntent, "\"account\":", "\"account\"") << false;
        QTest::addRow("name not text") << replaced(kIntent, "\"account\":", "7:") << false;
        QTest::addRow("single quotes") << replaced(kIntent, "\"k1\"", "'k1'") << false;
    }
    void sameAsQt()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, read);
        JournalLineReader reader;
        const std::optional<JournalRecord> quick = reader.read(line);
        QCOMPARE(journalRecordText(quick), journalRecordText(readJournalLineWithQt(line)));
        // The agreement alone would pass if both readers refused everything; this column fixes
        // which lines must give a record.
        QCOMPARE(quick.has_value(), read);
        // Read twice by the same reader, whose texts are kept between lines.
        QCOMPARE(journalRecordText(reader.read(line)), journalRecordText(quick));
        // intentTime is compared with the QDateTime reader separately from the record.
        const std::optional<QDateTime> time = reader.intentTime(line);
        const std::optional<QDateTime> timeByQt = journalIntentTimeWithQt(line);
        QCOMPARE(time.has_value(), timeByQt.has_value());
        if (time) {
            // QDateTime's == compares only the instant, so the time spec and the offset are
            // checked as well; two equal instants with different offsets would pass == alone.
            QCOMPARE(*time, *timeByQt);
            QCOMPARE(time->timeSpec(), timeByQt->timeSpec());
            QCOMPARE(time->offsetFromUtc(), timeByQt->offsetFromUtc());
        }
    }

    // The lines the buyers write are all read quickly, without QJsonDocument.
    void writtenLinesAreQuick()
    {
        // Amounts of 24.99 and a rate of 23.58 are included because these decimals are not exact
        // in binary.
        const QDateTime time(QDate(2026, 12, 16), QTime(6, 0, 2, 125));
        const JournalOrder order{123, dollars(24.99), QStringLiteral("B"), {}, QStringLiteral("car"), 23.58,
                                 36};
        const JournalConfirmation bought{
            123, dollars(24.99), dollars(24.99), {QStringLiteral("ORDER_FULFILLED")}};
        const QList<QByteArray> lines{
            journalLine(JournalIntent{QStringLiteral("k"),
                                      time,
                                      QStringLiteral("77"),
                                      QStringLiteral("https://api.lendingclub.com"),
                                      678,
                                      {order, order}}),
            journalLine(JournalAnswer{QStringLiteral("k"), time, 55, {}, {bought}}),
            journalLine(JournalPending{QStringLiteral("k"), time, QStringLiteral("90cf-81d6"), {bought}}),
            journalLine(
                JournalFailure{QStringLiteral("k"), time, QStringLiteral("HTTP 500: \"down\""), true}),
            journalLine(JournalSettling{QStringLiteral("k"), time, {bought}, SettledFrom::Orders, {}}),
            journalLine(JournalLeaving{QStringLiteral("k"), time})};
        // Each buyer line ends with its newline, so chopped(1) removes it before parsing. JsonLine
        // must accept every such line, and a fresh quick reader must give the same record as the
        // QJsonDocument reader.
        for (const QByteArray &line : lines) {
            JsonLine json;
            // QVERIFY2 prints the failing line in the test log.
            QVERIFY2(json.parse(line.chopped(1)), line.constData());
            QCOMPARE(journalRecordText(JournalLineReader().read(line.chopped(1))),
                     journalRecordText(readJournalLineWithQt(line.chopped(1))));
        }
    }
};

QTEST_GUILESS_MAIN(TestJournalLines)
#include "tst_journallines.moc"
