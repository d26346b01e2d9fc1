// The backtest window offscreen: results that follow the grid without a button, the reading cancelled and
// the window closed while it reads, the criteria a file of the other service cannot apply, unreadable
// files, the file remembered for the next start, and what the keyboard and a screen reader reach.
#include "FakeRig.h"
#include "MainControls.h"
#include "SharedData.h"
#include "app/BacktestChart.h"
#include "app/BacktestTableModel.h"
#include "app/BacktestWindow.h"
#include "app/MainWindow.h"
#include "app/ReadOutLabel.h"
#include "filter/CriteriaColumns.h"
#include "platform/TextFile.h"

#include <QAbstractAxis>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {

template <typename T> T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QString fixture(const char *name)
{
    return QFINDTESTDATA(QStringLiteral("data/backtest/") + QLatin1String(name));
}

// The grid a window is handed: cells of the test's own, and the service their words are of.
struct Grid
{
    GridCells cells;
    ServiceKind service = ServiceKind::LendingClub;

    // "4=A B": the value row of column 4 (Grade).
    void set(const QStringList &values)
    {
        for (const QString &value : values) {
            const qsizetype equals = value.indexOf(QLatin1Char('='));
            cells.setCell(value.left(equals).toInt(), kValueRow, value.mid(equals + 1).toLatin1());
        }
    }
};

struct Fixture : FakeRig
{
    Grid grid;

    QString settingsFile() const { return dirs.programFile(kBacktestSettingsFileName); }
    void remember(const QString &path)
    {
        writeFileAtomic(settingsFile(), "file=" + QFile::encodeName(path) + "\r\n", FileErrors::Stream);
    }
    std::unique_ptr<BacktestWindow> window()
    {
        return std::make_unique<BacktestWindow>(
            services, [this] { return grid.cells; }, [this] { return grid.service; });
    }
};

QString shown(BacktestWindow *window, const char *label)
{
    return child<ReadOutLabel>(window, label)->text();
}

QAbstractItemModel *results(BacktestWindow *window)
{
    return child<QTableView>(window, "BacktestTable")->model();
}

// The filter's loans on the all-years row, as shown.
QString matched(BacktestWindow *window)
{
    return results(window)->index(0, BacktestTableModel::LoansMatched).data().toString();
}

// Chooses the file through the window's button and its file dialog.
void choose(Fixture &f, BacktestWindow *window, const QString &path)
{
    f.dialogs.nextFileNames.enqueue(path);
    QTest::mouseClick(child<QPushButton>(window, "ChooseFileButton"), Qt::LeftButton);
}

void readWhole(BacktestWindow *window)
{
    QTRY_VERIFY(!window->loading());
    QCoreApplication::processEvents(); // the finished reading is told to the window by an event
}

// A reading that goes on, telling a quarter done, until it is told to stop.
struct HeldReading
{
    std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);

    void install(BacktestWindow *window) const
    {
        window->reader = [begun = started, ended = stopped](const QString &, const LoadCallbacks &callbacks) {
            *begun = true;
            const QDeadlineTimer guard(10'000); // a window that never tells would fail, not hang
            while (!callbacks.cancelled() && !guard.hasExpired()) {
                callbacks.progress(1, 4);
                QThread::msleep(1);
            }
            *ended = callbacks.cancelled();
            return std::optional<HistoryFile>();
        };
    }
};

} // namespace

class TestBacktestWindow : public QObject
{
    Q_OBJECT

private slots:
    // The menu item opens the window on the remembered file, and every edit of the grid is followed with
    // no button pressed, up to the window's end with an edit still waiting.
    void resultsFollowTheGrid()
    {
        Fixture f;
        f.remember(fixture("hand.csv"));
        auto form = std::make_unique<TDemoForm>(f.services, f.runner);
        const MainControls ui(*form);
        QAction *item = form->findChild<QAction *>(QStringLiteral("Backtest1"));
        QVERIFY(item);
        QCOMPARE(item->shortcut(), QKeySequence(Qt::Key_F11));
        item->trigger();
        auto *window = form->findChild<BacktestWindow *>(QStringLiteral("BacktestForm"));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        readWhole(window);
        QCOMPARE(matched(window), QStringLiteral("4"));

        ui.xg->setCell(4, kValueRow, "A"); // Grade
        QTRY_COMPARE(matched(window), QStringLiteral("2"));
        QVERIFY(shown(window, "MatchedLine").startsWith(QStringLiteral("Matched 2 of 4 loans")));
        ui.xg->setCell(10, kValueRow, "60"); // Term
        QTRY_COMPARE(matched(window), QStringLiteral("0"));
        ui.xg->setCell(4, kValueRow, QByteArray());
        QTRY_COMPARE(matched(window), QStringLiteral("1"));

        item->trigger(); // the same window again
        QCOMPARE(form->findChildren<BacktestWindow *>().size(), 1);
        QVERIFY(f.dialogs.errors.isEmpty());
        ui.xg->setCell(10, kValueRow, "36");
        form.reset(); // the grid's model goes with an edit not yet followed
    }

    // The grid's words are read for the file's service; those it has no words for are named and left out,
    // the rest still filter.
    void criteriaOfTheOtherService_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("prosperGrid");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("leftOut"); // empty: nothing left out
        QTest::addColumn<QString>("matched");
        QTest::addRow("Lending Club grade F, Prosper file")
            << "prosper.csv" << false << QStringList{"4=F"} << "Grade"
            << "3";
        QTest::addRow("Lending Club home and purpose, Prosper file")
            << "prosper.csv" << false << QStringList{"5=RENT", "9=credit_card"} << "HomeOwnership and Purpose"
            << "3";
        QTest::addRow("a criterion Prosper has still filters")
            << "prosper.csv" << false << QStringList{"4=C", "9=credit_card"} << "Purpose"
            << "2";
        QTest::addRow("every criterion applies") << "prosper.csv" << false << QStringList{"4=C"} << ""
                                                 << "2";
        QTest::addRow("Prosper rating AA, Lending Club file")
            << "hand.csv" << true << QStringList{"4=AA"} << "Grade"
            << "4";
        QTest::addRow("Prosper mortgage word, Lending Club file")
            << "hand.csv" << true << QStringList{"5=NO_MORTGAGE", "4=A"} << "HomeOwnership"
            << "2";
    }
    void criteriaOfTheOtherService()
    {
        QFETCH(QString, file);
        QFETCH(bool, prosperGrid);
        QFETCH(QStringList, values);
        QFETCH(QString, leftOut);
        QFETCH(QString, matched);
        Fixture f;
        f.grid.service = prosperGrid ? ServiceKind::Prosper : ServiceKind::LendingClub;
        f.grid.set(values);
        f.remember(fixture(file.toLatin1().constData()));
        const auto window = f.window();
        readWhole(window.get());

        QCOMPARE(::matched(window.get()), matched);
        const QString notes = shown(window.get(), "CriteriaNotes");
        const QString fileService = prosperGrid ? QStringLiteral("Lending Club") : QStringLiteral("Prosper");
        const QString gridService = prosperGrid ? QStringLiteral("Prosper") : QStringLiteral("Lending Club");
        QVERIFY2(notes.contains(QStringLiteral("This file is %1's and the grid holds %2's words")
                                    .arg(fileService, gridService)),
                 qPrintable(notes));
        if (leftOut.isEmpty())
            QVERIFY2(notes.contains(QStringLiteral("every criterion set applies")), qPrintable(notes));
        else
            QVERIFY2(notes.contains(leftOut + QStringLiteral(" cannot apply")), qPrintable(notes));
        // The mappings that are not exact on the file are named beside the results.
        QCOMPARE(notes.contains(QStringLiteral("Inexact on this file")), true);
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // The grid's own service on its own file: nothing to name.
    void sameServiceNamesNothing()
    {
        Fixture f;
        f.grid.set({"4=A"});
        f.remember(fixture("hand.csv"));
        const auto window = f.window();
        readWhole(window.get());
        QCOMPARE(matched(window.get()), QStringLiteral("2"));
        QVERIFY(!shown(window.get(), "CriteriaNotes").contains(QStringLiteral("This file is")));
        QVERIFY(!shown(window.get(), "CriteriaNotes").contains(QStringLiteral("cannot")));
    }

    // Cancel stops the reading at its next look; the results of the file before stay. A window closed
    // while it reads stops the reading and waits for it.
    void readingIsCancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("fileBefore");
        QTest::addRow("Cancel clicked") << "click" << false;
        QTest::addRow("Alt+N, a file read before") << "keys" << true;
        QTest::addRow("window closed while reading") << "close" << true;
    }
    void readingIsCancelled()
    {
        QFETCH(QString, how);
        QFETCH(bool, fileBefore);
        Fixture f;
        auto window = f.window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (fileBefore) {
            choose(f, window.get(), fixture("hand.csv"));
            readWhole(window.get());
            QCOMPARE(matched(window.get()), QStringLiteral("4"));
        }
        const HeldReading held;
        held.install(window.get());
        auto *cancel = child<QPushButton>(window.get(), "CancelLoadButton");
        auto *chooseButton = child<QPushButton>(window.get(), "ChooseFileButton");
        auto *bar = child<QProgressBar>(window.get(), "LoadProgress");
        choose(f, window.get(), fixture("prosper.csv"));
        QTRY_VERIFY(*held.started);
        QVERIFY(window->loading());
        QVERIFY(cancel->isEnabled());
        QVERIFY(!chooseButton->isEnabled());
        // The window's own thread goes on: the reading's progress reaches the bar.
        QTRY_COMPARE(bar->value(), bar->maximum() / 4);
        QVERIFY(bar->isVisible());

        if (how == QLatin1String("close")) {
            window.reset();
            QVERIFY(*held.stopped);
            return;
        }
        if (how == QLatin1String("click")) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else {
            QApplication::setActiveWindow(window.get());
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
        }
        readWhole(window.get());
        QVERIFY(*held.stopped);
        QVERIFY(!bar->isVisible());
        QVERIFY(!cancel->isEnabled());
        QVERIFY(chooseButton->isEnabled());
        const QString line = shown(window.get(), "FileLine");
        QVERIFY2(line.contains(QStringLiteral("was cancelled")), qPrintable(line));
        if (fileBefore) {
            QCOMPARE(matched(window.get()), QStringLiteral("4"));
            QVERIFY2(line.contains(QStringLiteral("hand.csv are shown")), qPrintable(line));
        } else {
            QCOMPARE(results(window.get())->rowCount(), 0);
        }
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // The real Lending Club history of ../shared read by the window: every loan, the reference figures of
    // all loans; and its reading stopped by Cancel right after it began.
    void realHistory()
    {
        QByteArray bytes;
        const QString relative = QStringLiteral("real-data/lendingclub/lendingclub_2007_2011.csv.gz");
        READ_SHARED(relative, bytes);
        const QString path = QDir(sharedDir()).filePath(relative);
        Fixture f;
        f.grid.set({"4=A"});
        f.remember(path);
        const auto window = f.window();
        QTRY_VERIFY_WITH_TIMEOUT(!window->loading(), 120'000);
        QCoreApplication::processEvents();
        const QLocale locale;
        QVERIFY2(
            shown(window.get(), "FileLine").contains(locale.toString(42535) + QStringLiteral(" loans read")),
            qPrintable(shown(window.get(), "FileLine")));
        QAbstractItemModel *model = results(window.get());
        QCOMPARE(model->index(0, BacktestTableModel::LoansAll).data().toString(), locale.toString(42535));
        QCOMPARE(model->index(0, BacktestTableModel::ChargedOffAll).data().toString(),
                 locale.toString(15.12, 'f', 2));
        QCOMPARE(model->index(0, BacktestTableModel::ReturnAll).data().toString(),
                 locale.toString(11.08, 'f', 2));
        QCOMPARE(matched(window.get()), locale.toString(10183)); // grade A

        Fixture g;
        const auto other = g.window();
        choose(g, other.get(), path);
        QVERIFY(other->loading());
        QTest::mouseClick(child<QPushButton>(other.get(), "CancelLoadButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!other->loading(), 120'000);
        QCoreApplication::processEvents();
        QVERIFY2(shown(other.get(), "FileLine").contains(QStringLiteral("was cancelled")),
                 qPrintable(shown(other.get(), "FileLine")));
        QCOMPARE(results(other.get())->rowCount(), 0);
        QVERIFY(!QFileInfo::exists(g.settingsFile()));
    }

    // A file that cannot be read gives a line in the window that names it and why; no message box, no
    // results made up.
    void unreadableFileGivesALine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("missing") << "missing";
        QTest::addRow("a folder") << "folder";
        QTest::addRow("not a loan history") << "text";
        QTest::addRow("remembered file gone") << "remembered";
    }
    void unreadableFileGivesALine()
    {
        QFETCH(QString, kind);
        Fixture f;
        QString path = f.dirs.workingFile(QStringLiteral("loans.csv"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        if (kind == QLatin1String("text"))
            writeFileAtomic(path, "name,amount\r\nbread,3\r\n", FileErrors::Stream);
        if (kind == QLatin1String("remembered"))
            f.remember(path);
        const auto window = f.window();
        if (kind != QLatin1String("remembered"))
            choose(f, window.get(), path);
        readWhole(window.get());
        const QString line = shown(window.get(), "FileLine");
        QVERIFY2(line.startsWith(QStringLiteral("Cannot read %1: ").arg(QDir::toNativeSeparators(path))),
                 qPrintable(line));
        QVERIFY(line.size() > QStringLiteral("Cannot read %1: .").arg(path).size());
        QCOMPARE(results(window.get())->rowCount(), 0);
        QVERIFY(f.dialogs.errors.isEmpty());
        // A file that could not be read is not remembered over a good one.
        if (kind != QLatin1String("remembered"))
            QVERIFY(!QFileInfo::exists(f.settingsFile()));
    }

    // The file read is remembered in a settings file of the window's own and read again at the next start;
    // nothing else of the program's folder is written.
    void fileRememberedForTheNextStart()
    {
        Fixture f;
        const QString path = fixture("hand.csv");
        {
            const auto window = f.window();
            choose(f, window.get(), path);
            readWhole(window.get());
            QCOMPARE(matched(window.get()), QStringLiteral("4"));
        }
        QCOMPARE(readWholeFile(f.settingsFile(), FileErrors::Stream),
                 "file=" + QFile::encodeName(QFileInfo(path).absoluteFilePath()) + "\r\n");
        QCOMPARE(QDir(f.dirs.program).entryList(QDir::Files), QStringList(kBacktestSettingsFileName));

        const auto again = f.window();
        readWhole(again.get());
        QCOMPARE(matched(again.get()), QStringLiteral("4"));
        QCOMPARE(child<QLineEdit>(again.get(), "HistoryFile")->text(), QDir::toNativeSeparators(path));
        QVERIFY(shown(again.get(), "FileLine").contains(QStringLiteral("4 loans read")));
    }

    // Every control has a name a screen reader says; the table's headings are read whole; the chart's
    // figures are the table's by year.
    void namedForAScreenReader()
    {
        Fixture f;
        f.remember(fixture("hand.csv"));
        const auto window = f.window();
        readWhole(window.get());
        for (const char *name :
             {"HistoryFile", "ChooseFileButton", "CancelLoadButton", "LoadProgress", "FileLine",
              "CriteriaNotes", "MatchedLine", "BacktestTable", "BacktestChart"})
            QVERIFY2(!child<QWidget>(window.get(), name)->accessibleName().isEmpty(), name);
        QVERIFY(!child<QTableView>(window.get(), "BacktestTable")->tabKeyNavigation());
        QCOMPARE(
            results(window.get())
                ->headerData(BacktestTableModel::ChargedOffMatched, Qt::Horizontal, Qt::AccessibleTextRole)
                .toString(),
            QStringLiteral("Charged off %, filter"));
        auto *chart = child<BacktestChart>(window.get(), "BacktestChart");
        QCOMPARE(chart->figures().size(), 2); // 2010 and 2011
        QCOMPARE(chart->figures().at(0).value(0), QStringLiteral("2010"));
        QCOMPARE(chart->headings().size(), chart->figures().at(0).size());
        QVERIFY(chart->accessibleDescription().startsWith(QStringLiteral("2010, Return, filter ")));
        // Read as a table: a row a year, a column a bar.
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(chart);
        QVERIFY(spoken && spoken->tableInterface());
        QAccessibleTableInterface *table = spoken->tableInterface();
        QCOMPARE(spoken->role(), QAccessible::Table);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->columnCount(), 5);
        QCOMPARE(table->columnDescription(3), QStringLiteral("Charged off, filter"));
        QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("2011"));
        QCOMPARE(table->cellAt(1, 4)->text(QAccessible::Name), chart->figures().at(1).at(4));
        QVERIFY(chart->figures().at(1).at(4).endsWith(QStringLiteral(" %")));
    }

    // A dark palette gives the chart a dark theme on the palette's own background and texts.
    void chartFollowsThePalette_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<bool>("dark");
        QTest::addRow("light") << QColor(Qt::white) << QColor(Qt::black) << false;
        QTest::addRow("dark") << QColor(30, 30, 30) << QColor(230, 230, 230) << true;
    }
    void chartFollowsThePalette()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(bool, dark);
        Fixture f;
        f.remember(fixture("hand.csv"));
        const auto backtest = f.window();
        readWhole(backtest.get());
        QPalette palette = backtest->palette();
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        backtest->setPalette(palette);
        auto *chart = child<BacktestChart>(backtest.get(), "BacktestChart");
        QCOMPARE(chart->chart()->theme(), dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
        QCOMPARE(chart->chart()->backgroundBrush().color(), window);
        QCOMPARE(chart->chart()->titleBrush().color(), text);
        for (QAbstractAxis *axis : chart->chart()->axes())
            QCOMPARE(axis->labelsBrush().color(), text);
        // Results shown again keep the colours.
        child<QLineEdit>(backtest.get(), "HistoryFile")->setFocus();
        f.grid.set({"4=A"});
        backtest->filterChanged();
        QTRY_COMPARE(matched(backtest.get()), QStringLiteral("2"));
        for (QAbstractAxis *axis : chart->chart()->axes())
            QCOMPARE(axis->labelsBrush().color(), text);
    }

    // Alt and the underlined letter reach each control; Alt+Y the chart, whose hint tells the key.
    void altKeysReachEachControl_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("control");
        QTest::addRow("Alt+F the file") << int(Qt::Key_F) << "HistoryFile";
        QTest::addRow("Alt+R the results") << int(Qt::Key_R) << "BacktestTable";
        QTest::addRow("Alt+Y the chart") << int(Qt::Key_Y) << "BacktestChart";
    }
    void altKeysReachEachControl()
    {
        QFETCH(int, key);
        QFETCH(QString, control);
        Fixture f;
        const auto window = f.window();
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        child<QPushButton>(window.get(), "ChooseFileButton")->setFocus();
        QTest::keyClick(window.get(), Qt::Key(key), Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), control);
    }
};

QTEST_MAIN(TestBacktestWindow)
#include "tst_backtestwindow.moc"
