// The history window opened offscreen from the main window's menu: the journal's rows, sorting, the
// date range, totals, charts, the line shown without a journal, following a growing journal, and export.
#include "FakeRig.h"
#include "account/OrderJournal.h"
#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "platform/Processes.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Fixture : FakeRig
{
    QString journal() const { return dirs.programFile(kOrderJournalFileName); }
};

template <typename T> T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QByteArray fixtureJournal()
{
    return readWholeFile(QFINDTESTDATA("data/OrderJournal.jsonl"), FileErrors::Stream);
}

// The table as shown: loan ids top to bottom.
QStringList loanColumn(QTableView *table)
{
    QStringList ids;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        ids << table->model()->index(row, HistoryTableModel::LoanId).data().toString();
    return ids;
}

QList<qreal> barValues(QChartView *view)
{
    QList<qreal> values;
    const QList<QAbstractSeries *> series = view->chart()->series();
    if (series.isEmpty())
        return values;
    const QBarSet *set = static_cast<QBarSeries *>(series.first())->barSets().value(0);
    for (int i = 0; set && i < set->count(); ++i)
        values << set->at(i);
    return values;
}

HistoryWindow *openFromMenu(TDemoForm &form)
{
    QAction *history = form.findChild<QAction *>(QStringLiteral("History1"));
    if (!history)
        return nullptr;
    history->trigger();
    return form.findChild<HistoryWindow *>(QStringLiteral("HistoryForm"));
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void menuItemComesLastWithItsHint()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const QList<QAction *> items = form.menuBar()->actions();
        QCOMPARE(items.last()->objectName(), QStringLiteral("History1"));
        QCOMPARE(items.last()->text(), QStringLiteral("History"));
        QVERIFY(items.last()->statusTip().contains(QStringLiteral("grade")));
        QCOMPARE(items.last()->toolTip(), items.last()->statusTip());
    }

    void showsTheJournalNewestFirstWithTotalsAndCharts()
    {
        Fixture f;
        writeFileAtomic(f.journal(), fixtureJournal(), FileErrors::Stream);
        TDemoForm form(f.services, f.runner);
        form.show();
        HistoryWindow *window = openFromMenu(form);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QTRY_VERIFY(!window->reading());
        QVERIFY(form.isVisible());

        auto *table = child<QTableView>(window, "HistoryTable");
        QCOMPARE(loanColumn(table), QStringList({"401", "301", "201", "101", "102"}));
        QCOMPARE(table->model()->index(0, HistoryTableModel::Status).data().toString(),
                 QStringLiteral("pending"));
        QCOMPARE(table->model()->index(4, HistoryTableModel::Invested).data().toString(),
                 QStringLiteral("$12.50"));
        QVERIFY(!child<QLabel>(window, "StatusLabel")->isVisible());
        QCOMPARE(child<QLabel>(window, "TotalsLabel")->text(),
                 QStringLiteral("3 notes, $62.50 invested, average rate 11.60%"));
        QCOMPARE(barValues(child<QChartView>(window, "GradeChart")), QList<qreal>({50.0, 12.5}));
        QCOMPARE(barValues(child<QChartView>(window, "MonthChart")), QList<qreal>({37.5, 25.0}));

        // A click on a heading sorts by its values, not by the text shown.
        QTest::mouseClick(
            table->horizontalHeader()->viewport(), Qt::LeftButton, {},
            QPoint(table->horizontalHeader()->sectionViewportPosition(HistoryTableModel::Invested) + 5, 5));
        // Ties keep the journal's newest-first order.
        QCOMPARE(loanColumn(table), QStringList({"401", "201", "102", "301", "101"}));

        // The range narrows rows, totals and charts alike.
        child<QDateEdit>(window, "FromDate")->setDate(QDate(2026, 12, 1));
        child<QDateEdit>(window, "ToDate")->setDate(QDate(2026, 12, 15));
        QCOMPARE(loanColumn(table).size(), 2);
        QCOMPARE(child<QLabel>(window, "TotalsLabel")->text(),
                 QStringLiteral("1 notes, $25.00 invested, average rate 11.50%"));
        QCOMPARE(barValues(child<QChartView>(window, "GradeChart")), QList<qreal>({25.0}));

        QTest::mouseClick(child<QPushButton>(window, "AllDatesButton"), Qt::LeftButton);
        QTRY_COMPARE(loanColumn(table).size(), 5);

        // The menu again brings the same window back.
        window->hide();
        QCOMPARE(openFromMenu(form), window);
        QVERIFY(window->isVisible());
    }

    // A long journal shows its newest orders while the whole is read; the whole then stands, also for an
    // order whose outcome came long after its intent.
    void longJournalEndsWithEveryOrder()
    {
        Fixture f;
        const QDateTime start(QDate(2026, 1, 1), QTime(6, 0, 2), Qt::UTC);
        auto order = [](qint64 loan) {
            return JournalOrder{loan, 25.0, QStringLiteral("B"), QStringLiteral("B1"), QStringLiteral("car"),
                                10.0, 36};
        };
        auto bought = [](qint64 loan) { return JournalConfirmation{loan, 25.0, 25.0, {"ORDER_FULFILLED"}}; };
        QByteArray journal =
            journalIntentLine(QStringLiteral("k0"), start, QStringLiteral("1"), {}, {order(1)});
        constexpr int kOrders = 12000;
        for (int i = 1; i < kOrders; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            const QDateTime at = start.addSecs(i * 60);
            journal += journalIntentLine(key, at, QStringLiteral("1"), {}, {order(i + 1)});
            journal += journalOutcomeLine(key, at.addSecs(1), JournalStatus::answered, i, {bought(i + 1)});
        }
        journal += journalOutcomeLine(QStringLiteral("k0"), start.addSecs(kOrders * 60),
                                      JournalStatus::settled, {}, {bought(1)});
        QVERIFY(journal.size() > 5 * 1024 * 1024);
        writeFileAtomic(f.journal(), journal, FileErrors::Stream);

        TDemoForm form(f.services, f.runner);
        form.show();
        HistoryWindow *window = openFromMenu(form);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), 20000);
        QCoreApplication::processEvents(); // a late newest-orders read must not replace the whole
        auto *table = child<QTableView>(window, "HistoryTable");
        QCOMPARE(table->model()->rowCount(), kOrders);
        QCOMPARE(loanColumn(table).constLast(), QStringLiteral("1"));
        QVERIFY(!child<QLabel>(window, "StatusLabel")->isVisible());
        QCOMPARE(
            child<QLabel>(window, "TotalsLabel")->text(),
            QStringLiteral("%1 notes, $%2.00 invested, average rate 10.00%").arg(kOrders).arg(kOrders * 25));
    }

    void everyControlHasAnAccessibleName()
    {
        Fixture f;
        HistoryWindow window(f.services);
        for (QWidget *widget : window.findChildren<QWidget *>()) {
            if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
                continue; // the parts Qt builds inside a control
            QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
        }
    }

    void noJournalYetSaysSo()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        HistoryWindow *window = openFromMenu(form);
        QVERIFY(window);
        QTRY_VERIFY(!window->reading());
        auto *status = child<QLabel>(window, "StatusLabel");
        QVERIFY(status->isVisible());
        QVERIFY2(status->text().contains(QStringLiteral("No purchases yet")), qPrintable(status->text()));
        QCOMPARE(child<QTableView>(window, "HistoryTable")->model()->rowCount(), 0);
        QCOMPARE(child<QLabel>(window, "TotalsLabel")->text(),
                 QStringLiteral("0 notes, $0.00 invested, average rate -"));
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    void followsTheJournalAsItGrows()
    {
        Fixture f;
        HistoryWindow window(f.services);
        window.show();
        auto *table = child<QTableView>(&window, "HistoryTable");

        // The first line arrives in a new file; its outcome arrives torn, then whole.
        const QDateTime sent(QDate(2026, 12, 16), QTime(6, 0, 2, 125));
        appendJournalLine(f.journal(),
                          journalIntentLine("k1", sent, "1", std::nullopt,
                                            {JournalOrder{55, 25.0, "E", "E1", "car", 21.0, 36}}));
        QTRY_COMPARE(loanColumn(table), QStringList({"55"}));
        QVERIFY(!child<QLabel>(&window, "StatusLabel")->isVisible());

        const QByteArray outcome =
            journalOutcomeLine("k1", sent.addMSecs(400), JournalStatus::answered, 9,
                               {JournalConfirmation{55, 25.0, 25.0, {"ORDER_FULFILLED"}}});
        QFile file(f.journal());
        QVERIFY(file.open(QIODevice::Append));
        file.write(outcome.left(outcome.size() / 2));
        file.flush();
        QTest::qWait(400);
        QCOMPARE(table->model()->index(0, HistoryTableModel::Status).data().toString(),
                 QStringLiteral("pending"));
        file.write(outcome.mid(outcome.size() / 2));
        file.close();
        QTRY_COMPARE(table->model()->index(0, HistoryTableModel::Status).data().toString(),
                     QStringLiteral("bought"));
        QTRY_COMPARE(child<QLabel>(&window, "TotalsLabel")->text(),
                     QStringLiteral("1 notes, $25.00 invested, average rate 21.00%"));
    }

    void exportsTheShownRowsInTheirOrder()
    {
        Fixture f;
        writeFileAtomic(f.journal(), fixtureJournal(), FileErrors::Stream);
        HistoryWindow window(f.services);
        QTRY_VERIFY(!window.reading());
        child<QDateEdit>(&window, "FromDate")->setDate(QDate(2026, 11, 3));
        child<QDateEdit>(&window, "ToDate")->setDate(QDate(2026, 11, 3));
        child<QTableView>(&window, "HistoryTable")
            ->sortByColumn(HistoryTableModel::Invested, Qt::AscendingOrder);

        const QString target = f.dirs.workingFile("out.csv");
        f.dialogs.nextFileNames.enqueue(target);
        QTest::mouseClick(child<QPushButton>(&window, "ExportButton"), Qt::LeftButton);
        QCOMPARE(f.dialogs.fileRequests.last().defaultSuffix, QStringLiteral("csv"));
        const QList<HistoryRow> rows = window.shownRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first().loanId, 102);
        QCOMPARE(readWholeFile(target, FileErrors::Stream), historyCsv(rows));

        // A target that cannot be written: the error is shown and the file there before stays whole.
        const QByteArray before = readWholeFile(target, FileErrors::Stream);
        f.dialogs.nextFileNames.enqueue(target + "/inside-a-file.csv");
        window.exportRows();
        QCOMPARE(f.dialogs.errors.size(), 1);
        QCOMPARE(readWholeFile(target, FileErrors::Stream), before);

        // Cancelled: nothing written, nothing shown.
        window.exportRows();
        QCOMPARE(f.dialogs.errors.size(), 1);
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
