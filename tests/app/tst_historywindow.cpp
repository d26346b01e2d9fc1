// The history window opened offscreen from the main window's menu: the journal's rows, sorting, the
// date range, totals, charts, the line shown without a journal, following a growing journal, export,
// and the choice of whose orders are shown.
#include "Dollars.h"
#include "FakeRig.h"
#include "FocusShown.h"
#include "JournalText.h"
#include "LocalZone.h"
#include "Palettes.h"
#include "account/AccountSettings.h"
#include "account/OrderJournal.h"
#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "platform/Processes.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <cmath>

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
    QByteArray lines =
        journalIntentLine(key, at, account, std::nullopt,
                          {JournalOrder{loan, dollars(25.0), "B", "B1", "car", 10.0, 36}}, service);
    if (bought)
        lines += journalOutcomeLine(
            key, at.addSecs(1), JournalStatus::answered, loan,
            {JournalConfirmation{loan, dollars(25.0), dollars(25.0), {"ORDER_FULFILLED"}}});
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

// The user's locale for as long as the object lives.
struct DefaultLocale
{
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(before); }
    QLocale before;
};

// An environment variable set for as long as the object lives.
struct EnvironmentValue
{
    EnvironmentValue(const char *name, const QByteArray &value)
        : name(name), had(qEnvironmentVariableIsSet(name)), before(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (had)
            qputenv(name, before);
        else
            qunsetenv(name);
    }
    const char *name;
    bool had;
    QByteArray before;
};

// One bought order a month from `first` on, of a few hundred dollars more each month.
QByteArray monthlyJournal(QDate first, int months)
{
    QByteArray bytes;
    for (int i = 0; i < months; ++i) {
        const qint64 loan = 1000 + i;
        const double amount = 1000 + 50 * i;
        const QString key = QStringLiteral("m%1").arg(i);
        const QDateTime at(first.addMonths(i), QTime(6, 0, 2));
        bytes += journalIntentLine(key, at, kAccount, std::nullopt,
                                   {JournalOrder{loan, dollars(amount), "B", "B1", "car", 10.0, 36}});
        bytes += journalOutcomeLine(
            key, at.addSecs(1), JournalStatus::answered, loan,
            {JournalConfirmation{loan, dollars(amount), dollars(amount), {"ORDER_FULFILLED"}}});
    }
    return bytes;
}

// The texts a chart draws below its plot area (the categories) and left of it (the values), as drawn:
// cut short where they did not fit. A label drawn as nothing (zero-width spaces) is not counted.
struct DrawnLabels
{
    QStringList under, beside, all;
    QList<QRectF> underBoxes; // left to right
};

bool blank(const QString &text)
{
    return QString(text).remove(QChar(0x200B)).trimmed().isEmpty();
}

DrawnLabels drawnLabels(QChartView *view)
{
    const QRectF plot = view->chart()->plotArea();
    QList<std::pair<qreal, QString>> beside;         // bottom to top
    QList<std::tuple<qreal, QString, QRectF>> under; // left to right
    DrawnLabels drawn;
    for (QGraphicsItem *item : view->scene()->items()) {
        const auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (!text || !text->isVisible() || blank(text->toPlainText()))
            continue;
        const QRectF box = text->sceneBoundingRect();
        drawn.all << text->toPlainText();
        if (box.top() >= plot.bottom() - 1 && box.center().x() > plot.left() &&
            box.center().x() < plot.right())
            under.append({box.center().x(), text->toPlainText(), box});
        else if (box.right() <= plot.left() + 1 && box.bottom() > plot.top() - box.height() &&
                 box.top() < plot.bottom() + box.height())
            beside.append({-box.center().y(), text->toPlainText()});
    }
    std::sort(under.begin(), under.end(),
              [](const auto &a, const auto &b) { return std::get<0>(a) < std::get<0>(b); });
    std::sort(beside.begin(), beside.end());
    for (const auto &[x, text, box] : under) {
        drawn.under << text;
        drawn.underBoxes << box;
    }
    for (const auto &[y, text] : beside)
        drawn.beside << text;
    return drawn;
}

// Empty when the categories drawn are whole, in their order, apart from each other and from the value
// axis, and nothing else is cut short; else what is not.
QString unreadable(QChartView *view)
{
    auto *x = qobject_cast<QBarCategoryAxis *>(view->chart()->axes(Qt::Horizontal).value(0));
    if (!x)
        return QStringLiteral("no categories");
    const DrawnLabels drawn = drawnLabels(view);
    for (const QString &text : drawn.all)
        if (text.contains(QLatin1String("...")) || text.contains(QChar(0x2026)))
            return QStringLiteral("cut short: ") + text;
    QStringList categories = x->categories();
    categories.removeIf(blank);
    if (categories.isEmpty())
        return QStringLiteral("no category labelled");
    if (drawn.under != categories)
        return QStringLiteral("drawn %1 for %2").arg(drawn.under.join(u'|'), categories.join(u'|'));
    const QRectF plot = view->chart()->plotArea();
    for (qsizetype i = 0; i < drawn.underBoxes.size(); ++i) {
        const QRectF &box = drawn.underBoxes.at(i);
        if (box.left() < plot.left() - 2 || box.right() > view->width())
            return QStringLiteral("%1 beyond the plot's sides").arg(drawn.under.at(i));
        if (i > 0 && box.left() < drawn.underBoxes.at(i - 1).right())
            return QStringLiteral("%1 over %2").arg(drawn.under.at(i), drawn.under.at(i - 1));
    }
    return {};
}

// Empty when the value axis starts at 0 and steps by 1, 2, 2.5 or 5 times a power of ten, each tick drawn
// as dollars with the user's thousands separator; else what is wrong.
QString unroundTicks(QChartView *view)
{
    const auto *y = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).value(0));
    if (!y || y->tickCount() < 2 || y->min() != 0)
        return QStringLiteral("no value axis from 0");
    const double step = y->max() / (y->tickCount() - 1);
    const double power = std::pow(10.0, std::floor(std::log10(step)));
    const double factor = step / power;
    bool round = false;
    for (double nice : {1.0, 2.0, 2.5, 5.0, 10.0})
        round = round || std::abs(factor - nice) < 1e-9;
    if (!round)
        return QStringLiteral("a step of %1").arg(step);
    QStringList expected;
    for (int i = 0; i < y->tickCount(); ++i)
        expected << QLatin1Char('$') + QLocale().toString(i * step, 'f', step == std::floor(step) ? 0 : 2);
    const QStringList drawn = drawnLabels(view).beside;
    if (drawn != expected)
        return QStringLiteral("drawn %1, not %2").arg(drawn.join(u'|'), expected.join(u'|'));
    return {};
}

QStringList categoriesOf(QChartView *view)
{
    auto *x = qobject_cast<QBarCategoryAxis *>(view->chart()->axes(Qt::Horizontal).value(0));
    return x ? x->categories() : QStringList();
}

// The loans of the selected rows, top to bottom.
QStringList selectedLoans(QTableView *table)
{
    QStringList ids;
    QModelIndexList rows = table->selectionModel()->selectedRows(HistoryTableModel::LoanId);
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex &index : rows)
        ids << index.data().toString();
    return ids;
}

// The control that holds the focus: the focused widget or the named control it is a part of.
QString focusedControl()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return w->objectName();
    return QStringLiteral("(none)");
}

// The window shown and active, so that its keys reach it, with the fixture's journal read.
void showActive(HistoryWindow &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(!window.reading());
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

    // The charts take the desktop's colours, also when they change with the window open: background, title,
    // axes and their labels, and the line shown in place of an empty chart's axes.
    void chartsFollowThePalette_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("empty");
        QTest::addRow("light") << lightPalette() << false;
        QTest::addRow("dark") << darkPalette() << false;
        QTest::addRow("dark, no purchases") << darkPalette() << true;
    }

    void chartsFollowThePalette()
    {
        QFETCH(QPalette, palette);
        QFETCH(bool, empty);
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        Fixture f;
        if (!empty)
            writeFileAtomic(f.journal(), fixtureJournal(), FileErrors::Stream);
        TDemoForm form(f.services, f.runner);
        form.show();
        HistoryWindow *window = openFromMenu(form);
        QVERIFY(window);
        QTRY_VERIFY(!window->reading());
        QApplication::setPalette(palette);
        QCoreApplication::processEvents(); // the change reaches the widgets as posted events
        const QColor base = palette.color(QPalette::Base), text = palette.color(QPalette::Text);
        for (const char *name : {"GradeChart", "MonthChart"}) {
            auto *view = child<QChartView>(window, name);
            QChart *chart = view->chart();
            QCOMPARE(chart->backgroundBrush().color(), base);
            QCOMPARE(chart->titleBrush().color(), text);
            QCOMPARE(chart->axes().isEmpty(), empty);
            for (QAbstractAxis *axis : chart->axes()) {
                QCOMPARE(axis->labelsBrush().color(), text);
                QCOMPARE(axis->linePenColor(), text);
            }
            if (empty) {
                const QGraphicsTextItem *line = nullptr;
                for (QGraphicsItem *item : view->scene()->items())
                    if (auto *shown = dynamic_cast<QGraphicsTextItem *>(item);
                        shown && shown->isVisible() &&
                        shown->toPlainText() == QStringLiteral("No purchases yet"))
                        line = shown;
                QVERIFY(line);
                QCOMPARE(line->defaultTextColor(), text);
            }
            // Measured on the pixels: the title and labels read on the chart's background.
            const QImage drawn = view->grab().toImage();
            QCOMPARE(drawn.pixelColor(drawn.width() / 2, int(chart->plotArea().top()) + 2), base);
            const QColor ink = strongestInk(drawn, base);
            QVERIFY2(contrastRatio(ink, base) >= kReadableContrast,
                     qPrintable(QStringLiteral("%1 on %2").arg(ink.name(), base.name())));
        }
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
                 QStringLiteral("1 note, $25.00 invested, average rate 11.50%"));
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
            return JournalOrder{
                loan, dollars(25.0), QStringLiteral("B"), QStringLiteral("B1"), QStringLiteral("car"), 10.0,
                36};
        };
        auto bought = [](qint64 loan) {
            return JournalConfirmation{loan, dollars(25.0), dollars(25.0), {"ORDER_FULFILLED"}};
        };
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
        QCOMPARE(child<QLabel>(window, "TotalsLabel")->text(),
                 QStringLiteral("%1 notes, $%2.00 invested, average rate 10.00%")
                     .arg(kOrders)
                     .arg(QLocale().toString(kOrders * 25)));
    }

    // From the table Tab moves on, through every control in the order they are laid out, and back to
    // the table; Shift+Tab walks the same way back. The table's current cell stays where it was.
    void tabReachesEveryControlInLayoutOrder_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("visited");
        const QStringList forward{"GradeChart", "MonthChart",     "OrdersOf",     "FromDate",
                                  "ToDate",     "AllDatesButton", "ExportButton", "HistoryTable"};
        QStringList backward(forward.crbegin() + 1, forward.crend());
        backward << "HistoryTable";
        QTest::addRow("Tab") << int(Qt::Key_Tab) << forward;
        QTest::addRow("Shift+Tab") << int(Qt::Key_Backtab) << backward;
    }

    void tabReachesEveryControlInLayoutOrder()
    {
        QFETCH(int, key);
        QFETCH(QStringList, visited);
        Fixture f;
        writeFileAtomic(f.journal(), fixtureJournal(), FileErrors::Stream);
        HistoryWindow window(f.services);
        showActive(window);
        auto *table = child<QTableView>(&window, "HistoryTable");
        table->setFocus();
        const QModelIndex cell = table->model()->index(1, HistoryTableModel::Grade);
        table->setCurrentIndex(cell);

        // A date's year, month and day take a Tab each before the next control.
        QStringList seen;
        for (int i = 0; i < 3 * visited.size() && (seen.isEmpty() || seen.last() != "HistoryTable"); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            if (seen.isEmpty() || seen.last() != focusedControl())
                seen << focusedControl();
        }
        QCOMPARE(seen.join(u' '), visited.join(u' '));
        QCOMPARE(table->currentIndex(), cell);
    }

    // Every control is reached by Alt and a letter, from anywhere in the window.
    // (A button's letter presses it and leaves the focus where it was.)
    void altLettersReachEveryControl_data()
    {
        QTest::addColumn<int>("letter");
        QTest::addColumn<QString>("control");
        QTest::addRow("Orders of") << int(Qt::Key_O) << "OrdersOf";
        QTest::addRow("From") << int(Qt::Key_F) << "FromDate";
        QTest::addRow("To") << int(Qt::Key_T) << "ToDate";
        QTest::addRow("All Dates") << int(Qt::Key_A) << "HistoryTable";
        QTest::addRow("Export CSV") << int(Qt::Key_E) << "HistoryTable";
        QTest::addRow("Notes ordered") << int(Qt::Key_N) << "HistoryTable";
        QTest::addRow("grade chart") << int(Qt::Key_G) << "GradeChart";
        QTest::addRow("month chart") << int(Qt::Key_M) << "MonthChart";
    }

    void altLettersReachEveryControl()
    {
        QFETCH(int, letter);
        QFETCH(QString, control);
        Fixture f;
        writeFileAtomic(f.journal(), fixtureJournal(), FileErrors::Stream);
        HistoryWindow window(f.services);
        showActive(window);
        auto *from = child<QDateEdit>(&window, "FromDate");
        from->setDate(QDate(2026, 12, 1));
        child<QWidget>(&window,
                       QTest::currentDataTag() == QByteArray("Notes ordered") ? "ToDate" : "HistoryTable")
            ->setFocus();

        QTest::keyClick(QApplication::focusWidget(), Qt::Key(letter), Qt::AltModifier);
        QTRY_COMPARE(focusedControl(), control);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag == "All Dates")
            QTRY_COMPARE(from->date(), QDate(2026, 11, 3));
        else
            QCOMPARE(from->date(), QDate(2026, 12, 1));
        QTRY_COMPARE(f.dialogs.fileRequests.size(), tag == "Export CSV" ? 1 : 0);
    }

    // The table and the charts show the focus around their whole edge.
    void focusShownOnTableAndCharts_data()
    {
        QTest::addColumn<QString>("control");
        for (const char *name : {"HistoryTable", "GradeChart", "MonthChart"})
            QTest::addRow("%s", name) << name;
    }

    void focusShownOnTableAndCharts()
    {
        QFETCH(QString, control);
        Fixture f;
        writeFileAtomic(f.journal(), fixtureJournal(), FileErrors::Stream);
        HistoryWindow window(f.services);
        showActive(window);
        const double changed = edgeChangedByFocus(child<QWidget>(&window, qPrintable(control)),
                                                  child<QWidget>(&window, "OrdersOf"));
        QVERIFY2(changed > 0.6, qPrintable(QString::number(changed)));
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
        // The charts say so too, with no axis of made-up amounts.
        for (const char *name : {"GradeChart", "MonthChart"}) {
            auto *chart = child<QChartView>(window, name);
            QVERIFY(chart->chart()->axes().isEmpty());
            QTRY_VERIFY(drawnLabels(chart).all.contains(QStringLiteral("No purchases yet")));
            const QStringList drawn = drawnLabels(chart).all;
            QVERIFY2(!drawn.join(u'|').contains(u'$'), qPrintable(drawn.join(u'|')));
            QCOMPARE(chart->accessibleDescription(), QStringLiteral("No purchases yet"));
        }
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // Bids a service settles after the order: their requested dollars and the word pending, never $0.00,
    // and totals that count them apart from what was invested.
    void pendingBidsInTheTable_data()
    {
        QTest::addColumn<QByteArray>("outcomes");
        QTest::addColumn<QStringList>("invested"); // the Invested column, top to bottom
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<QString>("totals");

        const QDateTime at(QDate(2026, 12, 16), QTime(6, 0, 5));
        const auto bid = [](qint64 loan, double invested, const char *state) {
            return JournalConfirmation{loan, dollars(25), dollars(invested), {QString::fromLatin1(state)}};
        };
        const QByteArray allPending = journalOutcomeLine(
            "p", at, JournalStatus::pending, std::nullopt,
            {bid(1, 0, "PENDING"), bid(2, 0, "PENDING"), bid(3, 0, "PENDING")}, {}, "ord-7");
        QTest::addRow("every bid pending")
            << allPending << QStringList{"pending", "pending", "pending"}
            << QStringList{"pending", "pending", "pending"}
            << QStringLiteral("0 notes, $0.00 invested, average rate -, $75.00 pending on 3 listings");
        QTest::addRow("placed, expired and pending")
            << journalOutcomeLine("p", at, JournalStatus::pending, std::nullopt,
                                  {bid(1, 25, "INVESTED"), bid(2, 0, "EXPIRED"), bid(3, 0, "PENDING")}, {},
                                  "ord-7")
            << QStringList{"$25.00", "$0.00", "pending"} << QStringList{"bought", "not bought", "pending"}
            << QStringLiteral("1 note, $25.00 invested, average rate 10.00%, $25.00 pending on 1 listing");
        QTest::addRow("settled by the next run")
            << allPending + journalOutcomeLine(
                                "p", at.addDays(1), JournalStatus::settled, std::nullopt,
                                {bid(1, 25, "INVESTED"), bid(2, 0, "EXPIRED"), bid(3, 12.5, "INVESTED")}, {},
                                "ord-7", "order")
            << QStringList{"$25.00", "$0.00", "$12.50"} << QStringList{"bought", "not bought", "bought"}
            << QStringLiteral("2 notes, $37.50 invested, average rate 10.00%");
    }

    void pendingBidsInTheTable()
    {
        QFETCH(QByteArray, outcomes);
        QFETCH(QStringList, invested);
        QFETCH(QStringList, status);
        QFETCH(QString, totals);

        Fixture f;
        QList<JournalOrder> orders;
        for (qint64 loan : {1, 2, 3})
            orders << JournalOrder{loan, dollars(25), "B", "B1", "car", 10.0, 36};
        const QDateTime at(QDate(2026, 12, 16), QTime(6, 0, 2));
        writeFileAtomic(f.journal(), journalIntentLine("p", at, kAccount, std::nullopt, orders) + outcomes,
                        FileErrors::Stream);
        HistoryWindow window(f.services);
        QTRY_VERIFY(!window.reading());
        auto *table = child<QTableView>(&window, "HistoryTable");
        QCOMPARE(loanColumn(table), QStringList({"1", "2", "3"}));
        QStringList requestedShown, investedShown, statusShown;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            requestedShown << table->model()->index(row, HistoryTableModel::Requested).data().toString();
            investedShown << table->model()->index(row, HistoryTableModel::Invested).data().toString();
            statusShown << table->model()->index(row, HistoryTableModel::Status).data().toString();
        }
        QCOMPARE(requestedShown, QStringList({"$25.00", "$25.00", "$25.00"}));
        QCOMPARE(investedShown, invested);
        QCOMPARE(statusShown, status);
        QCOMPARE(child<QLabel>(&window, "TotalsLabel")->text(), totals);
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
                                            {JournalOrder{55, dollars(25.0), "E", "E1", "car", 21.0, 36}}));
        QTRY_COMPARE(loanColumn(table), QStringList({"55"}));
        QVERIFY(!child<QLabel>(&window, "StatusLabel")->isVisible());

        const QByteArray outcome =
            journalOutcomeLine("k1", sent.addMSecs(400), JournalStatus::answered, 9,
                               {JournalConfirmation{55, dollars(25.0), dollars(25.0), {"ORDER_FULFILLED"}}});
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
                     QStringLiteral("1 note, $25.00 invested, average rate 21.00%"));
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
        QCOMPARE(
            readWholeFile(target, FileErrors::Stream),
            QByteArray("time,loan id,grade,rate,purpose,requested,invested,status\r\n"
                       "2026-11-03T06:00:02.125-08:00,102,C,14.00,debt_consolidation,50.00,12.50,bought\r\n"
                       "2026-11-03T06:00:02.125-08:00,101,B,10.50,credit_card,25.00,25.00,bought\r\n"));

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
            << QStringLiteral("1 note, $25.00 invested, average rate 10.00%") << QString();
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
            << QStringLiteral("1 note, $25.00 invested, average rate 10.00%") << QList<qreal>{25.0};
        QTest::addRow("another account at the real service")
            << ownerOf(kOther, kReal) << QStringList{"15", "14"}
            << QStringLiteral("1 note, $25.00 invested, average rate 10.00%") << QList<qreal>{25.0};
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
    // Months grouped into quarters or years as the width asks, at the window's own size and its smallest:
    // every category drawn whole within its slot, and the values at round amounts.
    void monthChartReadableAtAnySize_data()
    {
        QTest::addColumn<int>("months");
        QTest::addColumn<QSize>("screen"); // the window as opened there; none: at its smallest
        for (int months : {2, 6, 13, 24, 120}) {
            QTest::addRow("%d months, window as opened on 1920x1080", months) << months << QSize(1920, 1050);
            QTest::addRow("%d months, window as opened on 1024x768", months) << months << QSize(1024, 740);
            QTest::addRow("%d months, window at its smallest", months) << months << QSize();
        }
    }

    void monthChartReadableAtAnySize()
    {
        QFETCH(int, months);
        QFETCH(QSize, screen);
        const bool smallest = !screen.isValid();

        Fixture f;
        writeFileAtomic(f.journal(), monthlyJournal(QDate(2024, 12, 15).addMonths(-months + 1), months),
                        FileErrors::Stream);
        HistoryWindow window(f.services);
        window.resize(smallest ? QSize(1, 1) : HistoryWindow::openingSize(screen));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The whole window fits the screen.
        if (!smallest)
            QVERIFY2(window.frameGeometry().width() <= screen.width() && window.height() <= screen.height(),
                     qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
        QTRY_VERIFY(!window.reading());
        auto *chart = child<QChartView>(&window, "MonthChart");
        QTRY_VERIFY2(unreadable(chart).isEmpty(), qPrintable(unreadable(chart)));

        // Drawn as a person sees it.
        const QPixmap shot = chart->grab();
        QVERIFY(!shot.isNull());
        if (const QByteArray folder = qgetenv("QUORVANE_CHART_SHOTS"); !folder.isEmpty())
            shot.save(
                QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(folder), QTest::currentDataTag()));
        QVERIFY2(unreadable(chart).isEmpty(), qPrintable(unreadable(chart)));
        QVERIFY2(unroundTicks(chart).isEmpty(), qPrintable(unroundTicks(chart)));
        // The grade chart is laid out after the month chart: waited for as that one is.
        auto *grades = child<QChartView>(&window, "GradeChart");
        QTRY_VERIFY2(unroundTicks(grades).isEmpty(), qPrintable(unroundTicks(grades)));

        // The bars still hold every dollar, and the title says what a bar spans.
        double total = 0;
        for (qreal value : barValues(chart))
            total += value;
        QCOMPARE(total, months * 1000.0 + 50.0 * months * (months - 1) / 2);
        const QString title = chart->chart()->title();
        const int bars = int(categoriesOf(chart).size());
        if (title == QLatin1String("Invested by month"))
            QCOMPARE(bars, months);
        else
            QVERIFY2(title.startsWith(QLatin1String("Invested by ")) && bars < months, qPrintable(title));
        // Up to two years are shown month by month at the window's size, and the name says what is shown.
        if (months <= 24 && !smallest)
            QCOMPARE(title, QStringLiteral("Invested by month"));
        QCOMPARE(chart->accessibleName(), QStringLiteral("Dollars i") + title.mid(1));
    }

    // Ticks at round amounts with the user's thousands separator; the figures for a screen reader,
    // following the journal.
    void chartsTellTheirFigures_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<QString>("byGrade");
        QTest::addColumn<QString>("byGradeLater");
        QTest::addColumn<QString>("byMonthLater");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("totals");

        QTest::addRow("United States")
            << QLocale(QLocale::English, QLocale::UnitedStates)
            << QStringList{"$0", "$250", "$500", "$750", "$1,000", "$1,250"} << "A: $1,250; B: $300"
            << "A: $1,250; B: $300; C: $25.50"
            << "Nov 2026: $1,550; Dec 2026: $25.50"
            << "$1,250.00"
            << "2 notes, $1,550.00 invested, average rate 10.00%";
        QTest::addRow("Germany") << QLocale(QLocale::German, QLocale::Germany)
                                 << QStringList{"$0", "$250", "$500", "$750", "$1.000", "$1.250"}
                                 << "A: $1.250; B: $300"
                                 << "A: $1.250; B: $300; C: $25,50"
                                 << "Nov 2026: $1.550; Dec 2026: $25,50"
                                 << "$1.250,00"
                                 << "2 notes, $1.550,00 invested, average rate 10.00%";
    }

    void chartsTellTheirFigures()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, ticks);
        QFETCH(QString, byGrade);
        QFETCH(QString, byGradeLater);
        QFETCH(QString, byMonthLater);
        QFETCH(QString, cell);
        QFETCH(QString, totals);

        const DefaultLocale user(locale);
        Fixture f;
        auto bought = [](int day, qint64 loan, const char *grade, double amount) {
            const QString key = QStringLiteral("g%1").arg(loan);
            const QDateTime at(QDate(2026, 11, day), QTime(6, 0, 2));
            return journalIntentLine(key, at, kAccount, std::nullopt,
                                     {JournalOrder{loan, dollars(amount), grade, {}, "car", 10.0, 36}}) +
                   journalOutcomeLine(
                       key, at.addSecs(1), JournalStatus::answered, loan,
                       {JournalConfirmation{loan, dollars(amount), dollars(amount), {"ORDER_FULFILLED"}}});
        };
        writeFileAtomic(f.journal(), bought(1, 1, "A", 1250) + bought(2, 2, "B", 300), FileErrors::Stream);
        HistoryWindow window(f.services);
        window.show();
        QTRY_VERIFY(!window.reading());
        auto *grades = child<QChartView>(&window, "GradeChart");
        auto *months = child<QChartView>(&window, "MonthChart");
        QCOMPARE(grades->accessibleName(), QStringLiteral("Dollars invested by grade"));
        QCOMPARE(months->accessibleName(), QStringLiteral("Dollars invested by month"));
        QCOMPARE(grades->accessibleDescription(), byGrade);
        QTRY_COMPARE(drawnLabels(grades).beside.size(), ticks.size());
        QCOMPARE(drawnLabels(grades).beside, ticks);
        // The table and the totals group thousands alike.
        QCOMPARE(
            child<QTableView>(&window, "HistoryTable")->model()->index(1, HistoryTableModel::Invested).data(),
            cell);
        QCOMPARE(child<QLabel>(&window, "TotalsLabel")->text(), totals);

        const QString key = QStringLiteral("g3");
        const QDateTime at(QDate(2026, 12, 2), QTime(6, 0, 2));
        appendJournalLine(f.journal(),
                          journalIntentLine(key, at, kAccount, std::nullopt,
                                            {JournalOrder{3, dollars(25.5), "C", {}, "car", 10.0, 36}}));
        appendJournalLine(
            f.journal(),
            journalOutcomeLine(key, at.addSecs(1), JournalStatus::answered, 3,
                               {JournalConfirmation{3, dollars(25.5), dollars(25.5), {"ORDER_FULFILLED"}}}));
        QTRY_COMPARE(grades->accessibleDescription(), byGradeLater);
        QCOMPARE(months->accessibleDescription(), byMonthLater);
    }

    // The rows are made anew at every read of the journal: the rows selected, the sort and the row at the
    // top of the view stay as the user left them.
    void selectionSortAndScrollSurviveReloads()
    {
        Fixture f;
        QByteArray journal;
        for (int i = 0; i < 60; ++i)
            journal += boughtAt(
                QDateTime(QDate(2026, 10, 1).addDays(i), QTime(6, 0, 2), Qt::OffsetFromUTC, -7 * 3600)
                    .toString(Qt::ISODateWithMs),
                100 + i);
        writeFileAtomic(f.journal(), journal, FileErrors::Stream);
        HistoryWindow window(f.services);
        window.resize(900, 400);
        window.show();
        QTRY_VERIFY(!window.reading());
        auto *table = child<QTableView>(&window, "HistoryTable");
        table->sortByColumn(HistoryTableModel::LoanId, Qt::AscendingOrder);
        QCOMPARE(loanColumn(table).value(0), QStringLiteral("100"));

        // Two rows picked with the mouse, the second with Ctrl, then the view scrolled down.
        auto click = [table](int row, Qt::KeyboardModifiers keys) {
            const QModelIndex index = table->model()->index(row, HistoryTableModel::Grade);
            table->scrollTo(index);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, keys, table->visualRect(index).center());
        };
        click(20, {});
        click(45, Qt::ControlModifier);
        QCOMPARE(selectedLoans(table), QStringList({"120", "145"}));
        table->scrollTo(table->model()->index(30, 0), QAbstractItemView::PositionAtTop);
        const QString top =
            table->indexAt(QPoint(1, 1)).siblingAtColumn(HistoryTableModel::LoanId).data().toString();
        QCOMPARE(top, QStringLiteral("130"));

        // Loans of lower ids arrive: sorted by id, they come in above every row.
        appendJournalLine(f.journal(), boughtAt(QStringLiteral("2026-12-16T06:00:00.000-08:00"), 7));
        appendJournalLine(f.journal(), boughtAt(QStringLiteral("2026-12-16T06:00:01.000-08:00"), 8));
        QTRY_COMPARE(table->model()->rowCount(), 62);
        QCOMPARE(loanColumn(table).mid(0, 3), QStringList({"7", "8", "100"}));
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), int(HistoryTableModel::LoanId));
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(selectedLoans(table), QStringList({"120", "145"}));
        QCOMPARE(table->currentIndex().siblingAtColumn(HistoryTableModel::LoanId).data().toString(),
                 QStringLiteral("145"));
        QCOMPARE(table->indexAt(QPoint(1, 1)).siblingAtColumn(HistoryTableModel::LoanId).data().toString(),
                 top);

        // Scrolled to the top, the view stays there to show what comes.
        table->scrollToTop();
        appendJournalLine(f.journal(), boughtAt(QStringLiteral("2026-12-16T06:00:02.000-08:00"), 5));
        QTRY_COMPARE(table->model()->rowCount(), 63);
        QCOMPARE(table->indexAt(QPoint(1, 1)).siblingAtColumn(HistoryTableModel::LoanId).data().toString(),
                 QStringLiteral("5"));
        QCOMPARE(selectedLoans(table), QStringList({"120", "145"}));
    }

    // A line written by a buyer in another zone, with a rate carrying a binary tail: the time, the range
    // and the month are the reader's, the rate has the service's digits.
    void timesAndRatesAsTheReaderSeesThem()
    {
        const LocalZone tokyo("Asia/Tokyo");
        Fixture f;
        writeFileAtomic(f.journal(),
                        boughtAt(QStringLiteral("2026-11-30T18:30:00.000-08:00"), 7,
                                 QStringLiteral("23.580000000000002")),
                        FileErrors::Stream);
        HistoryWindow window(f.services);
        window.show();
        QTRY_VERIFY(!window.reading());
        auto *table = child<QTableView>(&window, "HistoryTable");
        QCOMPARE(table->model()->index(0, HistoryTableModel::Time).data().toString(),
                 QStringLiteral("2026-12-01 11:30:00"));
        QCOMPARE(table->model()->index(0, HistoryTableModel::Rate).data().toString(),
                 QStringLiteral("23.58%"));
        QCOMPARE(child<QDateEdit>(&window, "FromDate")->date(), QDate(2026, 12, 1));
        QCOMPARE(categoriesOf(child<QChartView>(&window, "MonthChart")), QStringList{"Dec 2026"});
        QCOMPARE(child<QLabel>(&window, "TotalsLabel")->text(),
                 QStringLiteral("1 note, $25.00 invested, average rate 23.58%"));

        // The writer's day holds nothing here.
        child<QDateEdit>(&window, "FromDate")->setDate(QDate(2026, 11, 30));
        child<QDateEdit>(&window, "ToDate")->setDate(QDate(2026, 11, 30));
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(categoriesOf(child<QChartView>(&window, "MonthChart")), QStringList());
    }

    // The export's file dialog opens in the user's documents folder, or in his home when he has none.
    void exportStartsInTheDocumentsFolder_data()
    {
        QTest::addColumn<bool>("documents");
        QTest::addRow("documents folder") << true;
        QTest::addRow("no documents folder: home") << false;
    }

    void exportStartsInTheDocumentsFolder()
    {
        QFETCH(bool, documents);
        QTemporaryDir home;
        const EnvironmentValue homeValue("HOME", home.path().toLocal8Bit());
        const EnvironmentValue config("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
        QVERIFY(QDir(home.path()).mkpath("config"));
        writeFileAtomic(home.filePath("config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
                        FileErrors::Stream);
        if (documents)
            QVERIFY(QDir(home.path()).mkpath("Papers"));

        Fixture f;
        writeFileAtomic(f.journal(), fixtureJournal(), FileErrors::Stream);
        HistoryWindow window(f.services);
        QTRY_VERIFY(!window.reading());
        QTest::mouseClick(child<QPushButton>(&window, "ExportButton"), Qt::LeftButton); // cancelled
        QCOMPARE(f.dialogs.fileRequests.size(), 1);
        QCOMPARE(f.dialogs.fileRequests.last().initialFile,
                 home.filePath(documents ? "Papers/History.csv" : "History.csv"));
        QVERIFY(f.dialogs.errors.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    // Before Qt reads the zone: the fixtures' days are those of their -08:00 offset. Amounts in a locale
    // of thousands separated by commas.
    setenv("TZ", "America/Los_Angeles", 1);
    tzset();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestHistoryWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_historywindow.moc"
