// The shared text-file rules: line reader, count lines, line splitting, atomic writes and their errors,
// and what the reader and the writer do with names that do not lead to a plain writable file.
#include "TestFiles.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include "ErrorOf.h"
#include "FileSizeLimit.h"
#include "SpecialFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the permission bits including setuid, setgid and sticky, or mode_t(-1) when stat fails,
// so that a missing file matches none of the modes the tests expect.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

void putFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // chmod runs after the file is written and closed, so the mode is exact whatever the umask
    // left when QFile created the file.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The expected message: %1 stands for the path where the message names it.
QString withPath(const QString &message, const QString &path)
{
    // Messages of the IoResult style name no path; for those, arg is not called and the message is
    // returned unchanged.
    return message.contains(QLatin1String("%1")) ? message.arg(path) : message;
}

// A name of 255 bytes, the most a Linux file system takes.
QString longestName()
{
    // 251 ASCII letters plus ".flt" give 255 characters, which encode to 255 bytes.
    return QString(251, QLatin1Char('n')) + QStringLiteral(".flt");
}

} // namespace

// Exercises LineReader, splitAnyLineEnds, writeFileAtomic, readWholeFile, readFile and replaceFile
// against real files in temporary directories, checking both contents and POSIX modes and types.
class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void lineReader_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("lines"); // what four reads give

        // Each row is read four times; reads past the end give empty lines, not an error.
        QTest::addRow("crlf lines") << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b", "", ""};
        // Only CR ends a line, with or without a following LF, so a lone LF stays inside the text
        // as in "a\nb".
        QTest::addRow("lone LF is text") << QByteArray("a\nb\r\nc") << QList<QByteArray>{"a\nb", "c", "", ""};
        QTest::addRow("lone CR ends a line") << QByteArray("a\rb\r") << QList<QByteArray>{"a", "b", "", ""};
        // The literal is split after "\x1a" so that the following 'c' is not taken as another hex
        // digit of the escape; everything after byte 26, including "c" and "d", is never read.
        QTest::addRow("byte 26 ends the data") << QByteArray("a\r\nb\x1a"
                                                             "c\r\nd")
                                               << QList<QByteArray>{"a", "b", "", ""};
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
        // After four reads every row has been read to its end.
        QVERIFY(reader.atEnd());
    }

    void countLine_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QByteArray>("nextLine");
        QTest::addRow("plain") << QByteArray("11\r\n2\r\n") << qint64(11) << QByteArray("2");
        // Blank lines and leading blanks are skipped, and the rest of the count's line ("rest") is
        // dropped, so the next read gives "x".
        QTest::addRow("blanks and breaks before")
            << QByteArray(" \r\n 7 rest\r\nx") << qint64(7) << QByteArray("x");
        QTest::addRow("negative") << QByteArray("-3\r\n") << qint64(-3) << QByteArray();
        // Empty data gives a count of 0 rather than an error.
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
        // A digit directly followed by a letter is rejected, unlike " 7 rest", where a blank
        // separates the number from the text.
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
        // CR, LF and CRLF all end a line here, unlike in LineReader.
        QTest::addRow("mixed ends") << QByteArray("a\r\nb\rc\nd") << QList<QByteArray>{"a", "b", "c", "d"};
        QTest::addRow("trailing break adds nothing") << QByteArray("a\r\n") << QList<QByteArray>{"a"};
        // "\n" and "\r\n" each end an empty line, giving two empty lines and no third.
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
        // joinCrLf ends every line with CRLF, including the last, and keeps trailing blanks, as
        // the read-back shows.
        writeFileAtomic(path, joinCrLf({"a", "", "b "}), FileErrors::Stream);
        QCOMPARE(readWholeFile(path, FileErrors::Stream), QByteArray("a\r\n\r\nb \r\n"));
        // A second write replaces the whole content rather than appending to it.
        writeFileAtomic(path, "x", FileErrors::Stream);
        QCOMPARE(readWholeFile(path, FileErrors::Stream), QByteArray("x"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.txt"}); // no temporary left
    }

    void ownerOnlyFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("secret.txt");
        // OwnerOnly gives 0600 on a new file whatever the umask.
        writeFileAtomic(path, "key", FileErrors::IoResult, FileAccess::OwnerOnly);
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Only the rwx bits are compared; the file-type bits of st_mode are masked off.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    void writeErrors_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("message"); // %1 stands for the path
        // Stream errors name the path; IoResult errors are fixed texts.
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
        // The parent "dir" is a regular file, so neither the target nor any temporary file beside
        // it can be created.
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
        // A directory at the target name is never replaced.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 writeFileAtomic(dir.filePath("target"), "new", FileErrors::Stream));
        QVERIFY(QFileInfo(dir.filePath("target")).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{}); // no temporary left
    }

    void refusedTargetsStayAsTheyWere_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("sync");
        QTest::addColumn<QString>("message"); // %1 stands for the path
        const QString denied = QStringLiteral("File access denied");
        const QString cannotCreate = QStringLiteral("Cannot create file %1");
        // Every case runs once with Durable and once with HandOff sync.
        for (const int sync : {int(FileSync::Durable), int(FileSync::HandOff)}) {
            const char *how = sync == int(FileSync::Durable) ? "durable" : "hand-off";
            // Root may write a read-only file, but the file says it is not to be replaced.
            QTest::addRow("read-only, io result, %s", how)
                << "read-only" << int(FileErrors::IoResult) << sync << denied;
            // A read-only file is refused even though replacing it by rename would need only a
            // writable folder.
            QTest::addRow("read-only, stream, %s", how)
                << "read-only" << int(FileErrors::Stream) << sync << cannotCreate;
            // The table does not cover every kind and style pair: FIFO is tried with IoResult only
            // and socket with Stream only.
            QTest::addRow("FIFO, io result, %s", how)
                << "fifo" << int(FileErrors::IoResult) << sync << denied;
            QTest::addRow("socket, stream, %s", how)
                << "socket" << int(FileErrors::Stream) << sync << cannotCreate;
        }
    }
    void refusedTargetsStayAsTheyWere()
    {
        QFETCH(QString, kind);
        QFETCH(int, style);
        QFETCH(int, sync);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("target");
        if (kind == "read-only")
            putFile(path, "old", 0444);
        else
            QVERIFY(makeSpecialFile(kind == "fifo" ? SpecialFile::Fifo : SpecialFile::Socket, path));
        const mode_t before = modeOf(path);
        struct stat st = {};
        // lstat reports the entry itself rather than what it leads to, so the file type recorded
        // here is the target's own.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        const mode_t typeBefore = st.st_mode & S_IFMT;

        QCOMPARE(errorOf([&] {
                     writeFileAtomic(path, "new", FileErrors(style), FileAccess::Normal, FileSync(sync));
                 }),
                 withPath(message, path));

        // After the refusal, the entry keeps its type and permission bits, and a read-only file
        // keeps its text.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & S_IFMT, typeBefore);
        QCOMPARE(modeOf(path), before);
        if (kind == "read-only")
            QCOMPARE(fileText(path), QByteArray("old"));
        // Hidden and system entries are listed too, so a dot-named temporary file or a leftover
        // FIFO or socket would show up.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"target"}); // no temporary left
    }

    void symbolicLinkIsWrittenThrough_data()
    {
        QTest::addColumn<int>("sync");
        QTest::addRow("durable") << int(FileSync::Durable);
        QTest::addRow("hand-off") << int(FileSync::HandOff);
    }
    void symbolicLinkIsWrittenThrough()
    {
        QFETCH(int, sync);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString target = dir.filePath("real/config.txt");
        putFile(target, "old", 0600);
        const QString link = dir.filePath("config.txt");
        QVERIFY(QFile::link(target, link));

        // The path given is the link, while the file written is real/config.txt.
        writeFileAtomic(link, "new", FileErrors::IoResult, FileAccess::OwnerOnly, FileSync(sync));

        // The link is not replaced by a regular file; the new text reaches the target, whose mode
        // stays 0600, and only config.txt remains in the target's folder.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fileText(target), QByteArray("new"));
        QCOMPARE(modeOf(target), mode_t(0600));
        QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
    }

    void permissions_data()
    {
        QTest::addColumn<int>("before"); // -1: no file yet
        QTest::addColumn<int>("access");
        QTest::addColumn<int>("after");
        // umask(0) both returns the current mask and clears it; the next line sets the mask again
        // to its bits within 0666. For a mask of 022, usual is 0644 and 022 is restored.
        const int usual = 0666 & ~int(::umask(0));
        ::umask(mode_t(0666 & ~usual));
        const int normal = int(FileAccess::Normal);
        const int ownerOnly = int(FileAccess::OwnerOnly);
        // A new Normal file gets the usual mode left by the umask, 0666 minus the mask.
        QTest::addRow("new file, usual permissions") << -1 << normal << usual;
        QTest::addRow("new private file") << -1 << ownerOnly << 0600;
        QTest::addRow("replaced file keeps its own") << 0640 << normal << 0640;
        // A replacement keeps the old file's mode even when it is as narrow as owner write-only.
        QTest::addRow("replaced file keeps a narrow one") << 0200 << normal << 0200;
        // OwnerOnly narrows an existing file that others may read, and 0600 stays 0600.
        QTest::addRow("private file readable by others is narrowed") << 0664 << ownerOnly << 0600;
        QTest::addRow("private file stays private") << 0600 << ownerOnly << 0600;
    }
    void permissions()
    {
        QFETCH(int, before);
        QFETCH(int, access);
        QFETCH(int, after);
        // Each sync mode gets a fresh directory, and within it both a short name and a 255-byte
        // name are written.
        for (const FileSync sync : {FileSync::Durable, FileSync::HandOff}) {
            QTemporaryDir dir;
            for (const QString &name : {QStringLiteral("f.txt"), longestName()}) {
                const QString path = dir.filePath(name);
                // -1 means no file is put in place first, so the write creates the file.
                if (before >= 0)
                    putFile(path, "old", mode_t(before));
                writeFileAtomic(path, "new", FileErrors::IoResult, FileAccess(access), sync);
                QCOMPARE(fileText(path), QByteArray("new"));
                QCOMPARE(modeOf(path), mode_t(after));
            }
        }
    }

    // A temporary sibling "<name>.XXXXXX" of such a name cannot exist; the file is still replaced in
    // one step, and a failed write still leaves the old one.
    void longestNameIsSavedAndKeptOnFailure_data()
    {
        QTest::addColumn<int>("sync");
        QTest::addRow("durable") << int(FileSync::Durable);
        QTest::addRow("hand-off") << int(FileSync::HandOff);
    }
    void longestNameIsSavedAndKeptOnFailure()
    {
        QFETCH(int, sync);
        QTemporaryDir dir;
        const QString path = dir.filePath(longestName());
        writeFileAtomic(path, "first", FileErrors::IoResult, FileAccess::Normal, FileSync(sync));
        // The second write replaces a file that already exists under the longest name.
        writeFileAtomic(path, "second", FileErrors::IoResult, FileAccess::Normal, FileSync(sync));
        QCOMPARE(fileText(path), QByteArray("second"));
        QString error;
        {
            // The limit lives only for this block, so the reads and listing afterwards run without
            // it; writing 15 bytes under a limit of 4 is expected to fail with EFBIG.
            const FileSizeLimit limit(4);
            error = errorOf([&] {
                writeFileAtomic(path, "third, too long", FileErrors::IoResult, FileAccess::Normal,
                                FileSync(sync));
            });
        }
        QCOMPARE(error, QStringLiteral("I/O error %1").arg(EFBIG));
        // The failed write leaves "second" in place and no temporary entry beside it.
        QCOMPARE(fileText(path), QByteArray("second"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{longestName()});
    }

    // A folder that takes no new file, holding a writable target (LC_Config.cfg beside a program installed
    // read-only): the target is written in place. Root creates files anywhere, so the write runs in a
    // child process as an ordinary user.
    void folderWithoutNewFilesWritesInPlace_data()
    {
        QTest::addColumn<int>("sync");
        QTest::addColumn<QString>("name");
        QTest::addRow("durable") << int(FileSync::Durable) << QStringLiteral("LC_Config.cfg");
        QTest::addRow("hand-off") << int(FileSync::HandOff) << QStringLiteral("Filter.txt");
        // This row also covers the longest name, for which no temporary sibling name can exist at
        // all.
        QTest::addRow("longest name") << int(FileSync::Durable) << longestName();
    }
    void folderWithoutNewFilesWritesInPlace()
    {
        QFETCH(int, sync);
        QFETCH(QString, name);
        QTemporaryDir dir;
        // The child process must be able to pass through the temporary directory to reach the
        // folder.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.filePath("program");
        QVERIFY(QDir(dir.path()).mkdir("program"));
        const QString path = folder + '/' + name;
        // 0666 lets the unprivileged child write the target itself.
        putFile(path, "old content", 0666);
        // The folder is made read-only only after the target is in it, so from now on the folder
        // takes no new entries.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

        // The child can report only through its exit status: 0 when the write raised no error, 1
        // when it did, and 3 when dropping root failed.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The group is changed before the user, since a process that has already given up root
            // can no longer change its group.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(3);
            // Without root, the folder refuses new files by itself.
            const QString error = errorOf([&] {
                writeFileAtomic(path, "new", FileErrors::Stream, FileAccess::Normal, FileSync(sync));
            });
            ::_exit(error.isEmpty() ? 0 : 1);
        }
        int status = 0;
        // The parent checks that the child exited normally with 0, that the text was replaced and
        // that the folder still holds only the target.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(fileText(path), QByteArray("new"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    void readRefusesWhatIsNotAFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("message"); // %1 stands for the path
        const QString denied = QStringLiteral("File access denied");
        const QString cannotOpen = QStringLiteral("Cannot open file %1");
        const QList<std::pair<const char *, SpecialFile>> kinds{{"FIFO", SpecialFile::Fifo},
                                                                {"socket", SpecialFile::Socket},
                                                                {"device", SpecialFile::Device},
                                                                {"directory", SpecialFile::Directory}};
        // Every kind is tried with both error styles: IoResult gives a fixed text, Stream names
        // the path.
        for (const auto &[what, kind] : kinds) {
            QTest::addRow("%s, io result", what) << int(kind) << int(FileErrors::IoResult) << denied;
            QTest::addRow("%s, stream", what) << int(kind) << int(FileErrors::Stream) << cannotOpen;
        }
    }
    void readRefusesWhatIsNotAFile()
    {
        QFETCH(int, kind);
        QFETCH(int, style);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.txt");
        // The reader is given a FIFO, socket, device node or directory where a file is expected,
        // and must refuse it.
        QVERIFY(makeSpecialFile(SpecialFile(kind), path));
        QCOMPARE(errorOf([&] { readWholeFile(path, FileErrors(style)); }), withPath(message, path));
    }

    void readCap_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("refused");
        // The cap is inclusive: 10 bytes pass a cap of 10, and 11 do not.
        QTest::addRow("at the cap") << qint64(10) << qint64(10) << false;
        QTest::addRow("one byte over") << qint64(11) << qint64(10) << true;
        QTest::addRow("small default, a few bytes") << qint64(100) << kSmallFileMaxBytes << false;
        // 2 << 30 is 2 GiB; in the last row a 5 GiB file meets a 1 GiB cap.
        QTest::addRow("small default, 2 GB") << (qint64(2) << 30) << kSmallFileMaxBytes << true;
        QTest::addRow("large cap, 5 GB") << (qint64(5) << 30) << (qint64(1) << 30) << true;
    }
    void readCap()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, maxBytes);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath("LC_Config.cfg");
        // makeSparseFile produces a file of the given size.
        QVERIFY(makeSparseFile(path, size));
        for (const FileErrors style : {FileErrors::Stream, FileErrors::IoResult}) {
            QByteArray data;
            // errorOf gives an empty string when nothing is thrown.
            const QString error = errorOf([&] { data = readWholeFile(path, style, maxBytes); });
            if (refused) {
                QCOMPARE(error,
                         QStringLiteral("File %1 is too large: more than %2 bytes").arg(path).arg(maxBytes));
            } else {
                QCOMPARE(error, QString());
                // Under the cap, the whole file is read.
                QCOMPARE(data.size(), size);
            }
        }
    }

    void readErrors()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("missing.txt");
        try {
            readWholeFile(path, FileErrors::Stream);
            QFAIL("no error");
        } catch (const AppError &e) {
            // Stream names the path it could not open.
            QCOMPARE(e.text(), QStringLiteral("Cannot open file %1").arg(path));
        }
        try {
            readWholeFile(path, FileErrors::IoResult);
            QFAIL("no error");
        } catch (const AppError &e) {
            // IoResult says only that the file was not found.
            QCOMPARE(e.text(), QStringLiteral("File not found"));
        }
    }

    // The reader's rules, one file each: what it refuses and how it says so.
    void readRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("refuseLinks");
        QTest::addColumn<bool>("ownerOnly");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("detail"); // the errno, the mode, or 1 for a directory
        using F = FileRead::Failure;
        // No branch below creates "missing", so the path does not exist.
        QTest::addRow("missing") << "missing" << true << true << int(F::Missing) << ENOENT;
        QTest::addRow("owner-only file") << "0600" << true << true << int(F::None) << 0;
        QTest::addRow("group may read") << "0640" << true << true << int(F::OthersHaveAccess) << 0640;
        QTest::addRow("others may write") << "0602" << true << true << int(F::OthersHaveAccess) << 0602;
        QTest::addRow("group may read, no mode rule") << "0640" << true << false << int(F::None) << 0;
        QTest::addRow("link followed") << "link" << false << false << int(F::None) << 0;
        QTest::addRow("link refused") << "link" << true << false << int(F::Link) << 0;
        // A dangling link is opened and fails with ENOENT when links are followed, but is refused
        // as a link before any open when links are refused.
        QTest::addRow("link to nothing, followed") << "dangling" << false << false << int(F::Open) << ENOENT;
        QTest::addRow("link to nothing, refused") << "dangling" << true << false << int(F::Link) << 0;
        // The case returning at all shows that the FIFO is refused without waiting for a writer on
        // it.
        QTest::addRow("FIFO, at once") << "fifo" << false << false << int(F::NotRegular) << 0;
        QTest::addRow("FIFO, owner rules") << "fifo" << true << true << int(F::NotRegular) << 0;
        QTest::addRow("directory") << "directory" << false << false << int(F::NotRegular) << 1;
        QTest::addRow("over the cap, before the mode") << "large" << true << true << int(F::TooLarge) << 0;
        // This file is both too large and readable by the group, and OthersHaveAccess is expected,
        // so the mode is judged before the size.
        QTest::addRow("group may read, before the size")
            << "large0640" << true << true << int(F::OthersHaveAccess) << 0640;
    }
    void readRules()
    {
        QFETCH(QString, kind);
        QFETCH(bool, refuseLinks);
        QFETCH(bool, ownerOnly);
        QFETCH(int, failure);
        QFETCH(int, detail);
        QTemporaryDir dir;
        const QString path = dir.filePath("secrets.json");
        const QString target = dir.filePath("target.json");
        putFile(target, "{}", 0600);
        // Kinds named by a mode are parsed in base 8; for example, "0640" gives mode 0640.
        if (kind == QLatin1String("0600") || kind == QLatin1String("0640") || kind == QLatin1String("0602"))
            putFile(path, "{}", mode_t(kind.toUInt(nullptr, 8)));
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, path));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(dir.filePath("gone.json"), path));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(makeSpecialFile(SpecialFile::Fifo, path));
        else if (kind == QLatin1String("directory"))
            QVERIFY(makeSpecialFile(SpecialFile::Directory, path));
        else if (kind.startsWith(QLatin1String("large")))
            putFile(path, QByteArray(11, '{'), kind.endsWith(QLatin1String("0640")) ? 0640 : 0600);

        FileReadRules rules;
        // The cap of 10 lets "{}" through and turns away the 11-byte files.
        rules.maxBytes = 10;
        rules.refuseLinks = refuseLinks;
        rules.ownerOnly = ownerOnly;
        const FileRead read = readFile(path, rules);
        QCOMPARE(int(read.failure), failure);
        // Each failure is checked through the field that goes with it; the remaining failures are
        // only checked to carry no bytes.
        switch (FileRead::Failure(failure)) {
        case FileRead::Failure::None:
            QCOMPARE(read.bytes, QByteArray("{}"));
            break;
        case FileRead::Failure::Open:
            QCOMPARE(read.error, detail);
            break;
        case FileRead::Failure::OthersHaveAccess:
            QCOMPARE(int(read.mode), detail);
            break;
        case FileRead::Failure::NotRegular:
            QCOMPARE(read.directory, detail == 1);
            break;
        default:
            QVERIFY(read.bytes.isEmpty());
        }
    }

    // A private target: never through a link, never over anything but a file, always 0600 after.
    void privateTarget_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("failure");
        using F = FileWrite::Failure;
        QTest::addRow("new file") << "missing" << int(F::None);
        // A read-only file is replaced here, unlike with writeFileAtomic above, which refuses it.
        QTest::addRow("read-only file replaced") << "0400" << int(F::None);
        QTest::addRow("readable file narrowed") << "0644" << int(F::None);
        QTest::addRow("link refused") << "link" << int(F::Link);
        QTest::addRow("link to nothing refused") << "dangling" << int(F::Link);
        QTest::addRow("FIFO refused") << "fifo" << int(F::NotRegular);
        QTest::addRow("directory refused") << "directory" << int(F::NotRegular);
        // "folderfile" puts the path under target.json, a regular file, so the file cannot be
        // created.
        QTest::addRow("folder is a file") << "folderfile" << int(F::Create);
    }
    void privateTarget()
    {
        QFETCH(QString, kind);
        QFETCH(int, failure);
        QTemporaryDir dir;
        QString path = dir.filePath("tokens.json");
        const QString target = dir.filePath("target.json");
        // target.json at 0644 serves as the link's target and as the file posing as a folder; it
        // must end unchanged.
        putFile(target, "old", 0644);
        if (kind == QLatin1String("0400") || kind == QLatin1String("0644"))
            putFile(path, "old", mode_t(kind.toUInt(nullptr, 8)));
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, path));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(dir.filePath("gone.json"), path));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(makeSpecialFile(SpecialFile::Fifo, path));
        else if (kind == QLatin1String("directory"))
            QVERIFY(makeSpecialFile(SpecialFile::Directory, path));
        else if (kind == QLatin1String("folderfile"))
            path = target + QStringLiteral("/tokens.json");

        const FileWrite written =
            replaceFile(path, "new", {FileAccess::OwnerOnly, FileSync::Durable, FileTarget::Private});
        QCOMPARE(int(written.failure), failure);
        // Whatever the outcome, the file reached through the link or posing as the folder is
        // neither written nor changed in mode.
        QCOMPARE(fileText(target), QByteArray("old"));
        QCOMPARE(modeOf(target), mode_t(0644));
        if (failure == int(FileWrite::Failure::None)) {
            QCOMPARE(fileText(path), QByteArray("new"));
            // A successful write leaves 0600 even when the old file was 0400 or 0644.
            QCOMPARE(modeOf(path), mode_t(0600));
        } else {
            // Each failure carries a nonzero error number.
            QVERIFY(written.error != 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
