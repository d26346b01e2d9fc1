// Filter files: the format, the reading rules, refused grids and safe saving.
#include "filter/BuyingFilter.h"
#include "filter/CriteriaColumns.h"
#include "filter/FilterFile.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include "FileSizeLimit.h"
#include "SpecialFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include "ErrorOf.h"
#include "ExampleGrid.h"

#include <cerrno>

namespace {

QByteArray exampleFile()
{
    return readWholeFile(QFINDTESTDATA("data/example.flt"), FileErrors::Stream);
}

} // namespace

class TestFilterFile : public QObject
{
    Q_OBJECT

private slots:
    void workedExample()
    {
        QCOMPARE(filterFileBytes(exampleCells()), exampleFile());

        // The grid starts at 3 by 3, not the example's shape, so a match after loading also shows
        // that loading resizes the grid to the file's counts.
        QTemporaryDir dir;
        const QString path = dir.filePath("example.flt");
        // Writing to disk and reading the raw bytes back shows that the saved file holds exactly
        // the in-memory serialisation.
        SaveStringGrid(exampleCells(), path);
        QCOMPARE(readWholeFile(path, FileErrors::Stream), exampleFile());
        GridCells loaded(3, 3);
        LoadStringGrid(loaded, path);
        QCOMPARE(loaded, exampleCells()); // trailing blanks and empty cells come back as they were
    }

    void roundTripKeepsBytes()
    {
        // Cell (0,1) gets vertical tab and form feed bytes, and cell (9,1) gets a byte above 127,
        // a unit separator and a tab; the format must carry all of them unchanged.
        GridCells cells = exampleCells();
        cells.setCell(0, 1,
                      "a\x0b\x0c"
                      "b"); // control bytes other than CR and LF are text
        cells.setCell(9, 1, "caf\xe9 \x1f\t");
        QTemporaryDir dir;
        const QString path = dir.filePath("f.flt");
        SaveStringGrid(cells, path);
        // A default grid: its whole shape has to come from the file.
        GridCells loaded;
        LoadStringGrid(loaded, path);
        // Equality here means saving does no escaping and loading does no decoding of any of these
        // bytes.
        QCOMPARE(loaded, cells);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<QByteArray>>("cells"); // column by column

        // Cells fill column by column, so a is (0,0), b is (0,1), c is (1,0), and the missing
        // fourth line leaves (1,1) empty.
        QTest::addRow("fewer cell lines leave cells empty")
            << QByteArray("2\r\n2\r\na\r\nb\r\nc\r\n") << 2 << 2 << QList<QByteArray>{"a", "b", "c", ""};
        QTest::addRow("surplus lines ignored")
            << QByteArray("1\r\n2\r\na\r\nb\r\nc\r\nd\r\n") << 1 << 2 << QList<QByteArray>{"a", "b"};
        // A count below 1 is raised to 1, so the 1 by 2 grid takes only a and b, and c is surplus.
        QTest::addRow("column count 0 gives one column")
            << QByteArray("0\r\n2\r\na\r\nb\r\nc\r\n") << 1 << 2 << QList<QByteArray>{"a", "b"};
        QTest::addRow("negative row count gives one row")
            << QByteArray("2\r\n-5\r\na\r\nb\r\nc\r\n") << 2 << 1 << QList<QByteArray>{"a", "b"};
        QTest::addRow("empty file gives one empty cell") << QByteArray() << 1 << 1 << QList<QByteArray>{""};
        QTest::addRow("counts only") << QByteArray("2\r\n1\r\n") << 2 << 1 << QList<QByteArray>{"", ""};
        // In a CR LF file a lone LF is removed, joining "a" and "b" into one cell.
        QTest::addRow("lone LF inside a cell is dropped")
            << QByteArray("1\r\n2\r\na\nb\r\nc\r\n") << 1 << 2 << QList<QByteArray>{"ab", "c"};
        // A lone CR ends a cell as CR LF does, and the last cell needs no line end.
        QTest::addRow("lone CR ends a cell")
            << QByteArray("1\r\n2\r\na\rb") << 1 << 2 << QList<QByteArray>{"a", "b"};
        // Reading stops at byte 26: "a" is kept and nothing after it fills the two remaining
        // cells.
        QTest::addRow("byte 26 ends the data") << QByteArray("1\r\n3\r\na\x1a"
                                                             "b\r\nc\r\n")
                                               << 1 << 3 << QList<QByteArray>{"a", "", ""};
        // Counts are read from a leading number, with blanks and trailing text ignored and the
        // blank line before the second count passed over; the cell keeps its trailing blank.
        QTest::addRow("blanks and text around counts")
            << QByteArray(" 1 one\r\n\r\n  2\tx\r\ny \r\n") << 1 << 2 << QList<QByteArray>{"y ", ""};
        QTest::addRow("no line break at the end")
            << QByteArray("1\r\n1\r\nlast") << 1 << 1 << QList<QByteArray>{"last"};
        // Without any CR the file comes from an editor that ends lines in LF alone.
        QTest::addRow("LF line ends only")
            << QByteArray("2\n2\na \n\nc\nd\n") << 2 << 2 << QList<QByteArray>{"a ", "", "c", "d"};
        QTest::addRow("LF line ends, no LF at the end")
            << QByteArray("1\n2\na\nb") << 1 << 2 << QList<QByteArray>{"a", "b"};
        QTest::addRow("LF line ends, byte 26 ends the data")
            << QByteArray("1\n2\na\x1a\nb\n") << 1 << 2 << QList<QByteArray>{"a", ""};
        // Once the file holds a CR, LF no longer ends lines, so three LF-separated lines become
        // the single cell "abc".
        QTest::addRow("a CR in the file: later LFs end no line and are dropped")
            << QByteArray("1\r\n1\r\na\nb\nc\n") << 1 << 1 << QList<QByteArray>{"abc"};
        // The lone-LF rule holds for headings too: "\nh\n" becomes "h".
        QTest::addRow("a heading's lone LF is dropped too")
            << QByteArray("1\r\n2\r\n\nh\n\r\nv\r\n") << 1 << 2 << QList<QByteArray>{"h", "v"};
    }
    void reading()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QList<QByteArray>, cells);
        // The grid starts as the example, so each row also shows that reading replaces both the
        // shape and every cell.
        GridCells grid = exampleCells();
        readFilterFile(data, grid);
        // cellsOf builds the expected grid from the counts and the column-major list.
        QCOMPARE(grid, cellsOf(columns, rows, cells));
    }

    void readingFails_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("columns"); // the grid's shape afterwards; its cells are the example's

        // The first count fails, so nothing is applied and the example's 11 columns remain.
        QTest::addRow("first count not a number")
            << QByteArray("eleven\r\n2\r\n") << QStringLiteral("Invalid numeric input") << 11;
        // The column count 3 is applied before the row count fails, so the grid keeps 2 rows,
        // drops to 3 columns and keeps the example's cells that fit.
        QTest::addRow("second count not a number, column count applied")
            << QByteArray("3\r\n2x\r\na\r\n") << QStringLiteral("Invalid numeric input") << 3;
        // Both counts are checked against the limits before the grid changes, and the column limit
        // is reported first.
        QTest::addRow("absurd grid refused")
            << QByteArray("100000\r\n100000\r\n")
            << QStringLiteral("Too many columns in the filter file: 100000 (at most 1000)") << 11;
        // Unlike a bad second number, an over-limit row count keeps even the valid column count
        // from being applied.
        QTest::addRow("too many rows refused whole")
            << QByteArray("3\r\n1001\r\n")
            << QStringLiteral("Too many rows in the filter file: 1001 (at most 1000)") << 11;
    }
    void readingFails()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        QFETCH(int, columns);
        GridCells grid = exampleCells();
        QCOMPARE(errorOf([&] { readFilterFile(data, grid); }), error);
        GridCells expected = exampleCells();
        // Resizing keeps the cells that still fit, which is what a partly applied read leaves
        // behind.
        expected.resize(columns, 2);
        QCOMPARE(grid, expected);
    }

    // A filter file as an editor with LF line ends saves it loads as the same filter, so that a later
    // Save keeps it.
    void editorFileWithLfEndsLoads()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("mine.flt");
        // The file is copied into the temporary directory because the test saves over it.
        QVERIFY(QFile::copy(QFINDTESTDATA("data/example_lf_editor.flt"), path));
        GridCells loaded(3, 3);
        LoadStringGrid(loaded, path);
        QCOMPARE(loaded, exampleCells());
        // Saving always writes CR LF, so the result matches the CR LF reference file byte for
        // byte.
        SaveStringGrid(loaded, path);
        QCOMPARE(readWholeFile(path, FileErrors::IoResult), exampleFile());
    }

    // A CR LF file whose cell holds a lone LF: the cell loads as one line, as typing would leave it, so
    // that its line of the buying-filter text is one line too.
    void loneLfCellLoadsAsOneLine()
    {
        GridCells loaded;
        LoadStringGrid(loaded, QFINDTESTDATA("data/lone_lf_cell.flt"));
        // The lone LF in this cell is dropped on loading, leaving "56".
        QCOMPARE(loaded.cell(6, 1), QByteArray("56"));
        const QList<QByteArray> text = buildBuyingFilterText(loaded);
        const qsizetype key = text.indexOf("\"InqLast6Mths\":");
        QVERIFY(key >= 0);
        // The value line follows its key line in the built text.
        QCOMPARE(text.at(key + 1), QByteArray("\"56\","));
        for (const QByteArray &line : text)
            QVERIFY2(!line.contains('\n') && !line.contains('\r'), line.constData());
        QVERIFY(filterCheck(loaded.cell(0, 0), text));
    }

    // Opened by name in "Open": nothing but a regular file of a size a grid can have is read.
    void hostileFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error"); // %1 stands for the path
        QTest::addRow("FIFO") << "fifo" << QStringLiteral("File access denied");
        QTest::addRow("device") << "device" << QStringLiteral("File access denied");
        // The size error names the path, which the test substitutes for %1.
        QTest::addRow("larger than any grid") << "huge"
                                              << QStringLiteral("File %1 is too large: more than ") +
                                                     QString::number(kMaxFilterFileBytes) + " bytes";
    }
    void hostileFilesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("hostile.flt");
        // A sparse file reaches one byte over the limit without writing its contents.
        if (kind == "huge")
            QVERIFY(makeSparseFile(path, kMaxFilterFileBytes + 1));
        else
            QVERIFY(makeSpecialFile(kind == "fifo" ? SpecialFile::Fifo : SpecialFile::Device, path));
        GridCells grid = exampleCells();
        QCOMPARE(errorOf([&] { LoadStringGrid(grid, path); }),
                 error.contains("%1") ? error.arg(path) : error);
        // Every refusal happens before the grid is touched.
        QCOMPARE(grid, exampleCells());
    }

    void largestGridLoads()
    {
        GridCells grid;
        // The limits themselves are accepted; only counts above them are refused.
        readFilterFile(QByteArray::number(kMaxFilterColumns) + "\r\n" + QByteArray::number(kMaxFilterRows) +
                           "\r\nx\r\n",
                       grid);
        QCOMPARE(grid.columnCount(), kMaxFilterColumns);
        QCOMPARE(grid.rowCount(), kMaxFilterRows);
        QCOMPARE(grid.cell(0, 0), QByteArray("x"));
    }

    void loadErrors()
    {
        QTemporaryDir dir;
        GridCells grid = exampleCells();
        QCOMPARE(errorOf([&] { LoadStringGrid(grid, dir.filePath("missing.flt")); }),
                 QStringLiteral("File not found"));
        // A directory given as the path is reported as denied access, not as missing.
        QCOMPARE(errorOf([&] { LoadStringGrid(grid, dir.path()); }), QStringLiteral("File access denied"));
        QCOMPARE(grid, exampleCells());
    }

    void failedSaveLeavesOldFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("mine.flt");
        SaveStringGrid(cellsOf(1, 1, {"old"}), path);
        QString error;
        {
            // The example's bytes exceed 32, so the save fails with EFBIG while this limit is in
            // scope.
            const FileSizeLimit limit(32);
            error = errorOf([&] { SaveStringGrid(exampleCells(), path); });
        }
        QCOMPARE(error, QStringLiteral("I/O error %1").arg(EFBIG));
        // The failed save left the earlier file exactly as it was.
        QCOMPARE(readWholeFile(path, FileErrors::IoResult), QByteArray("1\r\n1\r\nold\r\n"));
        // No partial or temporary file is left beside the target.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"mine.flt"});
    }
};

QTEST_GUILESS_MAIN(TestFilterFile)
#include "tst_filterfile.moc"
