// The history window opened offscreen from the main window's menu: the journal's rows, sorting, the
// date range, totals, charts, the line shown without a journal, following a growing journal, export,
// and the choice of whose orders are shown.
#include "FakeRig.h"
#include "account/AccountSettings.h"
#include "account/OrderJournal.h"
#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "platform/Processes.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kAccount = QStringLiteral("1234678");
const QString kOther = QStringLiteral("5550001");
const QString kReal = QStringLiteral("https://api.lendingclub.com");
const QString kMarket = QStringLiteral("http://127.0.0.1:8080");

struct Fixture : FakeRig
{
    // The settings as the main window saves them, so that the journal's orders are the current account's.
    Fixture() { saveAccount(kAccount.toLatin1()); }
    void saveAccount(const QByteArray &account)
    {
        writeAccountSettings(dirs, {"key", account, "v1", "6789123", "25", "100"});
    }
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

// One one-note order of `account` at `service` (none: a line from before the service was kept) on a day of
// November 2026, bought unless it is still open.
QByteArray orderLines(int day, const QString &account, const QString &service, qint64 loan, bool bought)
{
    const QString key = QStringLiteral("k%1").arg(loan);
    const QDateTime at(QDate(2026, 11, day), QTime(6, 0, 2));
    QByteArray lines = journalIntentLine(key, at, account, std::nullopt,
                                         {JournalOrder{loan, 25.0, "B", "B1", "car", 10.0, 36}}, service);
    if (bought)
        lines += journalOutcomeLine(key, at.addSecs(1), JournalStatus::answered, loan,
                                    {JournalConfirmation{loan, 25.0, 25.0, {"ORDER_FULFILLED"}}});
    return lines;
}

// Two accounts at two services; the oldest order of each account has no service.
QByteArray twoAccountsJournal()
{
    return orderLines(1, kAccount, {}, 11, true) + orderLines(2, kAccount, kReal, 12, true) +
           orderLines(3, kAccount, kMarket, 13, true) + orderLines(4, kOther, kReal, 14, true) +
           orderLines(5, kOther, {}, 15, false);
}

QString ownerOf(const QString &account, const QString &service)
{
    return QStringLiteral("Account %1 at %2").arg(account, service);
}

// Picks an entry the way a keyboard user does: arrow keys on the focused choice.
void choose(QComboBox *combo, const QString &label)
{
    const int target = combo->findText(label);
    QVERIFY2(target >= 0, qPrintable(label));
    combo->setFocus();
    for (int guard = combo->count(); combo->currentIndex() != target && guard > 0; --guard)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(combo->currentIndex(), target);
}

// The loan ids of an exported CSV, in its order.
QStringList exportedLoans(Fixture &f, HistoryWindow &window)
{
    const QString target = f.dirs.workingFile("shown.csv");
    f.dialogs.nextFileNames.enqueue(target);
    window.exportRows();
    QStringList ids;
    const QList<QByteArray> lines = readWholeFile(target, FileErrors::Stream).split('\n');
    for (const QByteArray &line : lines.mid(1))
        if (!line.trimmed().isEmpty())
            ids << QString::fromLatin1(line.split(',').value(1));
    return ids;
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
        QCOMPARE(items.last()->text().remove(QLatin1Char('&')), QStringLiteral("History")); // as shown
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
        QByteArray journal = journalIntentLine(QStringLiteral("k0"), start, kAccount, {}, {order(1)});
        constexpr int kOrders = 12000;
        for (int i = 1; i < kOrders; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            const QDateTime at = start.addSecs(i * 60);
            journal += journalIntentLine(key, at, kAccount, {}, {order(i + 1)});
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
                          journalIntentLine("k1", sent, kAccount, std::nullopt,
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

    // Whose orders are shown when the window opens: the saved account at the service the tools use now,
    // or all of them, said why, when either cannot be known.
    void showsTheCurrentAccountAndServiceFirst_data()
    {
        QTest::addColumn<QByteArray>("companion"); // empty: no Companion.cfg
        QTest::addColumn<QByteArray>("account");   // empty: no config.txt
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("loans");
        QTest::addColumn<QString>("totals");
        QTest::addColumn<QString>("status"); // a part of the line shown; empty: no line

        const QString two = QStringLiteral("2 notes, $50.00 invested, average rate 10.00%");
        const QString all = QStringLiteral("4 notes, $100.00 invested, average rate 10.00%");
        QTest::addRow("saved account at the real service, with its old orders")
            << QByteArray() << kAccount.toLatin1() << ownerOf(kAccount, kReal) << QStringList{"12", "11"}
            << two << QString();
        QTest::addRow("saved account at the local market, with its old orders")
            << QByteArray("base=http://127.0.0.1:8080\n") << kAccount.toLatin1() << ownerOf(kAccount, kMarket)
            << QStringList{"13", "11"} << two << QString();
        QTest::addRow("another saved account")
            << QByteArray() << kOther.toLatin1() << ownerOf(kOther, kReal) << QStringList{"15", "14"}
            << QStringLiteral("1 notes, $25.00 invested, average rate 10.00%") << QString();
        QTest::addRow("Companion.cfg unusable: all, and why")
            << QByteArray("base=ftp://example.com\n") << kAccount.toLatin1() << kAllOwnersLabel
            << QStringList{"15", "14", "13", "12", "11"} << all
            << QStringLiteral("Companion.cfg: base must be an http or https address");
        QTest::addRow("no settings saved: all, and why")
            << QByteArray() << QByteArray() << kAllOwnersLabel << QStringList{"15", "14", "13", "12", "11"}
            << all << QStringLiteral("No account number is saved in config.txt");
    }

    void showsTheCurrentAccountAndServiceFirst()
    {
        QFETCH(QByteArray, companion);
        QFETCH(QByteArray, account);
        QFETCH(QString, choice);
        QFETCH(QStringList, loans);
        QFETCH(QString, totals);
        QFETCH(QString, status);

        Fixture f;
        if (account.isEmpty())
            QVERIFY(QFile::remove(f.dirs.workingFile(kConfigFileName)));
        else
            f.saveAccount(account);
        if (!companion.isEmpty())
            writeFileAtomic(f.dirs.programFile("Companion.cfg"), companion, FileErrors::Stream);
        writeFileAtomic(f.journal(), twoAccountsJournal(), FileErrors::Stream);

        HistoryWindow window(f.services);
        window.show();
        QTRY_VERIFY(!window.reading());
        auto *owner = child<QComboBox>(&window, "OrdersOf");
        QCOMPARE(owner->accessibleName(), QStringLiteral("Orders of"));
        QCOMPARE(owner->currentText(), choice);
        QCOMPARE(owner->itemText(owner->count() - 1), kAllOwnersLabel);
        QCOMPARE(loanColumn(child<QTableView>(&window, "HistoryTable")), loans);
        QCOMPARE(child<QLabel>(&window, "TotalsLabel")->text(), totals);
        auto *line = child<QLabel>(&window, "StatusLabel");
        QCOMPARE(line->isVisible(), !status.isEmpty());
        if (!status.isEmpty()) {
            QVERIFY2(line->text().contains(status), qPrintable(line->text()));
            QVERIFY2(line->text().contains(QStringLiteral("every account and service are shown")),
                     qPrintable(line->text()));
        }
    }

    // The choice switches the rows, and with them the totals, the charts and what is exported.
    void choosingAnotherAccountOrServiceOrAll_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("loans");
        QTest::addColumn<QString>("totals");
        QTest::addColumn<QList<qreal>>("byMonth");

        QTest::addRow("the current account at the local market")
            << ownerOf(kAccount, kMarket) << QStringList{"13"}
            << QStringLiteral("1 notes, $25.00 invested, average rate 10.00%") << QList<qreal>{25.0};
        QTest::addRow("another account at the real service")
            << ownerOf(kOther, kReal) << QStringList{"15", "14"}
            << QStringLiteral("1 notes, $25.00 invested, average rate 10.00%") << QList<qreal>{25.0};
        QTest::addRow("all accounts and services")
            << kAllOwnersLabel << QStringList{"15", "14", "13", "12", "11"}
            << QStringLiteral("4 notes, $100.00 invested, average rate 10.00%") << QList<qreal>{100.0};
    }

    void choosingAnotherAccountOrServiceOrAll()
    {
        QFETCH(QString, choice);
        QFETCH(QStringList, loans);
        QFETCH(QString, totals);
        QFETCH(QList<qreal>, byMonth);

        Fixture f;
        writeFileAtomic(f.journal(), twoAccountsJournal(), FileErrors::Stream);
        HistoryWindow window(f.services);
        window.show();
        QTRY_VERIFY(!window.reading());
        auto *owner = child<QComboBox>(&window, "OrdersOf");
        auto *table = child<QTableView>(&window, "HistoryTable");
        QCOMPARE(owner->currentText(), ownerOf(kAccount, kReal));
        QCOMPARE(loanColumn(table), QStringList({"12", "11"}));

        choose(owner, choice);
        QCOMPARE(loanColumn(table), loans);
        QCOMPARE(child<QLabel>(&window, "TotalsLabel")->text(), totals);
        QCOMPARE(barValues(child<QChartView>(&window, "MonthChart")), byMonth);
        QCOMPARE(exportedLoans(f, window), loans);

        // Back to the current account and service.
        choose(owner, ownerOf(kAccount, kReal));
        QCOMPARE(loanColumn(table), QStringList({"12", "11"}));
        QCOMPARE(child<QLabel>(&window, "TotalsLabel")->text(),
                 QStringLiteral("2 notes, $50.00 invested, average rate 10.00%"));
    }

    // A choice made stays while the buyer appends and the window reads the journal again, also when the
    // journal brings an account not seen before, and when the window is opened again from the menu.
    void theChoiceSurvivesReloads()
    {
        Fixture f;
        writeFileAtomic(f.journal(), twoAccountsJournal(), FileErrors::Stream);
        TDemoForm form(f.services, f.runner);
        HistoryWindow *window = openFromMenu(form);
        QVERIFY(window);
        QTRY_VERIFY(!window->reading());
        auto *owner = child<QComboBox>(window, "OrdersOf");
        auto *table = child<QTableView>(window, "HistoryTable");
        choose(owner, ownerOf(kOther, kReal));
        QCOMPARE(loanColumn(table), QStringList({"15", "14"}));

        appendJournalLine(f.journal(), orderLines(6, kAccount, kReal, 16, true));
        appendJournalLine(f.journal(), orderLines(7, kOther, kReal, 17, true));
        appendJournalLine(f.journal(), orderLines(8, QStringLiteral("9000"), kReal, 18, true));
        QTRY_VERIFY(owner->findText(ownerOf(QStringLiteral("9000"), kReal)) >= 0);
        QTRY_COMPARE(loanColumn(table), QStringList({"17", "15", "14"}));
        QCOMPARE(owner->currentText(), ownerOf(kOther, kReal));
        QCOMPARE(child<QLabel>(window, "TotalsLabel")->text(),
                 QStringLiteral("2 notes, $50.00 invested, average rate 10.00%"));

        window->hide();
        QCOMPARE(openFromMenu(form), window);
        QTRY_VERIFY(!window->reading());
        QCOMPARE(owner->currentText(), ownerOf(kOther, kReal));
        QCOMPARE(loanColumn(table), QStringList({"17", "15", "14"}));

        // "All" is kept as well.
        choose(owner, kAllOwnersLabel);
        appendJournalLine(f.journal(), orderLines(9, kAccount, kMarket, 19, true));
        QTRY_COMPARE(loanColumn(table).value(0), QStringLiteral("19"));
        QCOMPARE(owner->currentText(), kAllOwnersLabel);
        QCOMPARE(loanColumn(table), QStringList({"19", "18", "17", "16", "15", "14", "13", "12", "11"}));
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
