// config.txt: the six settings written as they stand and read back by the line reader.
#include "account/AccountSettings.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include "ErrorOf.h"
#include "SpecialFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Gives the permission bits of the file at path, set-id and sticky bits included, or mode_t(-1)
// when stat fails, so a missing file never matches a real mode. Because stat follows symbolic
// links, a link reports the mode of the file it points to.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

} // namespace

class TestAccountSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs raw file bytes with the six settings parseAccountSettings must return. Lines
    // split only at CR LF, blanks inside a line are kept, missing lines come back as empty
    // settings, and byte 26 ends the data.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("settings");
        QTest::addRow("six lines, blanks kept") << QByteArray(" key \r\n1\r\nv1\r\n2\r\n25\r\n100 \r\n")
                                                << QList<QByteArray>{" key ", "1", "v1", "2", "25", "100 "};
        QTest::addRow("three lines empty the rest")
            << QByteArray("k\r\n1\r\nv1\r\n") << QList<QByteArray>{"k", "1", "v1", "", "", ""};
        // With LF alone there is no CR LF to split at, so the whole text lands in the first
        // setting and the other five are empty.
        QTest::addRow("LF only is one text")
            << QByteArray("k\n1\nv1\n") << QList<QByteArray>{"k\n1\nv1\n", "", "", "", "", ""};
        // Reading stops at byte 26, so the second setting is just "12", and the "34" and the v1
        // line after it are never reached.
        QTest::addRow("byte 26 in line two ends the data") << QByteArray("k\r\n12\x1a"
                                                                         "34\r\nv1\r\n")
                                                           << QList<QByteArray>{"k", "12", "", "", "", ""};
        QTest::addRow("empty file") << QByteArray() << QList<QByteArray>{"", "", "", "", "", ""};
        // A seventh line is dropped rather than refused; only six settings come back.
        QTest::addRow("lines after the sixth ignored") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n")
                                                       << QList<QByteArray>{"1", "2", "3", "4", "5", "6"};
    }
    void parse()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<QByteArray>, settings);
        // The whole list is compared, so the count of settings and their order both count, not
        // just their texts.
        QCOMPARE(parseAccountSettings(data), settings);
    }

    // config.txt is written to the second directory of Directories, the bare temporary folder; the
    // program folder "prog/" is never created.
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
        // The six values are 30, 7, 2, 7, 2 and 3 bytes long, and six CR LF pairs add 12, so the
        // file is exactly 63 bytes: no byte order mark and nothing after the last line.
        QCOMPARE(bytes.size(), 30 + 7 + 2 + 7 + 2 + 3 + 12);
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600)); // the API key is readable by its owner alone
        // Loading the file just written gives back the same six values, so the writer and the line
        // reader agree on the format.
        QCOMPARE(*loadAccountSettings(dirs), defaults);
    }

    void absentFileLoadsNothing()
    {
        QTemporaryDir dir;
        // A missing config.txt gives an empty optional, not an error and not six empty settings.
        QVERIFY(!loadAccountSettings({dir.path() + "/", dir.path() + "/"}).has_value());
    }

    // config.txt kept elsewhere behind a link: the file behind it gets the settings, stays private and
    // stays behind the link; one that others could read is narrowed to its owner.
    void savedThroughSymbolicLink_data()
    {
        QTest::addColumn<int>("before");
        QTest::addRow("private before") << 0600;
        QTest::addRow("readable by others before") << 0644;
    }
    void savedThroughSymbolicLink()
    {
        QFETCH(int, before);
        QTemporaryDir dir;
        const QString real = dir.filePath("secrets/config.txt");
        QVERIFY(QDir(dir.path()).mkdir("secrets"));
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // chmod ignores the umask, so the 0644 row really does start with a file that others can
        // read.
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode_t(before)), 0);
        // QFile::link makes dir/config.txt a symbolic link to the file inside secrets.
        QVERIFY(QFile::link(real, dir.filePath("config.txt")));
        const Directories dirs{dir.path() + "/", dir.path() + "/"};

        writeAccountSettings(dirs, {"k", "1", "v1", "2", "25", "100"});

        // The save must not replace the link with a plain file; config.txt is still a link
        // afterwards.
        QVERIFY(QFileInfo(dir.filePath("config.txt")).isSymLink());
        QCOMPARE(readWholeFile(real, FileErrors::IoResult), QByteArray("k\r\n1\r\nv1\r\n2\r\n25\r\n100\r\n"));
        // modeOf follows the link, so this is the mode of the real file, and it must be 0600 in
        // both rows.
        QCOMPARE(modeOf(real), mode_t(0600));
    }

    // A config.txt that is no file is refused at once, whether the program or a tool reads it.
    void loadRefusesWhatIsNotAFile_data()
    {
        // kind holds a SpecialFile value cast to int, or -1 for a file that is too large.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::addRow("FIFO") << int(SpecialFile::Fifo) << QStringLiteral("File access denied");
        QTest::addRow("device") << int(SpecialFile::Device) << QStringLiteral("File access denied");
        // The %1 in this message is filled with the path at run time, since only the test knows
        // where the temporary folder is.
        QTest::addRow("huge") << -1
                              << QStringLiteral("File %1 is too large: more than ") +
                                     QString::number(kSmallFileMaxBytes) + " bytes";
    }
    void loadRefusesWhatIsNotAFile()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.txt");
        // qint64(2) << 30 is 2 GiB, made sparse so it uses little disk space while its size is
        // still over the limit the error names.
        QVERIFY(kind < 0 ? makeSparseFile(path, qint64(2) << 30) : makeSpecialFile(SpecialFile(kind), path));
        const Directories dirs{dir.path() + "/", dir.path() + "/"};
        // errorOf runs the call and gives the text of the error it throws; only the huge row's
        // message holds %1, so the other rows are compared as they stand.
        QCOMPARE(errorOf([&] { loadAccountSettings(dirs); }), error.contains("%1") ? error.arg(path) : error);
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
            // This line is reached only when the broken save throws nothing.
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("Path not found"));
        }
        // The failed save leaves the earlier six settings untouched; they load back as they were
        // first written.
        QCOMPARE(*loadAccountSettings(dirs), (QList<QByteArray>{"a", "b", "c", "d", "e", "f"}));
    }
};

QTEST_GUILESS_MAIN(TestAccountSettings)
#include "tst_accountsettings.moc"
