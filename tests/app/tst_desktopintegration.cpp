// What the desktop sees of both windows: the names and descriptions a screen reader announces, and the
// standard keys of the menu next to the grid's own keys.
#include "FakeRig.h"
#include "MainControls.h"
#include "app/ClickableLabel.h"
#include "app/InvestingWindow.h"
#include "app/MainWindow.h"
#include "app/ProgramIcon.h"
#include "app/RaiseChannel.h"
#include "filter/ui/CriteriaGrid.h"
#include "platform/Processes.h"
#include "platform/TextFile.h"
#include "platform/ui/StatusIndicator.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtConcurrent>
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

// Every menu command records its name instead of running, so a key can be traced to the one item it
// chose without the command's files, tools and windows.
QStringList *recordMenuCommands(TDemoForm &form)
{
    auto *chosen = new QStringList;
    QObject::connect(&form, &QObject::destroyed, [chosen] { delete chosen; });
    for (QAction *action : form.findChildren<QAction *>()) {
        if (action->objectName().isEmpty() || action->objectName() == QLatin1String("MenuBarKey"))
            continue;
        QObject::disconnect(action, &QAction::triggered, &form, nullptr);
        QObject::connect(action, &QAction::triggered, [chosen, action] { *chosen << action->objectName(); });
    }
    return chosen;
}

// The main window shown and active with the focus in the grid's value row, as a user works in it.
void showWithGridFocus(TDemoForm &form)
{
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const MainControls ui(form);
    ui.xg->setCurrentCell(1, 1);
    ui.xg->setFocus();
    QTRY_VERIFY(ui.xg->hasFocus() || ui.xg->isAncestorOf(QApplication::focusWidget()));
}

QMenu *fileMenu(TDemoForm &form)
{
    return form.menuBar()->findChild<QMenu *>(QStringLiteral("File1"));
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
        const MainControls ui(form);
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
        ui.xg->setCurrentCell(1, 1);
        ui.xg->setFocus();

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
            QWidget *editor = ui.xg->activeEditor();
            QVERIFY(editor);
            QCOMPARE(accessibleText(editor, QAccessible::Name),
                     QString::fromLatin1(ui.xg->cell(1, 0)).trimmed()); // announced by its criterion
            QVERIFY(!accessibleText(editor, QAccessible::Name).isEmpty());
            QVERIFY(titles.isEmpty());
            QVERIFY(f.pages.opened.isEmpty());
        }
        if (outcome != QLatin1String("closed"))
            QCOMPARE(closed.count(), 0);
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // The bar shows the captions as they are, each with its own Alt letter.
    void menuBarCaptionsAsShownEachWithItsLetter()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        QStringList shown;
        QSet<QString> letters;
        for (QAction *item : form.menuBar()->actions()) {
            shown << item->text().remove(QLatin1Char('&'));
            const QKeySequence letter = QKeySequence::mnemonic(item->text());
            QVERIFY2(!letter.isEmpty(), qPrintable(item->text()));
            letters << letter.toString();
        }
        QCOMPARE(shown, QStringList({"File", "Summary", "Portfolios", "Test Buying Filter", "Start Investing",
                                     "Help", "History"}));
        QCOMPARE(letters.size(), shown.size());
        QStringList fileItems;
        QSet<QString> fileLetters;
        for (QAction *item : fileMenu(form)->actions()) {
            if (!item->isSeparator()) {
                fileItems << item->text().remove(QLatin1Char('&'));
                fileLetters << QKeySequence::mnemonic(item->text()).toString();
            }
        }
        QCOMPARE(fileItems, QStringList({"Open", "Save", "Save As", "Service...", "Backtest...", "Show log",
                                         "Start at login", "Quit"}));
        QCOMPARE(fileLetters.size(), fileItems.size());
        // Test Buying Filter keeps its own hint as its tip; the others name their key.
        QCOMPARE(ui.About1->toolTip(),
                 QStringLiteral("Run this a couple of seconds after a new note release"));
        QCOMPARE(ui.Summary2->toolTip(), QStringLiteral("Summary (F5)"));
    }

    // Each command of the bar is reached with keys alone while the grid has the focus: its function key,
    // its Alt letter, or F10 or Alt+F and a letter in the File menu.
    void menuCommandsByKeys_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<int>("inMenu"); // a key pressed in the File menu once it is open, or 0
        QTest::addColumn<QString>("command");
        QTest::addRow("F5 Summary") << QKeySequence(Qt::Key_F5) << 0 << "Summary2";
        QTest::addRow("F6 Portfolios") << QKeySequence(Qt::Key_F6) << 0 << "Portfolios1";
        QTest::addRow("F7 Test Buying Filter") << QKeySequence(Qt::Key_F7) << 0 << "About1";
        QTest::addRow("F8 Start Investing") << QKeySequence(Qt::Key_F8) << 0 << "StartInvesting1";
        QTest::addRow("F9 History") << QKeySequence(Qt::Key_F9) << 0 << "History1";
        QTest::addRow("Alt+S Summary") << QKeySequence(Qt::ALT | Qt::Key_S) << 0 << "Summary2";
        QTest::addRow("Alt+P Portfolios") << QKeySequence(Qt::ALT | Qt::Key_P) << 0 << "Portfolios1";
        QTest::addRow("Alt+T Test Buying Filter") << QKeySequence(Qt::ALT | Qt::Key_T) << 0 << "About1";
        QTest::addRow("Alt+I Start Investing") << QKeySequence(Qt::ALT | Qt::Key_I) << 0 << "StartInvesting1";
        QTest::addRow("Alt+H Help") << QKeySequence(Qt::ALT | Qt::Key_H) << 0 << "Help1";
        QTest::addRow("Alt+O History") << QKeySequence(Qt::ALT | Qt::Key_O) << 0 << "History1";
        QTest::addRow("F10 opens File, O opens") << QKeySequence(Qt::Key_F10) << int(Qt::Key_O) << "Open1";
        QTest::addRow("Alt+F opens File, S saves")
            << QKeySequence(Qt::ALT | Qt::Key_F) << int(Qt::Key_S) << "Save1";
        QTest::addRow("Alt+F opens File, A saves as")
            << QKeySequence(Qt::ALT | Qt::Key_F) << int(Qt::Key_A) << "SaveAs1";
        QTest::addRow("Alt+F opens File, V chooses the service")
            << QKeySequence(Qt::ALT | Qt::Key_F) << int(Qt::Key_V) << "Service1";
        QTest::addRow("F11 Backtest") << QKeySequence(Qt::Key_F11) << 0 << "Backtest1";
        QTest::addRow("Alt+F opens File, B backtests")
            << QKeySequence(Qt::ALT | Qt::Key_F) << int(Qt::Key_B) << "Backtest1";
        QTest::addRow("F10 opens File, Q quits") << QKeySequence(Qt::Key_F10) << int(Qt::Key_Q) << "Quit1";
    }

    void menuCommandsByKeys()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(int, inMenu);
        QFETCH(QString, command);
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const QStringList *chosen = recordMenuCommands(form);
        showWithGridFocus(form);

        QTest::keySequence(QApplication::focusWidget(), keys);
        if (inMenu) {
            QMenu *menu = fileMenu(form);
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(chosen->isEmpty()); // opening the menu chooses nothing yet
            QTest::keyClick(menu, Qt::Key(inMenu));
            QTRY_VERIFY(!menu->isVisible());
        }
        QTRY_COMPARE(*chosen, QStringList(command));
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // The clickable captions and the key's reveal box are reached by Tab, act on Space or Enter as a
    // click does, and show a focus frame while they hold the focus.
    void clickableControlsByKeys_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addRow("Summary title, Space") << "xg"
                                              << "Label3" << int(Qt::Key_Space);
        QTest::addRow("Summary title, Enter") << "xg"
                                              << "Label3" << int(Qt::Key_Return);
        QTest::addRow("Portfolios title, Space") << "Memo1"
                                                 << "Label4" << int(Qt::Key_Space);
        QTest::addRow("save panel, Enter") << "Edit5"
                                           << "Panel1" << int(Qt::Key_Return);
        QTest::addRow("save panel, keypad Enter") << "Edit5"
                                                  << "Panel1" << int(Qt::Key_Enter);
        QTest::addRow("reveal box, Space") << "Edit1"
                                           << "RevealKeyBox" << int(Qt::Key_Space);
        QTest::addRow("reveal box, Enter") << "Edit1"
                                           << "RevealKeyBox" << int(Qt::Key_Return);
    }

    void clickableControlsByKeys()
    {
        QFETCH(QString, from);
        QFETCH(QString, control);
        QFETCH(int, key);
        Fixture f;
        TDemoForm form(f.services, f.runner);
        const MainControls ui(form);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QWidget *start = form.findChild<QWidget *>(from);
        QWidget *target = form.findChild<QWidget *>(control);
        QVERIFY(start && target);
        while (start->focusProxy())
            start = start->focusProxy();
        start->setFocus();
        QTRY_VERIFY(start->hasFocus());
        const QImage unfocused = target->grab().toImage();

        QTest::keyClick(start, Qt::Key_Tab); // a result pane lets Tab go on too
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QVERIFY(target->grab().toImage() != unfocused); // the focus frame shows

        if (auto *label = qobject_cast<ClickableLabel *>(target)) {
            QSignalSpy clicked(label, &ClickableLabel::clicked);
            // The command itself must not run here: it would start the tools.
            QObject::disconnect(label, &ClickableLabel::clicked, &form, nullptr);
            QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QCOMPARE(clicked.count(), 1);
        } else {
            QCOMPARE(ui.Edit1->echoMode(), QLineEdit::Password);
            QTest::keyClick(target, Qt::Key(key));
            QCOMPARE(ui.Edit1->echoMode(), QLineEdit::Normal);
            QTest::keyClick(target, Qt::Key(key));
            QCOMPARE(ui.Edit1->echoMode(), QLineEdit::Password);
        }
        QCOMPARE(QApplication::focusWidget(), target); // acting keeps the focus where the user is
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // A second start's request brings the running program's window back from the task bar and in front;
    // only the user may reach the channel.
    void aRaiseRequestBringsTheWindowForward()
    {
        Fixture f;
        TDemoForm form(f.services, f.runner);
        RaiseListener listener(f.dirs);
        QVERIFY(listener.isListening());
        QObject::connect(&listener, &RaiseListener::raiseRequested, [&form] { bringToFront(&form); });
        const QFileInfo socket(listener.path());
        QCOMPARE(socket.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::Permissions());
        QCOMPARE(QFileInfo(socket.path()).permissions(), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner | QFile::ReadUser |
                                                             QFile::WriteUser | QFile::ExeUser);

        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());
        // The asking side blocks, as a second start does; the answer needs this thread's event loop.
        QFuture<bool> asked = QtConcurrent::run([&f] { return askRunningProgramToRaise(f.dirs); });
        QTRY_VERIFY(asked.isFinished());
        QVERIFY(asked.result());
        QVERIFY(!form.isMinimized());
        QVERIFY(form.isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &form);
    }

    // Every window carries the program's icon and the desktop entry it belongs to.
    void windowsShowTheProgramIcon()
    {
        applyProgramIdentity();
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("io.quorvane.Quorvane"));
        Fixture f;
        TDemoForm form(f.services, f.runner);
        TForm2 form2(f.services, f.runner, form);
        QStringList plain;
        for (QWidget *window : {static_cast<QWidget *>(&form), static_cast<QWidget *>(&form2)}) {
            const QImage icon = window->windowIcon().pixmap(32, 32).toImage();
            if (icon.isNull() || icon.pixelColor(16, 16).alpha() == 0)
                plain << window->objectName();
        }
        QVERIFY2(plain.isEmpty(), qPrintable(plain.join(QStringLiteral(", "))));
        // The built-in copy draws even on a desktop whose icon theme lacks the installed one.
        QVERIFY(!QIcon(QStringLiteral(":/icons/io.quorvane.Quorvane.svg")).pixmap(32, 32).isNull());
        QApplication::setWindowIcon(QIcon());
    }
};

QTEST_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"
