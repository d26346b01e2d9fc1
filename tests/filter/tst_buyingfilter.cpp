// The buying-filter text, StripCharacter, the filter check and Filter.txt.
#include "filter/BuyingFilter.h"
#include "filter/CriteriaColumns.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include "Fakes.h"
#include "FileSizeLimit.h"

#include <QTemporaryDir>
#include <QtTest>

#include "ErrorOf.h"
#include "ExampleGrid.h"

namespace {

// Reads from data/, where Filter.txt is the expected text of the worked example.
QByteArray fixture(const char *name)
{
    const QString path = QFINDTESTDATA(QStringLiteral("data/") + QLatin1String(name));
    return readWholeFile(path, FileErrors::Stream);
}

} // namespace

// Builds filter text from grids and checks it line by line against stored text. Also checks
// StripCharacter, filterCheck, and saving and removing Filter.txt.
class TestBuyingFilter : public QObject
{
    Q_OBJECT

private slots:
    void workedExample()
    {
        const QList<QByteArray> text = buildBuyingFilterText(exampleCells());
        // The built text has one line per cell plus the two brace lines. For 11 columns × 2 rows,
        // that is 22 + 2 = 24.
        QCOMPARE(text.size(), 24);
        // The lines are joined with CR LF and must match the stored file byte for byte.
        QCOMPARE(joinCrLf(text), fixture("Filter.txt"));
        QVERIFY(::filterCheck(criteriaHeadings().first(), text));
    }

    void buildEdgeCase_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("text"); // put into the example grid
        QTest::addColumn<int>("position");
        QTest::addColumn<QByteArray>("line");

        const QByteArray x255(255, 'x');
        QTest::addRow("empty value is one blank") << 1 << 1 << QByteArray() << 4 << QByteArray(" ");
        QTest::addRow("blank value is one blank") << 1 << 1 << QByteArray("   ") << 4 << QByteArray(" ");
        QTest::addRow("empty heading is an empty line") << 1 << 0 << QByteArray() << 3 << QByteArray();
        QTest::addRow("empty last value is one blank") << 10 << 1 << QByteArray() << 22 << QByteArray(" ");
        QTest::addRow("value before an empty last keeps its comma")
            << 10 << 1 << QByteArray() << 20 << QByteArray("\"credit_card\",");
        // Both angle brackets and the '=' are removed from values. The outer blanks are trimmed,
        // but the two inner blanks stay.
        QTest::addRow("signs removed inside a value")
            << 1 << 1 << QByteArray(" <a = b> ") << 4 << QByteArray("\"a  b\",");
        QTest::addRow("signs removed inside a heading")
            << 1 << 0 << QByteArray("x<=y") << 3 << QByteArray("\"xy\":");
        QTest::addRow("255 characters used whole") << 1 << 1 << x255 << 4 << '"' + x255 + "\",";
        QTest::addRow("longer cell cut to 255") << 1 << 1 << x255 + "yyy" << 4 << '"' + x255 + "\",";
        // The cut happens first: 5 '>' plus 250 'x' make 255 characters. The signs then go,
        // leaving 250 'x'.
        QTest::addRow("cut before the signs go")
            << 1 << 1 << QByteArray(">>>>>") + x255 << 4 << '"' + QByteArray(250, 'x') + "\",";
        // The last value line is cut to 255 before its commas go, so a comma inside the text
        // that lands at the cut end goes too.
        QTest::addRow("long last line cut before the commas go")
            << 10 << 1 << QByteArray(252, 'x') + ",,," << 22 << '"' + QByteArray(252, 'x');
        // Only the last value line drops its trailing comma. A comma typed into the cell stays
        // inside the quotes.
        QTest::addRow("last value's inner commas kept")
            << 10 << 1 << QByteArray("36,") << 22 << QByteArray("\"36,\"");
    }
    // Whatever the edit, the text keeps 24 lines and ends with the closing brace.
    void buildEdgeCase()
    {
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QByteArray, text);
        QFETCH(int, position);
        QFETCH(QByteArray, line);
        GridCells cells = exampleCells();
        cells.setCell(column, row, text);
        const QList<QByteArray> built = buildBuyingFilterText(cells);
        QCOMPARE(built.size(), 24);
        QCOMPARE(built.at(position), line);
        QCOMPARE(built.last(), QByteArray("}"));
    }

    void buildShapes_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<QByteArray>>("cells"); // column by column
        QTest::addColumn<QList<QByteArray>>("lines");

        // With one row, every cell is a key. The signs are removed from "a <>", but the comma in
        // "b," stays.
        QTest::addRow("one row: key lines only")
            << 2 << 1 << QList<QByteArray>{"a <>", "b,"} << QList<QByteArray>{"{", "\"a\":", "\"b,\":", "}"};
        QTest::addRow("three rows: the line at 2C loses its comma")
            << 1 << 3 << QList<QByteArray>{"k", "v", "k2"}
            << QList<QByteArray>{"{", "\"k\":", "\"v\"", "\"k2\":", "}"};
        // Rows alternate key and value. The empty heading in row 2 of column 1 gives an empty
        // line, and its empty value gives one blank.
        QTest::addRow("four rows: only the line at 2C loses its comma")
            << 2 << 4 << QList<QByteArray>{"k0", "v0", "k1", "v1", "k2", "v2", "", ""}
            << QList<QByteArray>{"{",       "\"k0\":", "\"v0\",", "\"k1\":", "\"v1\"",
                                 "\"k2\":", "\"v2\",", "",        " ",       "}"};
    }
    void buildShapes()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QList<QByteArray>, cells);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(buildBuyingFilterText(cellsOf(columns, rows, cells)), lines);
    }

    void stripCharacter_data()
    {
        // The mode letter picks where Ch is removed. A lower-case letter acts as its upper-case
        // form.
        QTest::addColumn<char>("mode");
        QTest::addColumn<char>("ch");
        QTest::addColumn<QByteArray>("s");
        QTest::addColumn<QByteArray>("result");

        const QByteArray commas(",,a,,b,,");
        QTest::addRow("A everywhere") << 'A' << ',' << commas << QByteArray("ab");
        QTest::addRow("B both ends") << 'B' << ',' << commas << QByteArray("a,,b");
        QTest::addRow("L left end") << 'L' << ',' << commas << QByteArray("a,,b,,");
        QTest::addRow("R right end") << 'R' << ',' << commas << QByteArray(",,a,,b");
        QTest::addRow("X unchanged") << 'X' << ',' << commas << commas;
        QTest::addRow("lower-case b as B") << 'b' << ',' << commas << QByteArray("a,,b");
        QTest::addRow("lower-case a as A") << 'a' << ',' << commas << QByteArray("ab");
        // Removing Ch from both ends of a text made only of Ch leaves nothing.
        QTest::addRow("B of nothing but Ch") << 'B' << ',' << QByteArray(",,,") << QByteArray();
        for (const char mode : {'A', 'B', 'L', 'R', 'X'})
            QTest::addRow("%c on empty text", mode) << mode << ',' << QByteArray() << QByteArray();
        QTest::addRow("255 without Ch unchanged")
            << 'A' << '=' << QByteArray(255, 'x') << QByteArray(255, 'x');
        // Texts longer than 255 are cut to 255 even when mode X removes nothing.
        QTest::addRow("longer text cut to 255") << 'X' << '=' << QByteArray(300, 'x') << QByteArray(255, 'x');
    }
    void stripCharacter()
    {
        QFETCH(char, mode);
        QFETCH(char, ch);
        QFETCH(QByteArray, s);
        QFETCH(QByteArray, result);
        QCOMPARE(StripCharacter(mode, ch, s), result);
    }

    // filterCheck takes a heading and the built lines, and fails on empty text, on a heading that
    // is only signs, on a retained '=' and on a change of case.
    void filterCheck_data()
    {
        QTest::addColumn<QByteArray>("heading");
        QTest::addColumn<QList<QByteArray>>("text");
        QTest::addColumn<bool>("passes");

        const QList<QByteArray> example = buildBuyingFilterText(exampleCells());
        QTest::addRow("example passes") << criteriaHeadings().first() << example << true;
        QTest::addRow("empty text fails") << criteriaHeadings().first() << QList<QByteArray>{} << false;
        // A heading of blanks and angle brackets reduces to nothing, so it matches no line.
        QTest::addRow("heading of signs only fails") << QByteArray(" <> ") << example << false;
        QTest::addRow("equals sign is not removed") << QByteArray("addrState =") << example << false;
        QTest::addRow("case-sensitive") << QByteArray("AddrState <>") << example << false;
    }
    void filterCheck()
    {
        QFETCH(QByteArray, heading);
        QFETCH(QList<QByteArray>, text);
        QFETCH(bool, passes);
        QCOMPARE(::filterCheck(heading, text), passes);
    }

    void saveFilterTextFile()
    {
        QTemporaryDir dir;
        // The program directory ends with '/', and the second directory is left empty.
        const Directories dirs{dir.path() + '/', QString()};
        const QString path = dir.filePath("Filter.txt");
        RecordingAttributes attributes;
        // Saving twice checks that the second save replaces the first text completely, and that
        // each save sets one attribute.
        SaveFilterTextFile(dirs, attributes, {"old"});
        SaveFilterTextFile(dirs, attributes, buildBuyingFilterText(exampleCells()));
        QCOMPARE(readWholeFile(path, FileErrors::Stream), fixture("Filter.txt"));
        QCOMPARE(attributes.calls.size(), 2);
        QCOMPARE(attributes.calls.last().first, path);
        // After a successful save, the file is marked hidden.
        QCOMPARE(attributes.calls.last().second, FileAttribute::Hidden);
    }

    void programDirectoryNotWritable()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("program")); // a "directory" that is a file stops even root
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Directories dirs{dir.filePath("program") + '/', QString()};
        RecordingAttributes attributes;
        // When the file cannot be created, the error names the full path and no attribute is set.
        const QString error = errorOf([&] { SaveFilterTextFile(dirs, attributes, {"{", "}"}); });
        QCOMPARE(error, QStringLiteral("Cannot create file %1").arg(dir.filePath("program/Filter.txt")));
        QVERIFY(attributes.calls.isEmpty());
    }

    void failedWriteLeavesOldFileWhole()
    {
        QTemporaryDir dir;
        const Directories dirs{dir.path() + '/', QString()};
        RecordingAttributes attributes;
        SaveFilterTextFile(dirs, attributes, {"{", "}"});
        attributes.calls.clear();
        QString error;
        {
            // The limit lives only inside this block, so writing the longer 24-line text fails
            // here and the checks below run without it.
            const FileSizeLimit limit(16);
            error =
                errorOf([&] { SaveFilterTextFile(dirs, attributes, buildBuyingFilterText(exampleCells())); });
        }
        QCOMPARE(error, QStringLiteral("Stream write error"));
        // The failed save leaves the earlier text "{\r\n}\r\n" unchanged.
        QCOMPARE(readWholeFile(dir.filePath("Filter.txt"), FileErrors::Stream), QByteArray("{\r\n}\r\n"));
        // No other file is left in the folder after the failed write.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Filter.txt"});
        QVERIFY(attributes.calls.isEmpty());
    }

    void removeFilterTextFile()
    {
        QTemporaryDir dir;
        const Directories dirs{dir.path() + '/', QString()};
        ::removeFilterTextFile(dirs); // absent: nothing happens
        RecordingAttributes attributes;
        SaveFilterTextFile(dirs, attributes, {"{", "}"});
        ::removeFilterTextFile(dirs);
        // After the save, the removal must delete the file.
        QVERIFY(!QFile::exists(dir.filePath("Filter.txt")));
    }
};

QTEST_GUILESS_MAIN(TestBuyingFilter)
#include "tst_buyingfilter.moc"
