// quorvane-backtest as a script runs it: the table, the CSV, and exit code 2 with a message.
#include "FilterText.h"
#include "TestFiles.h"
#include "filter/FilterFile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each data row runs the built quorvane-backtest binary as a separate process with the given
// arguments, then checks its exit code, its standard output and its standard error.
class TestBacktestCommand : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
};

void TestBacktestCommand::run_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@" stands for the test's folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // hand.csv holds 4 loans, so the table rows report "of 4 loans".
    const QString hand = QFINDTESTDATA("data/backtest/hand.csv");
    QTest::addRow("all loans as a table") << QStringList{"--data", hand} << 0
                                          << QByteArray("Matched: 4 of 4 loans (100.00 %)\n") << QByteArray();
    // The whole two-line CSV must appear somewhere in standard output, because run() matches with
    // contains().
    QTest::addRow("Filter.txt, as CSV")
        << QStringList{"--data", hand, "--filter-text", "@/Filter.txt", "--csv"} << 0
        << QByteArray("group,value,side,loans,running,rate,co_count%,co_princ%,realised%,net_annual%\n"
                      "total,all,filter,2,0,11.00,0.00,0.00,12.00,15.54\n")
        << QByteArray();
    QTest::addRow("a filter file of the grid")
        << QStringList{"--data", hand, "--filter", "@/grade.flt"} << 0
        << QByteArray("Matched: 2 of 4 loans (50.00 %)\n") << QByteArray();
    // The expected text has no line end, so only the start of the summary line is fixed.
    QTest::addRow("gzip") << QStringList{"--data", QFINDTESTDATA("data/backtest/loanstats.csv.gz")} << 0
                          << QByteArray("Matched: 3 of 3 loans") << QByteArray();
    QTest::addRow("a file that is no history")
        << QStringList{"--data", QFINDTESTDATA("data/Filter.txt")} << 2 << QByteArray()
        << QByteArray(
               "quorvane-backtest: Line 1 is not the header of a loan history file this program knows\n");
    // Only the start of the message is fixed, since the missing path follows it.
    QTest::addRow("a missing file") << QStringList{"--data", "@/none.csv"} << 2 << QByteArray()
                                    << QByteArray("quorvane-backtest: File not found: ");
    QTest::addRow("a Filter.txt the buyers would refuse")
        << QStringList{"--data", hand, "--filter-text", "@/Bad.txt"} << 2 << QByteArray()
        << QByteArray("quorvane-backtest: Filter.txt line 2");
    QTest::addRow("help") << QStringList{"--help"} << 0 << QByteArray("Usage: quorvane-backtest --data FILE")
                          << QByteArray();
    QTest::addRow("version") << QStringList{"--version"} << 0 << QByteArray("quorvane-backtest (Quorvane ")
                             << QByteArray();
    // With no --data, the usage text goes to standard error and the exit code is 2.
    QTest::addRow("no data") << QStringList{"--csv"} << 2 << QByteArray()
                             << QByteArray("Usage: quorvane-backtest --data FILE");
    QTest::addRow("both filters") << QStringList{"--data",        hand,          "--filter", "@/grade.flt",
                                                 "--filter-text", "@/Filter.txt"}
                                  << 2 << QByteArray() << QByteArray("Usage: ");
}

void TestBacktestCommand::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    // Every row gets the same three files, whether or not its arguments name them. Both filter
    // files are expected to match 2 of hand.csv's 4 loans, as the "Filter.txt, as CSV" and grid
    // rows show.
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("Filter.txt"), filterWith({{"Grade", "\"A\","}})));
    // The key "Colour" sits on the second CR LF line, where the "Bad.txt" row expects the refusal.
    QVERIFY(writeFile(dir.filePath("Bad.txt"), "{\r\n\"Colour\":\r\n\"red\",\r\n}\r\n"));
    GridCells cells;
    cells.setCell(4, 1, "A ");
    QVERIFY(writeFile(dir.filePath("grade.flt"), filterFileBytes(cells)));
    // Each '@' in an argument becomes the temporary folder's path, so "@/grade.flt" names the file
    // written above.
    for (QString &argument : arguments)
        argument.replace(QLatin1Char('@'), dir.path());

    QProcess process;
    // QUORVANE_BIN_DIR supplies the folder of the binary. If it is unset, the path becomes
    // "/quorvane-backtest".
    process.start(qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/quorvane-backtest"), arguments);
    // If the process hangs for 30 seconds or never starts, the row fails here.
    QVERIFY(process.waitForFinished(30000));
    const QByteArray stdOut = process.readAllStandardOutput();
    const QByteArray stdErr = process.readAllStandardError();
    // A crash gives CrashExit, so it fails here even when the exit code happens to match.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // An empty expected out is contained in any output, so error rows put no limit on standard
    // output.
    QVERIFY2(stdOut.contains(out), stdOut.constData());
    // An empty expected err means standard error must be empty. Otherwise only its start is
    // compared.
    if (err.isEmpty())
        QCOMPARE(stdErr, QByteArray());
    else
        QVERIFY2(stdErr.startsWith(err), stdErr.constData());
}

QTEST_GUILESS_MAIN(TestBacktestCommand)
#include "tst_backtestcommand.moc"
