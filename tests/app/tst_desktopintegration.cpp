// What the desktop sees of both windows: the names and descriptions a screen reader announces, and the
// standard keys of the menu next to the grid's own keys.
#include "FakeRig.h"
#include "app/InvestingWindow.h"
#include "app/MainWindow.h"
#include "filter/ui/CriteriaGrid.h"
#include "platform/Processes.h"
#include "platform/TextFile.h"
#include "platform/ui/StatusIndicator.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Fixture = FakeRig;

QString accessibleText(QObject *object, QAccessible::Text which)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(which) : QString();
}

// A control the user can reach: it takes the focus or it is a button. Scroll bars, viewports and
// labels are parts or captions of controls and are announced with them.
bool isControl(const QWidget *widget)
{
    return widget->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton *>(widget);
}

QString describe(const QWidget *widget)
{
    QStringList path;
    for (const QObject *o = widget; o; o = o->parent())
        path.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                               : o->objectName());
    return path.join(QLatin1Char('/'));
}

} // namespace

class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private slots:
    // Every control the user can reach in both windows has a name to announce; so has every menu item.
    // The status indicators, hidden until a check passes, are shown first.
    void everyControlHasAnAccessibleName()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        TForm2 form2(f.services, f.runner, form);
        for (StatusIndicator *indicator : form.findChildren<StatusIndicator *>())
            indicator->setOk(true);
        form.show();
        form2.show();
        QStringList unnamed;
        int controls = 0;
        for (QWidget *window : {static_cast<QWidget *>(&form), static_cast<QWidget *>(&form2)}) {
            for (QWidget *widget : window->findChildren<QWidget *>()) {
                if (!widget->isVisibleTo(window) || !isControl(widget) || widget->focusProxy())
                    continue; // a proxied widget is announced through the control it hands the focus to
                ++controls;
                if (accessibleText(widget, QAccessible::Name).trimmed().isEmpty())
                    unnamed << describe(widget);
            }
        }
        QVERIFY(controls > 30);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));

        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(form.menuBar());
        QVERIFY(bar);
        QVERIFY(bar->childCount() >= 6); // File, the four commands and Help at least
        for (int i = 0; i < bar->childCount(); ++i)
            QVERIFY2(!bar->child(i)->text(QAccessible::Name).isEmpty(), qPrintable(QString::number(i)));
    }

    // What a screen reader says for the controls whose tables give a caption, a label or a hint.
    void announcedNameAndDescription_data()
    {
        QTest::addColumn<bool>("investing");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addRow("API key: its label and hint")
            << false << "Edit1"
            << "Your unique Lending club API  key"
            << "Obtain from lending club Obtain from Lending Club Developers screen";
        QTest::addRow("account number") << false << "Edit2"
                                        << "Your unique Lending Club Account Number"
                                        << "Numeric .Obtain from Lending club opening screen";
        QTest::addRow("API version") << false << "Edit3"
                                     << "Lending Club API Software version Usually v1"
                                     << "Usually v1  Dont change unless told to";
        QTest::addRow("portfolio") << false << "Edit4"
                                   << "Portfolio number"
                                   << "Copy just the NUMBER of one of the portfolios to the left";
        QTest::addRow("amount per note, trailing blank dropped")
            << false << "Edit5"
            << "Amount per note. Multiple of 25"
            << "Ammount per note . Must be a multiple of 25";
        QTest::addRow("maximum amount") << false << "Edit6"
                                        << "Maximum Amount per session to invest. Multiple of 25"
                                        << "Maximum  amount to invest per session  Multiple of 25";
        QTest::addRow("summary pane by its title") << false << "Memo1"
                                                   << "Summary"
                                                   << "";
        QTest::addRow("portfolios pane") << false << "Memo2"
                                         << "Portfolios"
                                         << "";
        QTest::addRow("test-buy pane") << false << "Memo5"
                                       << "Test buy results"
                                       << "";
        QTest::addRow("filter indicator by its label") << false << "CheckBox5"
                                                       << "Good buying filter ready to use"
                                                       << "";
        QTest::addRow("investing check box: caption and hint")
            << true << "CheckBox1"
            << "Start Investing"
            << "Once all 4 times are set check this box to start investing";
        QTest::addRow("second trigger's minute") << true << "SpinEdit5"
                                                 << "Trigger 2 minute"
                                                 << "24 Hour buy trigger times.";
        QTest::addRow("bought-loans log") << true << "Memo3"
                                          << "Bought loans"
                                          << "";
    }

    void announcedNameAndDescription()
    {
        QFETCH(bool, investing);
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, description);
        Fixture f;
        TDemoForm form(f.services, f.runner);
        TForm2 form2(f.services, f.runner, form);
        QWidget *window = investing ? static_cast<QWidget *>(&form2) : &form;
        QWidget *widget = window->findChild<QWidget *>(control);
        QVERIFY(widget);
        while (widget->focusProxy())
            widget = widget->focusProxy();
        QCOMPARE(accessibleText(widget, QAccessible::Name), name);
        if (!description.isEmpty())
            QCOMPARE(accessibleText(widget, QAccessible::Description), description);
    }

    // The menu's standard keys work while the grid has the focus, and the grid's own keys still reach it.
    void standardKeysReachTheMenu_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("outcome");
        QTest::addRow("Ctrl+O opens a filter") << QKeySequence(Qt::CTRL | Qt::Key_O) << "dialog Open";
        QTest::addRow("Ctrl+Shift+S saves as")
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) << "dialog Save As ";
        QTest::addRow("Ctrl+S saves the named filter without asking")
            << QKeySequence(Qt::CTRL | Qt::Key_S) << "saved";
        QTest::addRow("F1 opens the help page") << QKeySequence(Qt::Key_F1) << "help";
        QTest::addRow("Ctrl+Q runs the closing sequence") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "closed";
        QTest::addRow("F2 still edits the cell") << QKeySequence(Qt::Key_F2) << "editing";
    }

    void standardKeysReachTheMenu()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, outcome);
        Fixture f;
        const QString filterPath = f.dirs.workingFile(QStringLiteral("mine.flt"));
        TDemoForm form(f.services, f.runner);
        if (outcome == QLatin1String("saved")) {
            f.dialogs.nextFileNames.enqueue(filterPath);
            form.SaveAs1Click();
            QVERIFY(QFile::remove(filterPath));
            f.dialogs.fileRequests.clear();
        }
        writeFileAtomic(f.dirs.programFile(QStringLiteral("Filter.txt")), "{\r\n}\r\n", FileErrors::Stream);
        writeFileAtomic(f.dirs.programFile(QStringLiteral("Quorvane.Htm")), "<html></html>",
                        FileErrors::Stream);
        QSignalSpy closed(&form, &TDemoForm::closed);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.xg->setCurrentCell(1, 1);
        form.xg->setFocus();

        QTest::keySequence(QApplication::focusWidget(), keys);

        QStringList titles;
        for (const FileDialogRequest &request : f.dialogs.fileRequests)
            titles << request.title;
        if (outcome.startsWith(QLatin1String("dialog "))) {
            QCOMPARE(titles, QStringList(outcome.mid(7)));
        } else if (outcome == QLatin1String("saved")) {
            QVERIFY(titles.isEmpty());
            QVERIFY(QFile::exists(filterPath));
        } else if (outcome == QLatin1String("help")) {
            QCOMPARE(f.pages.opened, QStringList(f.dirs.programFile(QStringLiteral("Quorvane.Htm"))));
        } else if (outcome == QLatin1String("closed")) {
            QCOMPARE(closed.count(), 1);
            QVERIFY(!QFile::exists(f.dirs.programFile(QStringLiteral("Filter.txt"))));
        } else {
            QWidget *editor = form.xg->activeEditor();
            QVERIFY(editor);
            QCOMPARE(accessibleText(editor, QAccessible::Name),
                     QString::fromLatin1(form.xg->cell(1, 0)).trimmed()); // announced by its criterion
            QVERIFY(!accessibleText(editor, QAccessible::Name).isEmpty());
            QVERIFY(titles.isEmpty());
            QVERIFY(f.pages.opened.isEmpty());
        }
        if (outcome != QLatin1String("closed"))
            QCOMPARE(closed.count(), 0);
        QVERIFY(f.dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"
