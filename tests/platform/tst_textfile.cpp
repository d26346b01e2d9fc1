// The shared text-file rules: line reader, count lines, line splitting, atomic writes and their errors.
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void lineReader_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("lines"); // what four reads give

        QTest::addRow("crlf lines") << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b", "", ""};
        QTest::addRow("lone LF is text") << QByteArray("a\nb\r\nc") << QList<QByteArray>{"a\nb", "c", "", ""};
        QTest::addRow("lone CR ends a line") << QByteArray("a\rb\r") << QList<QByteArray>{"a", "b", "", ""};
        QTest::addRow("byte 26 ends the data") << QByteArray("a\r\nb\x1a" "c\r\nd") << QList<QByteArray>{"a", "b", "", ""};
        QTest::addRow("empty") << QByteArray() << QList<QByteArray>{"", "", "", ""};
        QTest::addRow("blanks kept") << QByteArray(" a \r\n") << QList<QByteArray>{" a ", "", "", ""};
    }
    void lineReader()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<QByteArray>, lines);
        LineReader reader(data);
        for (const QByteArray &expected : lines)
            QCOMPARE(reader.readLine(), expected);
        QVERIFY(reader.atEnd());
    }

    void countLine_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QByteArray>("nextLine");
        QTest::addRow("plain") << QByteArray("11\r\n2\r\n") << qint64(11) << QByteArray("2");
        QTest::addRow("blanks and breaks before") << QByteArray(" \r\n 7 rest\r\nx") << qint64(7) << QByteArray("x");
        QTest::addRow("negative") << QByteArray("-3\r\n") << qint64(-3) << QByteArray();
        QTest::addRow("missing reads 0") << QByteArray("") << qint64(0) << QByteArray();
    }
    void countLine()
    {
        QFETCH(QByteArray, data);
        QFETCH(qint64, count);
        QFETCH(QByteArray, nextLine);
        LineReader reader(data);
        QCOMPARE(reader.readCountLine(), count);
        QCOMPARE(reader.readLine(), nextLine);
    }

    void countLineNotANumber()
    {
        LineReader reader("1x\r\n");
        try {
            reader.readCountLine();
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("Invalid numeric input"));
        }
    }

    void splitAnyLineEnds_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addRow("mixed ends") << QByteArray("a\r\nb\rc\nd") << QList<QByteArray>{"a", "b", "c", "d"};
        QTest::addRow("trailing break adds nothing") << QByteArray("a\r\n") << QList<QByteArray>{"a"};
        QTest::addRow("empty lines kept") << QByteArray("\n\r\n") << QList<QByteArray>{"", ""};
        QTest::addRow("empty") << QByteArray() << QList<QByteArray>{};
    }
    void splitAnyLineEnds()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(::splitAnyLineEnds(data), lines);
    }

    void writeAndReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        writeFileAtomic(path, joinCrLf({"a", "", "b "}), FileErrors::Stream);
        QCOMPARE(readWholeFile(path, FileErrors::Stream), QByteArray("a\r\n\r\nb \r\n"));
        writeFileAtomic(path, "x", FileErrors::Stream);
        QCOMPARE(readWholeFile(path, FileErrors::Stream), QByteArray("x"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.txt"}); // no temporary left
    }

    void ownerOnlyFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("secret.txt");
        writeFileAtomic(path, "key", FileErrors::IoResult, FileAccess::OwnerOnly);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    void writeErrors_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("message"); // %1 stands for the path
        QTest::addRow("stream") << int(FileErrors::Stream) << QStringLiteral("Cannot create file %1");
        QTest::addRow("io result") << int(FileErrors::IoResult) << QStringLiteral("Path not found");
    }
    void writeErrors()
    {
        QFETCH(int, style);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // A directory that is a file cannot take a new file, even for root.
        QFile blocker(dir.filePath("dir"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = dir.filePath("dir/f.txt");
        try {
            writeFileAtomic(path, "x", FileErrors(style));
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), message.arg(path));
        }
    }

    void directoryTargetRefusedAndLeftAlone()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("target"));
        QVERIFY_THROWS_EXCEPTION(AppError, writeFileAtomic(dir.filePath("target"), "new", FileErrors::Stream));
        QVERIFY(QFileInfo(dir.filePath("target")).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{}); // no temporary left
    }

    void readErrors()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("missing.txt");
        try {
            readWholeFile(path, FileErrors::Stream);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("Cannot open file %1").arg(path));
        }
        try {
            readWholeFile(path, FileErrors::IoResult);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("File not found"));
        }
    }
};

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
