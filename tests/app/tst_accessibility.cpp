// What a screen reader gets of the three windows: the tree walked over the real AT-SPI bus, as Orca walks
// it. Qt's offscreen platform has no AT-SPI bridge, so the test shows the windows on a private virtual X
// display (Xvfb) under a private session bus (dbus-run-session), which starts the accessibility bus.
#include "FakeRig.h"
#include "PrivateBus.h"
#include "VirtualDisplay.h"
#include "account/OrderJournal.h"
#include "app/BacktestChart.h"
#include "app/BacktestWindow.h"
#include "app/HistoryWindow.h"
#include "app/InvestingWindow.h"
#include "app/MainWindow.h"
#include "app/ReadOutLabel.h"
#include "filter/ui/CriteriaGrid.h"
#include "platform/TextFile.h"
#include "platform/ui/SpinEdit.h"
#include "platform/ui/StatusIndicator.h"

#include <QAccessible>
#include <QChartView>
#include <QLabel>
#include <QTableWidget>
#include <QtDBus>
#include <QtTest>

#include <cstdio>

namespace {

const char kBusLauncher[] = "/usr/libexec/at-spi-bus-launcher";
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

QString xServerProblem;

// Roles that a screen reader announces by what they hold or that the user never lands on.
// A grid's empty cell is read as empty with its column heading; older AT-SPI calls it "cell".
const QStringList kRolesWithoutName = {QStringLiteral("filler"),     QStringLiteral("panel"),
                                       QStringLiteral("separator"),  QStringLiteral("scroll bar"),
                                       QStringLiteral("table cell"), QStringLiteral("cell")};

struct Node
{
    QString service;
    QString path;
};

QDBusMessage accessibleCall(const Node &node, const QString &interface, const QString &method,
                            const QVariantList &args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    call.setArguments(args);
    return call;
}

QDBusMessage propertyCall(const Node &node, const QString &interface, const QString &name)
{
    return accessibleCall(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                          {interface, name});
}

// Sends the calls at once and runs the event loop until all are answered: the bridge answers on this
// thread, so a blocking wait would never see its replies.
QList<QDBusMessage> callAll(const QDBusConnection &bus, const QList<QDBusMessage> &calls)
{
    QList<QDBusPendingCall> pending;
    for (const QDBusMessage &call : calls)
        pending << bus.asyncCall(call, 10000);
    QDeadlineTimer deadline(15000);
    auto finished = [&] {
        return std::all_of(pending.cbegin(), pending.cend(),
                           [](const QDBusPendingCall &c) { return c.isFinished(); });
    };
    while (!finished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QList<QDBusMessage> replies;
    for (const QDBusPendingCall &call : pending)
        replies << call.reply();
    return replies;
}

QDBusMessage callOne(const QDBusConnection &bus, const QDBusMessage &call)
{
    return callAll(bus, {call}).value(0);
}

QVariant variantOf(const QDBusMessage &reply)
{
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QString nameOf(const QDBusConnection &bus, const Node &node)
{
    return variantOf(callOne(bus, propertyCall(node, kAccessible, QStringLiteral("Name")))).toString();
}

QString roleNameOf(const QDBusConnection &bus, const Node &node)
{
    return callOne(bus, accessibleCall(node, kAccessible, QStringLiteral("GetRoleName")))
        .arguments()
        .value(0)
        .toString();
}

QList<Node> childrenIn(const QDBusMessage &reply)
{
    QList<Node> found;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return found;
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Node child;
        QDBusObjectPath path;
        list.beginStructure();
        list >> child.service >> path;
        list.endStructure();
        child.path = path.path();
        found << child;
    }
    list.endArray();
    return found;
}

bool showingIn(const QDBusMessage &reply)
{
    constexpr int kStateShowing = 25; // AtspiStateType
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false; // gone since its parent listed it
    QList<uint> words;
    reply.arguments().value(0).value<QDBusArgument>() >> words;
    return words.value(kStateShowing / 32) & (1u << (kStateShowing % 32));
}

struct Visited
{
    Node node;
    QString name;
    QString role;
    QString where; // the names above it, for the failure message
    int depth = 0;
    QList<uint> states; // AtspiStateType bits, 32 a word

    bool has(int state) const { return states.value(state / 32) & (1u << (state % 32)); }
};

// AtspiStateType
constexpr int kStateChecked = 4;
constexpr int kStateFocused = 12;

// Everything shown, level by level from the application's root, as a screen reader's review walks it.
QList<Visited> walk(const QDBusConnection &bus, const Node &root)
{
    QList<Visited> seen;
    QList<Visited> level{{root, QString(), QString(), QString(), 0, {}}};
    while (!level.isEmpty() && seen.size() < 5000) {
        QList<QDBusMessage> calls;
        for (const Visited &v : std::as_const(level)) {
            calls << propertyCall(v.node, kAccessible, QStringLiteral("Name"))
                  << accessibleCall(v.node, kAccessible, QStringLiteral("GetRoleName"))
                  << accessibleCall(v.node, kAccessible, QStringLiteral("GetState"))
                  << accessibleCall(v.node, kAccessible, QStringLiteral("GetChildren"));
        }
        const QList<QDBusMessage> replies = callAll(bus, calls);
        QList<Visited> next;
        for (int i = 0; i < level.size(); ++i) {
            Visited v = level.at(i);
            if (v.depth > 0 && !showingIn(replies.at(4 * i + 2)))
                continue;
            v.name = variantOf(replies.at(4 * i)).toString();
            v.role = replies.at(4 * i + 1).arguments().value(0).toString();
            replies.at(4 * i + 2).arguments().value(0).value<QDBusArgument>() >> v.states;
            seen << v;
            const QString here = v.where + QLatin1Char('/') + (v.name.isEmpty() ? v.role : v.name);
            for (const Node &child : childrenIn(replies.at(4 * i + 3)))
                next << Visited{child, QString(), QString(), here, v.depth + 1, {}};
        }
        level = next;
    }
    return seen;
}

// The nodes of `role` named `name` in the tree as walked now.
QList<Visited> found(const QList<Visited> &seen, const QString &role, const QString &name = {})
{
    QList<Visited> matches;
    for (const Visited &v : seen)
        if (v.role == role && (name.isEmpty() || v.name == name))
            matches << v;
    return matches;
}

// The children of a node, walked as their parent lists them, without their own children.
QList<Visited> childrenOf(const QDBusConnection &bus, const Node &node)
{
    QList<Visited> children;
    for (const Node &child :
         childrenIn(callOne(bus, accessibleCall(node, kAccessible, QStringLiteral("GetChildren"))))) {
        Visited v{child, nameOf(bus, child), roleNameOf(bus, child), QString(), 0, {}};
        callOne(bus, accessibleCall(child, kAccessible, QStringLiteral("GetState")))
                .arguments()
                .value(0)
                .value<QDBusArgument>() >>
            v.states;
        children << v;
    }
    return children;
}

// The whole text of a node's text interface.
QString textOf(const QDBusConnection &bus, const Node &node)
{
    return callOne(bus, accessibleCall(node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                                       {0, -1}))
        .arguments()
        .value(0)
        .toString();
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    QDBusConnection bus_{QString()};
    Node app_;

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QLatin1String(kBusLauncher)))
            QSKIP("at-spi-bus-launcher is not installed (scripts/install-deps installs at-spi2-core)");
        QVERIFY2(xServerProblem.isEmpty(), qPrintable(xServerProblem));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::BlockWithGui, 10000);
        const QString address = reply.arguments().value(0).toString();
        QVERIFY2(!address.isEmpty(), qPrintable(reply.errorMessage()));
        // The bridge is made when the first accessibility question is asked (no window has asked yet), and
        // turns active once it has joined the accessibility bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
        bus_ = QDBusConnection::connectToBus(address, QStringLiteral("walker"));
        QVERIFY2(bus_.isConnected(), qPrintable(bus_.lastError().message()));

        // Our own application is the one serving a root other than the walker and the registry.
        QDeadlineTimer deadline(10000);
        while (app_.service.isEmpty() && !deadline.hasExpired()) {
            const QStringList names = bus_.interface()->registeredServiceNames().value();
            for (const QString &name : names) {
                if (!name.startsWith(QLatin1Char(':')) || name == bus_.baseService())
                    continue;
                const Node root{name, kRootPath};
                if (roleNameOf(bus_, root) == QLatin1String("application") &&
                    nameOf(bus_, root) == QCoreApplication::applicationName())
                    app_ = root;
            }
            if (app_.service.isEmpty())
                QTest::qWait(100);
        }
        QVERIFY2(!app_.service.isEmpty(), "the program's tree never showed on the accessibility bus");
    }

    // Every window and every control the user can reach in the three windows is announced by a name.
    void everyShownObjectHasAName()
    {
        FakeRig f;
        TDemoForm form(f.services, f.runner);
        TForm2 form2(f.services, f.runner, form);
        for (StatusIndicator *indicator : form.findChildren<StatusIndicator *>())
            indicator->setOk(true);
        form.show();
        form2.show();
        form.History1Click();
        auto *history = form.findChild<HistoryWindow *>(QStringLiteral("HistoryForm"));
        QVERIFY(history);
        for (QWidget *window :
             {static_cast<QWidget *>(&form), static_cast<QWidget *>(&form2), static_cast<QWidget *>(history)})
            QVERIFY(QTest::qWaitForWindowExposed(window));

        // The windows are the application's children, each a frame with its name.
        const QStringList expected{QStringLiteral("frame Quorvane"), QStringLiteral("frame Investing"),
                                   QStringLiteral("frame Purchase History")};
        QList<Visited> seen;
        QStringList windows;
        QDeadlineTimer deadline(10000);
        do {
            seen = walk(bus_, app_);
            windows.clear();
            for (const Visited &v : std::as_const(seen))
                if (v.depth == 1)
                    windows << v.role + QLatin1Char(' ') + v.name;
            windows.sort();
        } while (windows.size() < expected.size() && !deadline.hasExpired() && (QTest::qWait(100), true));
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        QCOMPARE(windows, sortedExpected);

        QStringList unnamed;
        QSet<QString> roles;
        for (const Visited &v : std::as_const(seen)) {
            roles << v.role;
            if (v.name.trimmed().isEmpty() && !kRolesWithoutName.contains(v.role))
                unnamed << v.where + QStringLiteral("/[") + v.role + QLatin1Char(']');
        }
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(QStringLiteral("\n  ") + unnamed.join(QStringLiteral("\n  "))));
        // The walk reached the controls, not only the windows.
        for (const char *role : {"menu bar", "table", "text", "push button", "check box"})
            QVERIFY2(roles.contains(QLatin1String(role)), role);
    }

    // The history window's totals line is read out with its figures, and follows them.
    void historyTotalsReadThroughTheBus()
    {
        FakeRig f;
        TDemoForm form(f.services, f.runner);
        form.History1Click();
        auto *history = form.findChild<HistoryWindow *>(QStringLiteral("HistoryForm"));
        QVERIFY(history);
        QVERIFY(QTest::qWaitForWindowExposed(history));
        auto *totals = history->findChild<QLabel *>(QStringLiteral("TotalsLabel"));
        QVERIFY(totals);
        QTRY_VERIFY(!totals->text().isEmpty());

        // A label's text reaches the bus as its description, under the name "Totals".
        auto spoken = [&] {
            for (const Visited &v : walk(bus_, app_)) {
                if (v.name == QLatin1String("Totals") && v.role == QLatin1String("label"))
                    return variantOf(callOne(bus_, propertyCall(v.node, kAccessible,
                                                                QStringLiteral("Description"))))
                        .toString();
            }
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(spoken(), totals->text(), 10000);

        // New orders in the journal: the line read out follows the figures shown.
        const QString before = totals->text();
        writeFileAtomic(f.dirs.programFile(kOrderJournalFileName),
                        readWholeFile(QFINDTESTDATA("data/OrderJournal.jsonl"), FileErrors::Stream),
                        FileErrors::Stream);
        history->reload();
        QTRY_VERIFY(totals->text() != before);
        QTRY_COMPARE_WITH_TIMEOUT(spoken(), totals->text(), 10000);
    }
    // The grid's list editors are on the bus while open: the check list with its items, which of them are
    // ticked and which has the focus as the keys move it; the drop-down with its list.
    void gridListEditorsOnTheBus()
    {
        FakeRig f;
        TDemoForm form(f.services, f.runner);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *grid = form.findChild<CriteriaGrid *>(QStringLiteral("xg"));
        QVERIFY(grid);
        auto *table = grid->findChild<QTableWidget *>();
        QVERIFY(table);
        // Keys go to the control a user's would reach: the grid, then its open editor.
        auto press = [&](Qt::Key key) {
            QTest::keyClick(grid->activeEditor() ? grid->activeEditor() : table, key);
        };

        grid->setCell(4, 1, "A C ");
        grid->setCurrentCell(4, 1);
        press(Qt::Key_F2);
        QTRY_VERIFY(grid->activeEditor());
        auto items = [&] {
            const QList<Visited> lists =
                found(walk(bus_, app_), QStringLiteral("list"), QStringLiteral("Grade"));
            return lists.isEmpty() ? QList<Visited>() : childrenOf(bus_, lists.first().node);
        };
        auto names = [](const QList<Visited> &nodes, int state = -1) {
            QStringList list;
            for (const Visited &v : nodes)
                if (state < 0 || v.has(state))
                    list << v.name;
            return list;
        };
        QTRY_COMPARE_WITH_TIMEOUT(names(items()), QStringList({"blank", "A", "B", "C", "D", "E", "F", "G"}),
                                  10000);
        const QList<Visited> shown = items();
        for (const Visited &v : shown)
            QCOMPARE(v.role, QStringLiteral("list item"));
        QCOMPARE(names(shown, kStateChecked), QStringList({"A", "C"}));
        QCOMPARE(names(shown, kStateFocused), QStringList({"blank"}));
        press(Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(names(items(), kStateFocused), QStringList({"A"}), 10000);
        press(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(names(items(), kStateChecked), QStringList({"C"}), 10000);
        press(Qt::Key_Return);
        QTRY_COMPARE(grid->cell(4, 1), QByteArray("C "));

        // The drop-down of EmpLength: a combo box named by its criterion, holding its list.
        grid->setCurrentCell(2, 1);
        press(Qt::Key_F2);
        QTRY_VERIFY(grid->activeEditor());
        auto dropDownItems = [&] {
            const QList<Visited> boxes =
                found(walk(bus_, app_), QStringLiteral("combo box"), QStringLiteral("EmpLength >="));
            for (const Visited &box : boxes)
                for (const Visited &child : childrenOf(bus_, box.node))
                    if (child.role == QLatin1String("list"))
                        return names(childrenOf(bus_, child.node));
            return QStringList();
        };
        QTRY_COMPARE_WITH_TIMEOUT(dropDownItems().size(), 12, 10000);
        QCOMPARE(dropDownItems().mid(0, 3), QStringList({"blank", "0", "1"}));
    }

    // The investing window: the trigger fields are spin buttons with their values, the status line under
    // the log has its text, and the window is named as its title reads.
    void investingWindowOnTheBus()
    {
        FakeRig f;
        TDemoForm form(f.services, f.runner);
        TForm2 form2(f.services, f.runner, form);
        form2.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form2));
        form2.findChild<SpinEdit *>(QStringLiteral("SpinEdit4"))->setValue(7);
        auto *status = qobject_cast<ReadOutLabel *>(form2.findChild<QLabel *>(QStringLiteral("BuyerStatus")));
        QVERIFY(status);
        const QString line =
            QStringLiteral("The buyer started at 06:00:02 still runs: this trigger starts none");
        status->showText(line);

        auto valueOf = [&](const QString &name) {
            // Qt's bridge names the spin button role "spin box".
            const QList<Visited> fields = found(walk(bus_, app_), QStringLiteral("spin box"), name);
            if (fields.isEmpty())
                return QVariant();
            return variantOf(
                callOne(bus_, propertyCall(fields.first().node, QStringLiteral("org.a11y.atspi.Value"),
                                           QStringLiteral("CurrentValue"))));
        };
        QTRY_COMPARE_WITH_TIMEOUT(valueOf(QStringLiteral("Trigger 2 hour")).toDouble(), 7.0, 10000);
        QCOMPARE(valueOf(QStringLiteral("Trigger 4 second")).toDouble(), 1.0);

        QList<Visited> seen = walk(bus_, app_);
        const QList<Visited> statusNodes =
            found(seen, QStringLiteral("label"), QStringLiteral("Buyer status"));
        QCOMPARE(statusNodes.size(), 1);
        QCOMPARE(textOf(bus_, statusNodes.first().node), line);

        QCOMPARE(found(seen, QStringLiteral("frame"), form2.windowTitle()).size(), 1);
    }

    // The history window: the totals and the journal status as text, the "Orders of" box by its label,
    // each chart a table of its figures that a reader walks row by row.
    void historyTextsAndChartsOnTheBus()
    {
        FakeRig f;
        writeFileAtomic(f.dirs.programFile(kOrderJournalFileName),
                        readWholeFile(QFINDTESTDATA("data/OrderJournal.jsonl"), FileErrors::Stream),
                        FileErrors::Stream);
        HistoryWindow history(f.services);
        history.show();
        QVERIFY(QTest::qWaitForWindowExposed(&history));
        QTRY_VERIFY(!history.reading());
        auto *totals = history.findChild<QLabel *>(QStringLiteral("TotalsLabel"));

        auto totalsText = [&] {
            const QList<Visited> nodes =
                found(walk(bus_, app_), QStringLiteral("label"), QStringLiteral("Totals"));
            return nodes.isEmpty() ? QString() : textOf(bus_, nodes.first().node);
        };
        QTRY_COMPARE_WITH_TIMEOUT(totalsText(), totals->text(), 10000);
        const QList<Visited> seen = walk(bus_, app_);
        // Orca names a box on Linux by the label the box is labelled by.
        QStringList labelledBy;
        for (const Visited &box : found(seen, QStringLiteral("combo box"))) {
            const QDBusMessage reply =
                callOne(bus_, accessibleCall(box.node, kAccessible, QStringLiteral("GetRelationSet")));
            const QDBusArgument relations = reply.arguments().value(0).value<QDBusArgument>();
            relations.beginArray();
            while (!relations.atEnd()) {
                uint type = 0;
                relations.beginStructure();
                relations >> type;
                relations.beginArray();
                while (!relations.atEnd()) {
                    Node target;
                    QDBusObjectPath path;
                    relations.beginStructure();
                    relations >> target.service >> path;
                    relations.endStructure();
                    target.path = path.path();
                    constexpr uint kRelationLabelledBy = 2;
                    if (type == kRelationLabelledBy)
                        labelledBy << nameOf(bus_, target);
                }
                relations.endArray();
                relations.endStructure();
            }
            relations.endArray();
        }
        QCOMPARE(labelledBy, QStringList({QStringLiteral("Orders of")}));

        for (const char *name : {"GradeChart", "MonthChart"}) {
            auto *chart = history.findChild<QChartView *>(QLatin1String(name));
            QVERIFY(chart);
            const QList<Visited> tables = found(seen, QStringLiteral("table"), chart->accessibleName());
            QCOMPARE(tables.size(), 1);
            const Node table = tables.first().node;
            const QString tableInterface = QStringLiteral("org.a11y.atspi.Table");
            // Row by row, as the description reads them out: "A: $25; B: $37.50".
            QStringList expected;
            for (const QString &figure : chart->accessibleDescription().split(QStringLiteral("; ")))
                expected << figure.split(QStringLiteral(": "));
            QCOMPARE(variantOf(callOne(bus_, propertyCall(table, tableInterface, QStringLiteral("NRows"))))
                         .toInt(),
                     int(expected.size() / 2));
            QCOMPARE(variantOf(callOne(bus_, propertyCall(table, tableInterface, QStringLiteral("NColumns"))))
                         .toInt(),
                     2);
            QStringList cells;
            for (const Visited &cell : childrenOf(bus_, table)) {
                QVERIFY2(cell.role == QLatin1String("table cell") || cell.role == QLatin1String("cell"),
                         qPrintable(cell.role));
                cells << cell.name;
            }
            QCOMPARE(cells, expected);
            const QString heading = callOne(bus_, accessibleCall(table, tableInterface,
                                                                 QStringLiteral("GetColumnDescription"), {1}))
                                        .arguments()
                                        .value(0)
                                        .toString();
            QCOMPARE(heading, QStringLiteral("Invested"));
        }
    }
    // The backtest window as a screen reader walks it: every control named, the matched line's text,
    // the results as a table of their rows, and the chart's figures as a table a year a row.
    void backtestWindowOnTheBus()
    {
        FakeRig f;
        TDemoForm form(f.services, f.runner);
        form.show();
        form.Backtest1Click();
        auto *window = form.findChild<BacktestWindow *>(QStringLiteral("BacktestForm"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->load(QFINDTESTDATA("data/backtest/hand.csv"));
        QTRY_VERIFY(!window->loading());
        auto *chart = window->findChild<BacktestChart *>(QStringLiteral("BacktestChart"));
        QVERIFY(chart);
        QTRY_VERIFY(!chart->figures().isEmpty());

        QList<Visited> seen;
        QDeadlineTimer deadline(10000);
        do {
            seen = walk(bus_, app_);
        } while (found(seen, QStringLiteral("frame"), QStringLiteral("Backtest")).isEmpty() &&
                 !deadline.hasExpired() && (QTest::qWait(100), true));
        QStringList unnamed;
        int inside = 0; // the walk reached the window's controls, not only its frame
        for (const Visited &v : std::as_const(seen)) {
            if (!v.where.startsWith(QLatin1String("/Quorvane/Backtest")))
                continue;
            ++inside;
            if (v.name.trimmed().isEmpty() && !kRolesWithoutName.contains(v.role))
                unnamed << v.where + QStringLiteral("/[") + v.role + QLatin1Char(']');
        }
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(QStringLiteral("\n  ") + unnamed.join(QStringLiteral("\n  "))));
        QVERIFY(inside > 10);
        QCOMPARE(found(seen, QStringLiteral("push button"), QStringLiteral("Choose history file")).size(), 1);

        auto *matched = window->findChild<ReadOutLabel *>(QStringLiteral("MatchedLine"));
        QVERIFY(matched && !matched->text().isEmpty());
        auto matchedText = [&] {
            const QList<Visited> nodes =
                found(walk(bus_, app_), QStringLiteral("label"), matched->accessibleName());
            return nodes.isEmpty() ? QString() : textOf(bus_, nodes.first().node);
        };
        QTRY_COMPARE_WITH_TIMEOUT(matchedText(), matched->text(), 10000);

        const QString tableInterface = QStringLiteral("org.a11y.atspi.Table");
        auto rowsOf = [&](const Node &table) {
            return variantOf(callOne(bus_, propertyCall(table, tableInterface, QStringLiteral("NRows"))))
                .toInt();
        };
        auto *results = window->findChild<QTableView *>(QStringLiteral("BacktestTable"));
        QVERIFY(results);
        const QList<Visited> resultTables = found(seen, QStringLiteral("table"), results->accessibleName());
        QCOMPARE(resultTables.size(), 1);
        QCOMPARE(rowsOf(resultTables.first().node), results->model()->rowCount());

        const QList<Visited> chartTables = found(seen, QStringLiteral("table"), chart->accessibleName());
        QCOMPARE(chartTables.size(), 1);
        const Node table = chartTables.first().node;
        QCOMPARE(rowsOf(table), int(chart->figures().size()));
        QStringList expected;
        for (const QStringList &figure : chart->figures())
            expected << figure;
        QStringList cells;
        for (const Visited &cell : childrenOf(bus_, table))
            cells << cell.name;
        QCOMPARE(cells, expected);
        const QString heading =
            callOne(bus_, accessibleCall(table, tableInterface, QStringLiteral("GetColumnDescription"), {0}))
                .arguments()
                .value(0)
                .toString();
        QCOMPARE(heading, BacktestChart::headings().value(0));
    }
};

int main(int argc, char *argv[])
{
    // A private session bus of its own: the accessibility bus it starts is this test's alone.
    if (QFile::exists(QLatin1String(kBusLauncher))) {
        runUnderPrivateBus(argc, argv);
        if (!underPrivateBus()) {
            std::fprintf(stderr, "cannot run dbus-run-session (scripts/install-deps installs dbus-daemon)\n");
            return 1;
        }
    }
    if (QFile::exists(QLatin1String(kBusLauncher))) {
        xServerProblem = startVirtualDisplay();
        if (xServerProblem.isEmpty())
            qputenv("QT_QPA_PLATFORM", "xcb");
    }
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Quorvane"));
        TestAccessibility test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    stopVirtualDisplay();
    return result;
}

#include "tst_accessibility.moc"
