// config.txt: the six settings written as they stand and read back by the line reader.
#include "account/AccountSettings.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestAccountSettings : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("settings");
        QTest::addRow("six lines, blanks kept") << QByteArray(" key \r\n1\r\nv1\r\n2\r\n25\r\n100 \r\n")
                                                << QList<QByteArray>{" key ", "1", "v1", "2", "25", "100 "};
        QTest::addRow("three lines empty the rest")
            << QByteArray("k\r\n1\r\nv1\r\n") << QList<QByteArray>{"k", "1", "v1", "", "", ""};
        QTest::addRow("LF only is one text")
            << QByteArray("k\n1\nv1\n") << QList<QByteArray>{"k\n1\nv1\n", "", "", "", "", ""};
        QTest::addRow("byte 26 in line two ends the data") << QByteArray("k\r\n12\x1a"
                                                                         "34\r\nv1\r\n")
                                                           << QList<QByteArray>{"k", "12", "", "", "", ""};
        QTest::addRow("empty file") << QByteArray() << QList<QByteArray>{"", "", "", "", "", ""};
        QTest::addRow("lines after the sixth ignored") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n")
                                                       << QList<QByteArray>{"1", "2", "3", "4", "5", "6"};
    }
    void parse()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<QByteArray>, settings);
        QCOMPARE(parseAccountSettings(data), settings);
    }

    void defaultsWrittenByteForByteAndPrivate()
    {
        QTemporaryDir dir;
        const Directories dirs{dir.path() + "/prog/", dir.path() + "/"};
        const QList<QByteArray> defaults{
            "PasteYourLendingClubApiKey0000", "1234678", "v1", "6789123", "25", "100"};
        writeAccountSettings(dirs, defaults);
        const QString path = dir.filePath("config.txt");
        const QByteArray bytes = readWholeFile(path, FileErrors::Stream);
        QCOMPARE(bytes,
                 QByteArray("PasteYourLendingClubApiKey0000\r\n1234678\r\nv1\r\n6789123\r\n25\r\n100\r\n"));
        QCOMPARE(bytes.size(), 30 + 7 + 2 + 7 + 2 + 3 + 12);
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600)); // the API key is readable by its owner alone
        QCOMPARE(*loadAccountSettings(dirs), defaults);
    }

    void absentFileLoadsNothing()
    {
        QTemporaryDir dir;
        QVERIFY(!loadAccountSettings({dir.path() + "/", dir.path() + "/"}).has_value());
    }

    void failedSaveKeepsOldFile()
    {
        QTemporaryDir dir;
        const Directories dirs{dir.path() + "/", dir.path() + "/"};
        writeAccountSettings(dirs, {"a", "b", "c", "d", "e", "f"});
        // A working directory that is really a file: nothing can be created below it.
        const Directories broken{dirs.program, dir.filePath("config.txt") + "/"};
        try {
            writeAccountSettings(broken, {"x", "x", "x", "x", "x", "x"});
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("Path not found"));
        }
        QCOMPARE(*loadAccountSettings(dirs), (QList<QByteArray>{"a", "b", "c", "d", "e", "f"}));
    }
};

QTEST_GUILESS_MAIN(TestAccountSettings)
#include "tst_accountsettings.moc"
