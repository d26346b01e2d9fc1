// Reading Lending Club's history files: each kind by its header, each field form, each bad input.
#include "ErrorOf.h"
#include "SpecialFiles.h"
#include "TestFiles.h"
#include "backtest/CsvRecords.h"
#include "backtest/HistoryReader.h"
#include "backtest/LendingClubFields.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Unlike the filter tests' fixture, this one reads from data/backtest and passes 1 << 20 as a
// third argument.
QByteArray fixture(const char *name)
{
    return readWholeFile(QFINDTESTDATA(QStringLiteral("data/backtest/") + QLatin1String(name)),
                         FileErrors::Stream, 1 << 20);
}

// Returns the AppError text, or "<read>" when the bytes are accepted. A test expecting a refusal
// then fails and shows that marker. Other exception types are not caught.
QString refusal(const QByteArray &bytes)
{
    try {
        readHistory(bytes);
    } catch (const AppError &error) {
        return error.text();
    }
    return QStringLiteral("<read>");
}

} // namespace

// Covers readHistory on in-memory bytes and loadHistoryFile on real paths. The cases are file
// kinds, single field parsers, rows skipped as unreadable, whole files refused, and progress and
// cancel callbacks.
class TestHistoryReader : public QObject
{
    Q_OBJECT

private slots:
    void fileKinds_data();
    void fileKinds();
    void fieldForms_data();
    void fieldForms();
    void unreadableRows_data();
    void unreadableRows();
    void refusedFiles_data();
    void refusedFiles();
    void specialFiles_data();
    void specialFiles();
    void cancelAndProgress();
    void prosperMapping();
};

void TestHistoryReader::fileKinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("rates"); // hundredths of a percent, loan by loan
    QTest::addColumn<QList<int>>("terms");
    QTest::addColumn<QList<bool>>("outsidePolicy");
    QTest::addColumn<int>("otherLines");

    // loanstats.csv holds three loans. The third is flagged outside policy, and the rates are
    // 10.65, 7.90 and 12.69 %.
    const QByteArray stats = fixture("loanstats.csv");
    const QList<int> statsRates{1065, 790, 1269};
    const QList<int> statsTerms{36, 60, 60};
    const QList<bool> statsPolicy{false, false, true};
    const int download = int(HistoryKind::LendingClubDownload);
    // Banner, blank line, policy line and two totals.
    QTest::addRow("download: banner, quotes, percent signs, policy and footer lines")
        << stats << download << statsRates << statsTerms << statsPolicy << 5;
    // replace() changes the array it is called on, so a copy is made first and the shared stats
    // bytes stay unchanged for later rows.
    QByteArray crlf = stats;
    QTest::addRow("download with CR LF line ends")
        << crlf.replace("\n", "\r\n") << download << statsRates << statsTerms << statsPolicy << 5;
    QTest::addRow("download, gzip-compressed")
        << fixture("loanstats.csv.gz") << download << statsRates << statsTerms << statsPolicy << 5;
    QTest::addRow("gzip in two members, a record cut between them")
        << fixture("loanstats.members.csv.gz") << download << statsRates << statsTerms << statsPolicy << 5;
    // Dropping the first line removes the banner, so one fewer line is counted as other: 4 instead
    // of 5.
    QByteArray noBanner = stats.mid(stats.indexOf('\n') + 1);
    QTest::addRow("download without its banner, as older copies are")
        << noBanner << download << statsRates << statsTerms << statsPolicy << 4;
    QTest::addRow("whole history: plain rates and terms with words")
        << fixture("loan.csv") << int(HistoryKind::LendingClubPlain) << QList<int>{1065, 1596}
        << QList<int>{36, 36} << QList<bool>{false, false} << 0;
    // Rates written as fractions become hundredths of a percent, so 0.10 reads as 1000.
    QTest::addRow("rates as fractions, ISO dates")
        << fixture("hand.csv") << int(HistoryKind::LendingClubFraction) << QList<int>{1000, 2000, 1500, 1200}
        << QList<int>{36, 60, 36, 36} << QList<bool>{false, false, false, false} << 0;
    // Two lines are counted as other, and three loans remain.
    QTest::addRow("Prosper: CR LF, all quoted, a repeated listing and a cancelled loan left out")
        << fixture("prosper.csv") << int(HistoryKind::Prosper) << QList<int>{1580, 3000, 1580}
        << QList<int>{36, 36, 36} << QList<bool>{false, false, false} << 2;
    // chop(1) removes the final line end, so the last record must still be read without it.
    QByteArray lastLineOpen = fixture("hand.csv");
    lastLineOpen.chop(1);
    QTest::addRow("last line without its line end")
        << lastLineOpen << int(HistoryKind::LendingClubFraction) << QList<int>{1000, 2000, 1500, 1200}
        << QList<int>{36, 60, 36, 36} << QList<bool>{false, false, false, false} << 0;
}

void TestHistoryReader::fileKinds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QList<int>, rates);
    QFETCH(QList<int>, terms);
    QFETCH(QList<bool>, outsidePolicy);
    QFETCH(int, otherLines);

    // Each kind must read cleanly, with no unreadable rows and no example messages.
    const HistoryFile file = readHistory(bytes);
    QCOMPARE(int(file.kind), kind);
    QCOMPARE(file.unreadableRows, 0);
    QCOMPARE(file.unreadableExamples, QStringList());
    QCOMPARE(file.otherLines, otherLines);
    QList<int> readRates, readTerms;
    QList<bool> readPolicy;
    // The values are collected as lists, so both the values and the order of the loans are
    // compared.
    for (const HistoryLoan &loan : file.loans) {
        readRates << loan.intRateHundredths;
        readTerms << loan.term;
        readPolicy << loan.outsidePolicy;
    }
    QCOMPARE(readRates, rates);
    QCOMPARE(readTerms, terms);
    QCOMPARE(readPolicy, outsidePolicy);
}

void TestHistoryReader::fieldForms_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected"); // -1: no such value

    QTest::addRow("term plain") << QByteArray("term") << QByteArray("36") << 36;
    QTest::addRow("term in words") << QByteArray("term") << QByteArray(" 60 months") << 60;
    QTest::addRow("term in words without number") << QByteArray("term") << QByteArray(" months") << -1;
    QTest::addRow("term negative") << QByteArray("term") << QByteArray("-36") << -1;
    // 300 does not fit in a byte, so it gives no term.
    QTest::addRow("term beyond a byte") << QByteArray("term") << QByteArray("300") << -1;
    // Months count from 0, so December is 11: 2011 × 12 + 11 = 24143.
    QTest::addRow("month as LC writes it") << QByteArray("month") << QByteArray("Dec-2011") << 2011 * 12 + 11;
    // The day is ignored. June 2007 is 2007 × 12 + 5 = 24089, with or without a time.
    QTest::addRow("month ISO") << QByteArray("month") << QByteArray("2007-06-01") << 2007 * 12 + 5;
    QTest::addRow("month ISO with time")
        << QByteArray("month") << QByteArray("2007-06-01 00:00:00") << 2007 * 12 + 5;
    QTest::addRow("month unknown name") << QByteArray("month") << QByteArray("Dez-2011") << -1;
    QTest::addRow("month thirteen") << QByteArray("month") << QByteArray("2011-13-01") << -1;
    QTest::addRow("month of no year") << QByteArray("month") << QByteArray("Dec-20x1") << -1;
    // Employment is returned in months: "< 1 year" is 0, and "10+ years" is capped at 120.
    QTest::addRow("employment under a year") << QByteArray("emp") << QByteArray("< 1 year") << 0;
    QTest::addRow("employment one year") << QByteArray("emp") << QByteArray("1 year") << 12;
    QTest::addRow("employment years") << QByteArray("emp") << QByteArray("7 years") << 84;
    QTest::addRow("employment ten and more") << QByteArray("emp") << QByteArray("10+ years") << 120;
    // Only the exact written forms are accepted, and "11 years" is not among them.
    QTest::addRow("employment eleven years is no LC value")
        << QByteArray("emp") << QByteArray("11 years") << -1;
    QTest::addRow("employment in other words") << QByteArray("emp") << QByteArray("7 yrs") << -1;
    // The dollars are rounded to the nearest cent: 22583.2667671403 gives 2258326.67, which rounds
    // to 2258327.
    QTest::addRow("cents rounded") << QByteArray("cents") << QByteArray("22583.2667671403") << 2258327;
    QTest::addRow("cents negative") << QByteArray("cents") << QByteArray("-1") << -1;
    QTest::addRow("cents not a number") << QByteArray("cents") << QByteArray("inf") << -1;
    QTest::addRow("cents with a dollar sign") << QByteArray("cents") << QByteArray("$5") << -1;
}

void TestHistoryReader::fieldForms()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    // The view points into text, which lives until the end of the function.
    const std::string_view view(text.constData(), size_t(text.size()));
    std::optional<qint64> value;
    // Only empLengthMonths takes this flag. Every row expects it to stay false, so none of the
    // employment texts above counts as unknown.
    bool unknown = false;
    if (field == "term")
        value = lcfield::term(view);
    else if (field == "month")
        value = lcfield::month(view);
    else if (field == "emp")
        value = lcfield::empLengthMonths(view, unknown);
    else
        value = lcfield::cents(view);
    // value_or(-1) turns an empty result into -1, the column's mark for "no such value".
    QCOMPARE(value.value_or(-1), expected);
    QVERIFY(!unknown);
}

void TestHistoryReader::unreadableRows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("loans");
    QTest::addColumn<QString>("example");

    // hand.csv holds 4 loans. Each edit breaks exactly one row, so 3 loans are read and one row is
    // reported with one example message.
    const QByteArray hand = fixture("hand.csv");
    // The copy is needed because replace() changes its array and hand is reused by every row.
    auto edited = [&](const char *from, const char *to) { return QByteArray(hand).replace(from, to); };
    QTest::addRow("a term that is a word") << edited("2,2000,2000,60,", "2,2000,2000,sixty,") << 3
                                           << QStringLiteral("line 3, column term: no term \"sixty\"");
    // In a file of fractions, 20 would mean 2000 %, which is at least 100 % and so refused.
    QTest::addRow("a rate of 20 in a file of fractions")
        << edited(",60,0.2,", ",60,20,") << 3
        << QStringLiteral("line 3, column int_rate: a rate of 100 % or more in a file of fractions \"20\"");
    QTest::addRow("an issue month that is no date")
        << edited("2011-03-01,Current", "soon,Current") << 3
        << QStringLiteral("line 4, column issue_d: no month \"soon\"");
    QTest::addRow("a status nobody writes")
        << edited("Charged Off", "Lost") << 3
        << QStringLiteral("line 3, column loan_status: no status this program knows \"Lost\"");
    // Removing one field leaves the row at 18 fields against the header's 19, so the whole row is
    // skipped.
    QTest::addRow("a row with a field missing") << edited(",CA,0,0,4400,", ",CA,0,4400,") << 3
                                                << QStringLiteral("line 5 has 18 fields, the header 19");
    QTest::addRow("a delinquency count of text")
        << edited("NY,1,0,", "NY,one,0,") << 3
        << QStringLiteral("line 3, column delinq_2yrs: no count \"one\"");
}

void TestHistoryReader::unreadableRows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, loans);
    QFETCH(QString, example);
    // Unreadable rows do not stop the read. The other loans are still returned.
    const HistoryFile file = readHistory(bytes);
    QCOMPARE(int(file.loans.size()), loans);
    QCOMPARE(file.unreadableRows, 1);
    QCOMPARE(file.unreadableExamples, QStringList{example});
}

void TestHistoryReader::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QByteArray hand = fixture("hand.csv");
    const QByteArray gz = fixture("loanstats.csv.gz");
    QTest::addRow("empty") << QByteArray() << QStringLiteral("The file is empty");
    QTest::addRow("a table of something else")
        << QByteArray("name,age\nbob,3\n")
        << QStringLiteral("Line 1 is not the header of a loan history file this program knows");
    // Renaming one column makes the header incomplete, and the message names the missing column.
    QTest::addRow("a header without recoveries")
        << QByteArray(hand).replace(",recoveries,", ",recovered,")
        << QStringLiteral("Line 1: the header lacks the columns recoveries");
    QTest::addRow("banner alone") << QByteArray("Notes offered by Prospectus (x)\n")
                                  << QStringLiteral("Line 2: the file ends before the header");
    // Cutting the compressed file in half ends the stream before its data is complete.
    QTest::addRow("compressed file cut short")
        << gz.left(gz.size() / 2) << QStringLiteral("the compressed file ends early");
    // Two bytes are XORed with 0x55, which changes them without changing the length. The stream
    // then fails to decode, and the message contains "damaged".
    QByteArray damaged = gz;
    damaged[20] = char(damaged[20] ^ 0x55);
    damaged[21] = char(damaged[21] ^ 0x55);
    QTest::addRow("compressed data damaged") << damaged << QStringLiteral("damaged");
    // The header plus one row whose id "x" is not a loan id. With no readable row, the file is
    // refused, and the message quotes the first failure, not just "no loans".
    QTest::addRow("no row readable")
        << hand.left(hand.indexOf('\n') + 1) +
               "x,1,1,36,0.1,A,,RENT,1,2010-01-01,Fully Paid,car,CA,0,0,1,1,0,\n"
        << QStringLiteral("No loan of the file can be read: line 2, column id: no loan id \"x\"");
    QTest::addRow("header only") << hand.left(hand.indexOf('\n') + 1)
                                 << QStringLiteral("The file holds no loans");
    // hand.csv is a header plus 4 rows, each ending in a line end, so the overlong run of 'x' with
    // no line end is record 6.
    QTest::addRow("an endless record") << hand + QByteArray(kMaxRecordBytes + 10, 'x')
                                       << QStringLiteral("Line 6: a record longer than 1 MiB");
    // Inside an open quote, line ends belong to the field, so the quote swallows the rest into one
    // record longer than the limit.
    QTest::addRow("an unclosed quote running to the end")
        << hand + "\"" + QByteArray(kMaxRecordBytes + 10, '\n')
        << QStringLiteral("a record longer than 1 MiB");
}

void TestHistoryReader::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    // The message is matched with contains(), so the position and path parts around the expected
    // text may vary.
    const QString refused = refusal(bytes);
    QVERIFY2(refused.contains(error), qPrintable(refused));
}

void TestHistoryReader::specialFiles_data()
{
    QTest::addColumn<int>("kind"); // a SpecialFile, or -1 for a sparse file of 10 GB, -2 for none at all
    QTest::addColumn<QString>("error");
    QTest::addRow("FIFO") << int(SpecialFile::Fifo) << QStringLiteral("is not a regular file");
    QTest::addRow("device") << int(SpecialFile::Device) << QStringLiteral("is not a regular file");
    QTest::addRow("folder") << int(SpecialFile::Directory) << QStringLiteral("is not a regular file");
    // qint64(10) << 30 is 10,737,418,240 bytes. A sparse file reports that size without using the
    // disk space.
    QTest::addRow("10 GB") << -1 << QStringLiteral("is larger than 4 GiB");
    QTest::addRow("missing") << -2 << QStringLiteral("File not found");
}

void TestHistoryReader::specialFiles()
{
    QFETCH(int, kind);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.csv"));
    // For -2 nothing is created, so the path does not exist.
    if (kind == -1)
        QVERIFY(makeSparseFile(path, qint64(10) << 30));
    else if (kind >= 0)
        QVERIFY(makeSpecialFile(SpecialFile(kind), path));
    const QString refused = errorOf([&] { loadHistoryFile(path); });
    QVERIFY2(refused.contains(error), qPrintable(refused));
}

void TestHistoryReader::cancelAndProgress()
{
    QByteArray bytes = fixture("hand.csv");
    // The first data row with its line end. It starts after the first line end, and its length is
    // the distance between the first two line ends.
    const QByteArray row = bytes.mid(bytes.indexOf('\n') + 1,
                                     bytes.indexOf('\n', bytes.indexOf('\n') + 1) - bytes.indexOf('\n'));
    // 10000 appended copies plus the 4 original loans make 10004 loans, enough for several
    // progress reports.
    for (int i = 0; i < 10000; ++i)
        bytes += row;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.csv"));
    QVERIFY(writeFile(path, bytes));

    qint64 lastDone = -1, total = 0;
    int calls = 0;
    // The progress callback checks that the done count never goes backwards, and records the last
    // count, the total and the number of calls.
    LoadCallbacks callbacks{[&](qint64 done, qint64 of) {
                                QVERIFY(done >= lastDone);
                                lastDone = done;
                                total = of;
                                ++calls;
                            },
                            [] { return false; }};
    const std::optional<HistoryFile> whole = loadHistoryFile(path, callbacks);
    QVERIFY(whole);
    QCOMPARE(int(whole->loans.size()), 10004);
    QVERIFY(calls >= 2);
    // The last report covers every byte, and the total is the file's byte count.
    QCOMPARE(lastDone, bytes.size());
    QCOMPARE(total, bytes.size());

    int asked = 0;
    lastDone = -1;
    // Returns true on the second poll. The load must then return no file, and the count of 2 shows
    // polling stops once cancel is seen.
    callbacks.cancelled = [&] { return ++asked == 2; };
    QVERIFY(!loadHistoryFile(path, callbacks));
    QCOMPARE(asked, 2);
}

// A Prosper file's values are mapped onto the Lending Club fields.
void TestHistoryReader::prosperMapping()
{
    const HistoryFile file = readHistory(fixture("prosper.csv"));
    QCOMPARE(file.service, ServiceKind::Prosper);
    QCOMPARE(file.loans.size(), size_t(3));
    // Turns the small index each loan stores in a field into its word through the file's WordList,
    // read through a pointer to member.
    auto words = [](const WordList &list, const std::vector<HistoryLoan> &loans, quint8 HistoryLoan::*field) {
        QList<QByteArray> seen;
        for (const HistoryLoan &loan : loans)
            seen << list.word(loan.*field);
        return seen;
    };
    // Grade from CreditGrade before the ratings, else the rating; homeowner as mortgage; categories by name.
    QCOMPARE(words(file.grades, file.loans, &HistoryLoan::grade), (QList<QByteArray>{"C", "HR", "C"}));
    QCOMPARE(words(file.homeOwnerships, file.loans, &HistoryLoan::homeOwnership),
             (QList<QByteArray>{"MORTGAGE", "NO_MORTGAGE", "MORTGAGE"}));
    QCOMPARE(words(file.purposes, file.loans, &HistoryLoan::purpose),
             (QList<QByteArray>{"debt_consolidation", "", "wedding_loans"}));
    const HistoryLoan &first = file.loans.front();
    // 3083.333333 × 12 = 36999.999996 dollars, which rounds to 37000 dollars, or 3700000 cents.
    QCOMPARE(first.annualIncCents, 3700000); // 3083.333333 a month
    QCOMPARE(first.empLengthMonths, 26);
    QCOMPARE(first.delinq2Yrs, 4);
    QCOMPARE(first.inqLast6Mths, 3);
    const HistoryLoan &chargedOff = file.loans.at(1);
    QCOMPARE(chargedOff.outcome, Outcome::ChargedOff);
    // An employment length that cannot be read is stored as kMonthsUnknown and does not make the
    // row unreadable.
    QCOMPARE(chargedOff.empLengthMonths, HistoryLoan::kMonthsUnknown);
    // 900 paid, then 1500 - 1400 of principal and 20 more recovered.
    QCOMPARE(chargedOff.receivedCents, 102000u);
    // In cents: 102000 is 900 + 100 + 20 dollars received in all, and 12000 is the 100 + 20 that
    // counts as recoveries.
    QCOMPARE(chargedOff.recoveriesCents, 12000u);
    // The third listing has not finished, so it is still running.
    QCOMPARE(file.loans.at(2).outcome, Outcome::Running);
}

QTEST_GUILESS_MAIN(TestHistoryReader)
#include "tst_historyreader.moc"
