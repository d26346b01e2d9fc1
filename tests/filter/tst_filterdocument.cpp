// The File menu commands, the caption rules and the last-filter file.
#include "filter/CriteriaColumns.h"
#include "filter/FilterDocument.h"
#include "filter/FilterFile.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include "Fakes.h"
#include "SpecialFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include "ErrorOf.h"
#include "ExampleGrid.h"

namespace {

// Holds the grid a document starts with: 11 columns and 2 rows, with every criteria heading in row
// 0.
GridCells designedCells()
{
    GridCells cells(11, 2);
    for (int c = 0; c < 11; ++c)
        cells.setCell(c, 0, criteriaHeadings().at(c));
    return cells;
}

// Puts value into the state column's criterion cell (column 0, row 1), so grids with different
// values compare unequal.
GridCells cellsWithValue(const QByteArray &value)
{
    GridCells cells = designedCells();
    cells.setCell(0, 1, value);
    return cells;
}

// Keeps the grid and caption in public fields, so a test can set them before a command and inspect
// them after. MyHeadings counts its calls and rewrites row 0. The loop stops at the grid's own
// column count, so a narrower grid, such as the 4 columns left by a bad file, is not written past
// its end.
class FakeView : public FilterDocumentView
{
public:
    GridCells grid = designedCells();
    QString shownCaption;
    int headingResets = 0;

    GridCells cells() const override { return grid; }
    void setCells(const GridCells &cells) override { grid = cells; }
    QString caption() const override { return shownCaption; }
    void setCaption(const QString &caption) override { shownCaption = caption; }
    void MyHeadings() override
    {
        ++headingResets;
        for (int c = 0; c < qMin(11, grid.columnCount()); ++c)
            grid.setCell(c, 0, criteriaHeadings().at(c));
    }
};

// Read and write with the program's own file helpers. Errors from them surface as test failures.
QByteArray fileBytes(const QString &path)
{
    return readWholeFile(path, FileErrors::IoResult);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    writeFileAtomic(path, bytes, FileErrors::Stream);
}

} // namespace

// Two temporary folders act as the program folder and the data folder. They live as long as the
// fixture, so init must empty them before each test.
class TestFilterDocument : public QObject
{
    Q_OBJECT

    QTemporaryDir programDir_;
    // The data folder, where each test's filters and their paths live.
    QTemporaryDir dataDir_;
    FakeView view_;
    FakeDialogs dialogs_;
    RecordingAttributes attributes_;
    // Rebuilt in init so that each test starts with no current name and a fresh view.
    std::unique_ptr<FilterDocument> document_;

    QString program(const QString &name) const { return programDir_.filePath(name); }
    QString data(const QString &name) const { return dataDir_.filePath(name); }

    // A document whose current name is path, as after "Save As" onto it.
    void nameFile(const QString &path)
    {
        // The queued path is what the fake dialog returns. Save As writes the current grid there,
        // so the file exists afterwards. Clearing the recorded requests and attribute calls leaves
        // only those made by the test itself.
        dialogs_.nextFileNames.enqueue(path);
        document_->SaveAs1Click();
        dialogs_.fileRequests.clear();
        attributes_.calls.clear();
    }

private slots:
    void init()
    {
        // The fakes are reset before the document is built on them. Both folder paths end in '/',
        // so file names can be appended directly.
        QVERIFY(programDir_.isValid() && dataDir_.isValid());
        view_ = FakeView();
        dialogs_ = FakeDialogs();
        attributes_ = RecordingAttributes();
        document_ = std::make_unique<FilterDocument>(
            view_, dialogs_, attributes_, Directories{programDir_.path() + '/', dataDir_.path() + '/'});
        // Removes every entry, including hidden files and folders left by earlier tests.
        for (QTemporaryDir *dir : {&programDir_, &dataDir_})
            for (const QString &name : QDir(dir->path())
                                           .entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden |
                                                      QDir::NoDotAndDotDot))
                QVERIFY(QFileInfo(dir->filePath(name)).isDir() ? QDir(dir->filePath(name)).removeRecursively()
                                                               : QFile::remove(dir->filePath(name)));
    }

    // With no name, Save goes through Save As. The dialog title ends in a space with no name after
    // it. No overwrite question is asked. The file, the document's name and the caption all follow
    // the chosen path, and the path gets the Archive attribute once.
    void saveWithEmptyNameIsSaveAs()
    {
        view_.grid = cellsWithValue("CA ");
        const QString path = data("first.flt");
        dialogs_.nextFileNames.enqueue(path);
        document_->Save1Click();

        QCOMPARE(dialogs_.fileRequests.size(), 1);
        const FileDialogRequest &request = dialogs_.fileRequests.first();
        QCOMPARE(request.title, QStringLiteral("Save As "));
        QCOMPARE(request.nameFilter, QStringLiteral("Filter Files (*.flt)"));
        QCOMPARE(request.defaultSuffix, QStringLiteral("flt"));
        QVERIFY(dialogs_.questions.isEmpty());
        QCOMPARE(fileBytes(path), filterFileBytes(view_.grid));
        QCOMPARE(document_->fileName(), path);
        QCOMPARE(view_.shownCaption, path);
        QCOMPARE(attributes_.calls, (QList<QPair<QString, FileAttribute>>{{path, FileAttribute::Archive}}));
    }

    // Once the named file is gone, Save writes it again with neither a question nor a dialog.
    void saveMissingFileAsksNothing()
    {
        const QString path = data("gone.flt");
        nameFile(path);
        QVERIFY(QFile::remove(path));
        document_->Save1Click();
        QVERIFY(dialogs_.questions.isEmpty());
        QVERIFY(dialogs_.fileRequests.isEmpty());
        QCOMPARE(fileBytes(path), filterFileBytes(view_.grid));
        QCOMPARE(attributes_.calls.size(), 1);
    }

    void saveExistingFileAsks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addRow("Yes replaces") << true;
        QTest::addRow("No writes nothing") << false;
    }
    // Save onto an existing file asks "Overwrite <path> ". The caption is set to "edited"
    // beforehand, so that after No it shows that nothing was rewritten, just as the unchanged
    // bytes and absent attribute call do.
    void saveExistingFileAsks()
    {
        QFETCH(bool, yes);
        const QString path = data("mine.flt");
        nameFile(path);
        const QByteArray before = fileBytes(path);
        view_.grid = cellsWithValue("NY ");
        view_.shownCaption = QStringLiteral("edited");
        dialogs_.nextAnswers.enqueue(yes);
        document_->Save1Click();

        QCOMPARE(dialogs_.questions, QStringList{QStringLiteral("Overwrite %1 ").arg(path)});
        QCOMPARE(fileBytes(path), yes ? filterFileBytes(view_.grid) : before);
        QCOMPARE(attributes_.calls.size(), yes ? 1 : 0);
        QCOMPARE(view_.shownCaption, yes ? path : QStringLiteral("edited"));
    }

    // Save As replaces an existing file without asking. Its dialog title carries the current name
    // after "Save As ".
    void saveAsReplacesWithoutAsking()
    {
        const QString first = data("first.flt");
        const QString second = data("second.flt");
        nameFile(first);
        writeBytes(second, "someone else's");
        view_.grid = cellsWithValue("TX ");
        dialogs_.nextFileNames.enqueue(second);
        document_->SaveAs1Click();

        QCOMPARE(dialogs_.fileRequests.first().title, QStringLiteral("Save As ") + first);
        QVERIFY(dialogs_.questions.isEmpty());
        QCOMPARE(fileBytes(second), filterFileBytes(view_.grid));
        QCOMPARE(document_->fileName(), second);
        QCOMPARE(view_.shownCaption, second);
    }

    // A new user's first "Save As" opens where he keeps his documents, not in the program's folder.
    void saveAsStartsInTheDocumentsFolder_data()
    {
        QTest::addColumn<bool>("documents");
        QTest::addColumn<QString>("named");   // the filter being edited, relative to the data folder
        QTest::addColumn<QString>("started"); // <home> and <data> replaced
        QTest::addRow("documents folder") << true << QString() << QStringLiteral("<home>/Papers/");
        QTest::addRow("no documents folder: home") << false << QString() << QStringLiteral("<home>/");
        QTest::addRow("a filter being edited: its file")
            << true << QStringLiteral("mine.flt") << QStringLiteral("<data>/mine.flt");
    }
    // HOME and XDG_CONFIG_HOME point at a temporary home whose user-dirs file names Papers as the
    // documents folder. Papers exists only when documents is true. Both variables are restored
    // before any comparison, because a failing QCOMPARE returns at once and would otherwise leave
    // them changed.
    void saveAsStartsInTheDocumentsFolder()
    {
        QFETCH(bool, documents);
        QFETCH(QString, named);
        QFETCH(QString, started);
        QTemporaryDir home;
        const QByteArray homeBefore = qgetenv("HOME");
        const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
        QVERIFY(QDir(home.path()).mkpath("config"));
        writeBytes(home.filePath("config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
        if (documents)
            QVERIFY(QDir(home.path()).mkpath("Papers"));
        if (!named.isEmpty()) {
            // The filter of the last session, restored at the start.
            writeBytes(program("LcLastFilter.cfg"), QFile::encodeName(data(named)));
            document_->restoreLastFilter();
        }
        // No file name is queued, so the fake dialog cancels. Only its starting file is checked.
        document_->SaveAs1Click(); // cancelled
        qputenv("HOME", homeBefore);
        if (configBefore.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configBefore);
        QCOMPARE(dialogs_.fileRequests.size(), 1);
        QCOMPARE(dialogs_.fileRequests.last().initialFile,
                 started.replace("<home>", home.path()).replace("<data>", dataDir_.path()));
    }

    // The save into a missing folder fails with an error, yet the new path is kept as the name.
    // The caption shows only the file name, and no attribute is set.
    void failedSaveAsKeepsNewNameAndShortCaption()
    {
        const QString path = data("no such dir/new.flt");
        dialogs_.nextFileNames.enqueue(path);
        QVERIFY(!errorOf([&] { document_->SaveAs1Click(); }).isEmpty());
        QCOMPARE(document_->fileName(), path);
        QCOMPARE(view_.shownCaption, QStringLiteral("new.flt"));
        QVERIFY(attributes_.calls.isEmpty());
    }

    void cancelledDialogsChangeNothing()
    {
        const QString path = data("kept.flt");
        nameFile(path);
        view_.grid = cellsWithValue("CA ");
        const QByteArray before = fileBytes(path);
        // With nothing queued, the Open dialog cancels and Save As cancels after it, giving two
        // recorded requests and no other change.
        document_->Open1Click(); // no file name queued: cancelled
        document_->SaveAs1Click();
        QCOMPARE(dialogs_.fileRequests.size(), 2);
        QCOMPARE(dialogs_.fileRequests.first().nameFilter, QStringLiteral("Filter Files (*.flt)"));
        QCOMPARE(view_.grid, cellsWithValue("CA "));
        QCOMPARE(view_.headingResets, 0);
        QCOMPARE(document_->fileName(), path);
        QCOMPARE(view_.shownCaption, path);
        QCOMPARE(fileBytes(path), before);
    }

    // The heading stored in the file is replaced by the designed one. The grid therefore equals
    // cellsWithValue("WA ") even though the file held another heading.
    void openLoadsWithFixedHeadings()
    {
        const QString path = data("other.flt");
        GridCells stored = cellsWithValue("WA ");
        stored.setCell(0, 0, "not the heading");
        writeBytes(path, filterFileBytes(stored));
        dialogs_.nextFileNames.enqueue(path);
        document_->Open1Click();

        QCOMPARE(view_.grid, cellsWithValue("WA "));
        QCOMPARE(document_->fileName(), path);
        QCOMPARE(view_.shownCaption, path);
    }

    void failedOpenKeepsNameAndCaption_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("columns");
        QTest::addRow("missing file") << QByteArray() << QStringLiteral("File not found") << 11;
        QTest::addRow("bad row count")
            << QByteArray("4\r\nx\r\n") << QStringLiteral("Invalid numeric input") << 4;
    }
    // A missing file leaves the grid's 11 columns. A file starting with 4 and then a line that is
    // not a number fails with "Invalid numeric input", yet the grid already has 4 columns. In both
    // cases the name and caption stay those of kept.flt.
    void failedOpenKeepsNameAndCaption()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QFETCH(int, columns);
        const QString kept = data("kept.flt");
        nameFile(kept);
        const QString path = data("bad.flt");
        // Empty content writes no file, which gives the missing-file case.
        if (!content.isEmpty())
            writeBytes(path, content);
        dialogs_.nextFileNames.enqueue(path);
        QCOMPARE(errorOf([&] { document_->Open1Click(); }), error);
        QCOMPARE(view_.grid.columnCount(), columns);
        QCOMPARE(document_->fileName(), kept);
        QCOMPARE(view_.shownCaption, kept);
    }

    // A path longer than the 255 characters the current name holds is refused whole: cut, it would name
    // another file, which a save would create or replace without a question. Here a 255-byte file name
    // whose cut path names a file that exists.
    void longPathsAreRefused_data()
    {
        QTest::addColumn<bool>("open"); // else "Save As"
        QTest::addRow("Open") << true;
        QTest::addRow("Save As") << false;
    }
    // longPath is the data folder, a slash, 251 letters and ".flt", so it exceeds 255 characters.
    // Its first 255 characters are written as another file. The error must name the limit and end
    // with the whole path. Nothing in the grid, name, caption, either file or the attributes may
    // change.
    void longPathsAreRefused()
    {
        QFETCH(bool, open);
        const QString longPath = data(QString(251, 'a') + QStringLiteral(".flt"));
        QVERIFY(longPath.size() > 255);
        const QString cut = longPath.left(255);
        QVERIFY(!cut.endsWith(QStringLiteral(".flt")));
        writeBytes(cut, "someone else's file\r\n");
        writeBytes(longPath, filterFileBytes(cellsWithValue("OR ")));
        const QByteArray longBefore = fileBytes(longPath);
        const QString kept = data("kept.flt");
        nameFile(kept);
        view_.grid = cellsWithValue("CA ");

        dialogs_.nextFileNames.enqueue(longPath);
        const QString error = errorOf([&] { open ? document_->Open1Click() : document_->SaveAs1Click(); });
        QVERIFY2(error.contains(QStringLiteral("at most 255")) && error.endsWith(longPath),
                 qPrintable(error));
        QCOMPARE(view_.grid, cellsWithValue("CA "));
        QCOMPARE(document_->fileName(), kept);
        QCOMPARE(view_.shownCaption, kept);
        QCOMPARE(fileBytes(cut), QByteArray("someone else's file\r\n"));
        QCOMPARE(fileBytes(longPath), longBefore);
        QVERIFY(attributes_.calls.isEmpty());

        // "Save" afterwards still writes to the name it had.
        document_->Save1Click();
        QCOMPARE(dialogs_.questions, QStringList(QStringLiteral("Overwrite %1 ").arg(kept)));
        QCOMPARE(fileBytes(cut), QByteArray("someone else's file\r\n"));
    }

    // Only the last-filter file in the program folder is read. The grid is loaded, and its
    // headings are reset once.
    void restoreFromProgramDirectory()
    {
        const QString path = data("last.flt");
        writeBytes(path, filterFileBytes(cellsWithValue("ME ")));
        writeBytes(program(kLastFilterFileName), QFile::encodeName(path));
        // The working directory's file of the same name is not the one.
        writeBytes(data(kLastFilterFileName), "elsewhere.flt");
        document_->restoreLastFilter();

        QCOMPARE(view_.shownCaption, path);
        QCOMPARE(document_->fileName(), path);
        QCOMPARE(view_.grid, cellsWithValue("ME "));
        QCOMPARE(view_.headingResets, 1);
    }

    // With the working directory set to the data folder, its last-filter file is still ignored,
    // and the document stays unnamed with the designed grid. The working directory is restored
    // before the comparisons for the same early-return reason as above.
    void onlyWorkingDirectoryFileRestoresNothing()
    {
        const QString path = data("last.flt");
        writeBytes(path, filterFileBytes(cellsWithValue("ME ")));
        writeBytes(data(kLastFilterFileName), QFile::encodeName(path));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dataDir_.path()));
        document_->restoreLastFilter();
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(view_.shownCaption, QString());
        QCOMPARE(document_->fileName(), QString());
        QCOMPARE(view_.grid, designedCells());
    }

    // A remembered filter that no longer exists keeps its name and caption but loads nothing, so
    // no headings are reset. Save then writes the designed grid there without a question, because
    // the file is missing.
    void restoreOfMissingFilterKeepsTheName()
    {
        const QString path = data("vanished.flt");
        writeBytes(program(kLastFilterFileName), QFile::encodeName(path));
        document_->restoreLastFilter();
        QCOMPARE(view_.shownCaption, path);
        QCOMPARE(document_->fileName(), path);
        QCOMPARE(view_.grid, designedCells());
        QCOMPARE(view_.headingResets, 0);

        document_->Save1Click();
        QVERIFY(dialogs_.questions.isEmpty());
        QCOMPARE(fileBytes(path), filterFileBytes(designedCells()));
    }

    // A load error is raised to the caller, but the name and caption are already set from the
    // last-filter file.
    void restoreFailingLoadKeepsTheName()
    {
        const QString path = data("broken.flt");
        writeBytes(path, "broken\r\n");
        writeBytes(program(kLastFilterFileName), QFile::encodeName(path));
        QCOMPARE(errorOf([&] { document_->restoreLastFilter(); }), QStringLiteral("Invalid numeric input"));
        QCOMPARE(view_.shownCaption, path);
        QCOMPARE(document_->fileName(), path);
        QCOMPARE(view_.grid, designedCells());
    }

    // Names that lead to no readable filter: refused at once, the start goes on with the designed grid.
    void restoreRefusesHostileFiles_data()
    {
        QTest::addColumn<QString>("hostile"); // which of the two files is not a plain file
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error"); // %1: the last-filter file, %2: the filter it names
        QTest::addRow("last-filter file is a FIFO") << "last"
                                                    << "fifo" << QStringLiteral("Cannot open file %1");
        QTest::addRow("last-filter file is huge") << "last"
                                                  << "huge"
                                                  << QStringLiteral("File %1 is too large: more than ") +
                                                         QString::number(kSmallFileMaxBytes) + " bytes";
        QTest::addRow("named filter is a FIFO") << "named"
                                                << "fifo" << QStringLiteral("File access denied");
        QTest::addRow("named filter is a device") << "named"
                                                  << "device" << QStringLiteral("File access denied");
    }
    // The target is made into a FIFO, a device, or a sparse file one byte over kSmallFileMaxBytes.
    // When the named filter is the target, the last-filter file points at it. Messages containing
    // %1 get the last-filter path. The caption shows the named path only when the last-filter file
    // itself was readable.
    void restoreRefusesHostileFiles()
    {
        QFETCH(QString, hostile);
        QFETCH(QString, kind);
        QFETCH(QString, error);
        const QString last = program(kLastFilterFileName);
        const QString named = data("named.flt");
        const QString target = hostile == "last" ? last : named;
        if (kind == "huge")
            QVERIFY(makeSparseFile(target, kSmallFileMaxBytes + 1));
        else
            QVERIFY(makeSpecialFile(kind == "fifo" ? SpecialFile::Fifo : SpecialFile::Device, target));
        if (hostile == "named")
            writeBytes(last, QFile::encodeName(named));

        const QString shown = errorOf([&] { document_->restoreLastFilter(); });

        QCOMPARE(shown, error.contains("%1") ? error.arg(last) : error);
        QCOMPARE(view_.shownCaption, hostile == "named" ? named : QString());
        QCOMPARE(view_.grid, designedCells());
    }

    // A filter written by an editor with LF line ends is restored as the filter it holds.
    void restoreOfLfEditorFilter()
    {
        const QString path = data("edited.flt");
        writeBytes(path, "11\n2\nh\nOR \n");
        writeBytes(program(kLastFilterFileName), QFile::encodeName(path));
        document_->restoreLastFilter();
        QCOMPARE(view_.grid, cellsWithValue("OR "));
    }

    // "Save" onto a symbolic link replaces the filter it leads to and keeps the link.
    void saveThroughSymbolicLink()
    {
        QVERIFY(QDir(dataDir_.path()).mkdir("store"));
        const QString real = data("store/real.flt");
        writeBytes(real, filterFileBytes(cellsWithValue("OLD ")));
        const QString link = data("link.flt");
        QVERIFY(QFile::link(real, link));
        nameFile(link);
        view_.grid = cellsWithValue("NEW ");
        dialogs_.nextAnswers.enqueue(true);
        document_->Save1Click();
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fileBytes(real), filterFileBytes(cellsWithValue("NEW ")));
    }

    // Lone LF and lone CR each become CR LF, an existing CR LF is kept as it is, and spaces and
    // empty input pass through unchanged.
    void lastFilterCaption_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("caption");
        QTest::addRow("as written") << QByteArray("/f/x y .flt") << QByteArray("/f/x y .flt");
        QTest::addRow("lone LF and CR become pairs")
            << QByteArray("a\nb\rc\r\n") << QByteArray("a\r\nb\r\nc\r\n");
        QTest::addRow("empty") << QByteArray() << QByteArray();
    }
    void lastFilterCaption()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, caption);
        QCOMPARE(lastFilterCaptionBytes(content), caption);
    }

    // A remembered name too long to keep is shown but neither used nor loaded; the error is shown and
    // the restore returns, so the creation goes on to read the settings. The caption keeps it whole,
    // and so the close writes it back unchanged.
    void longRememberedNameIsNotUsed()
    {
        const QString longPath = data(QString(251, 'a') + QStringLiteral(".flt"));
        const QString cut = longPath.left(255);
        writeBytes(cut, filterFileBytes(cellsWithValue("OR ")));
        writeBytes(program(kLastFilterFileName), QFile::encodeName(longPath));
        document_->restoreLastFilter();
        QCOMPARE(view_.shownCaption, longPath);
        QCOMPARE(document_->fileName(), QString());
        QCOMPARE(view_.grid, designedCells());
        QCOMPARE(dialogs_.errors.size(), 1);
        QVERIFY2(dialogs_.errors.first().contains(QStringLiteral("at most 255")),
                 qPrintable(dialogs_.errors.first()));

        document_->saveLastFilter();
        QCOMPARE(fileBytes(program(kLastFilterFileName)), QFile::encodeName(longPath));
        document_->Save1Click(); // no name: "Save As", cancelled here
        QCOMPARE(dialogs_.fileRequests.size(), 1);
        QCOMPARE(fileBytes(cut), filterFileBytes(cellsWithValue("OR ")));
    }

    // The caption holds a non-ASCII letter and is written through QFile::encodeName, with no line
    // break. A second document with an empty data folder reads it back to the same caption.
    void saveLastFilterRoundTrip()
    {
        view_.shownCaption = QStringLiteral("/home/j\u00f6rg/filters/my filter .flt");
        document_->saveLastFilter();
        QCOMPARE(fileBytes(program(kLastFilterFileName)),
                 QFile::encodeName(view_.shownCaption)); // no line break

        FakeView next;
        FilterDocument restored(next, dialogs_, attributes_,
                                Directories{programDir_.path() + '/', QString()});
        restored.restoreLastFilter();
        QCOMPARE(next.shownCaption, view_.shownCaption);
    }

    // An empty caption leaves the existing last-filter file as it was.
    void emptyCaptionLeavesLastFilterFile()
    {
        writeBytes(program(kLastFilterFileName), "/old/name.flt");
        document_->saveLastFilter();
        QCOMPARE(fileBytes(program(kLastFilterFileName)), QByteArray("/old/name.flt"));
    }

    // A plain file named "program" stands where the program folder should be, so the last-filter
    // file cannot be created inside it. The error names the full path that was attempted.
    void saveLastFilterFailure()
    {
        QFile blocker(data("program"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FilterDocument document(view_, dialogs_, attributes_, Directories{data("program") + '/', QString()});
        view_.shownCaption = QStringLiteral("x.flt");
        QCOMPARE(errorOf([&] { document.saveLastFilter(); }),
                 QStringLiteral("Cannot create file %1").arg(data("program/") + kLastFilterFileName));
    }
};

// Runs the document tests without creating a GUI application. The fakes stand in for every dialog
// and view call.
QTEST_GUILESS_MAIN(TestFilterDocument)
#include "tst_filterdocument.moc"
