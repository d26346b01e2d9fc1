// The main window's menu bar: the File menu, the commands on the bar and their keys.
#include "MainWindow.h"

#include "ActivityLog.h"
#include "Autostart.h"
#include "platform/AppError.h"
#include "platform/ErrorGuard.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QPointer>

namespace {

// The log of this folder's sessions in the desktop's viewer for text files.
void showLog(const Directories &dirs, PageOpener &pages, UserDialogs &dialogs)
{
    const std::optional<QString> path = activityLogPath(dirs, StatePlaceInputs::ofProcess());
    if (!path || !QFileInfo(*path).isFile())
        throw AppError(
            QStringLiteral("There is no log yet%1").arg(path ? QStringLiteral(" at ") + *path : QString()));
    pages.open(*path, [&dialogs](const QString &failure) {
        if (!failure.isEmpty())
            dialogs.postError(withFullStop(failure));
    });
}

// Writes or removes this folder's login entry; the item shows what is on the disk afterwards.
void startAtLogin(const Directories &dirs, QAction *item)
{
    const AutostartPlace place = AutostartPlace::ofProcess();
    const std::optional<QString> entry = autostartEntryPath(dirs, place);
    const bool wanted = item->isChecked();
    try {
        if (!entry)
            throw AppError(
                QStringLiteral("Cannot start at login: neither XDG_CONFIG_HOME nor HOME names a folder"));
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        setAutostart(*entry, wanted, autostartEntry(autostartCommand(dirs, program, place), dirs.working));
    } catch (const AppError &) {
        item->setChecked(entry && autostartIsOn(*entry));
        throw;
    }
}

} // namespace

QAction *TDemoForm::addItem(QWidget *owner, const char *name, const QString &caption,
                            void (TDemoForm::*handler)(), const QString &hint)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setStatusTip(hint);
    action->setToolTip(hint.isEmpty() ? QString(caption).remove(QLatin1Char('&')) : hint);
    owner->addAction(action);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TDemoForm::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setAccessibleName(QStringLiteral("Menu"));
    // The & marks the Alt key's letter of each item; it is underlined, not shown as text.
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    addItem(file, "Open1", QStringLiteral("&Open"), &TDemoForm::Open1Click);
    addItem(file, "Save1", QStringLiteral("&Save"), &TDemoForm::Save1Click);
    addItem(file, "SaveAs1", QStringLiteral("Save &As"), &TDemoForm::SaveAs1Click);
    addItem(file, "Service1", QStringLiteral("Ser&vice..."), &TDemoForm::Service1Click,
            QStringLiteral("The marketplace the companion tools buy at: Lending Club or Prosper"));
    addItem(
        file, "Backtest1", QStringLiteral("&Backtest..."), &TDemoForm::Backtest1Click,
        QStringLiteral("How the filter would have done on a marketplace's loan history, beside all loans"));
    addItem(bar, "Summary2", QStringLiteral("&Summary"), &TDemoForm::Summary2Click);
    addItem(bar, "Portfolios1", QStringLiteral("&Portfolios"), &TDemoForm::Portfolios1Click);
    addItem(bar, "About1", QStringLiteral("&Test Buying Filter"), &TDemoForm::About1Click,
            QStringLiteral("Run this a couple of seconds after a new note release"));
    addItem(bar, "StartInvesting1", QStringLiteral("Start &Investing"), &TDemoForm::StartInvesting1Click);
    addItem(bar, "Help1", QStringLiteral("&Help"), &TDemoForm::Help1Click);
    file->addSeparator();
    auto *showLogItem = new QAction(QStringLiteral("Show &log"), this);
    showLogItem->setObjectName(QStringLiteral("ShowLog1"));
    showLogItem->setToolTip(
        QStringLiteral("What the program did: starts and stops, triggers, buyers, errors"));
    file->addAction(showLogItem);
    connect(showLogItem, &QAction::triggered, this,
            [this] { runGuarded([this] { showLog(services_.dirs, services_.pages, services_.dialogs); }); });
    auto *loginItem = new QAction(QStringLiteral("Start at lo&gin"), this);
    loginItem->setObjectName(QStringLiteral("StartAtLogin1"));
    loginItem->setCheckable(true);
    loginItem->setToolTip(QStringLiteral("Starts this program when you log in, so that a restart of the "
                                         "computer does not end investing unnoticed"));
    const std::optional<QString> entry = autostartEntryPath(services_.dirs, AutostartPlace::ofProcess());
    loginItem->setChecked(entry && autostartIsOn(*entry));
    file->addAction(loginItem);
    connect(loginItem, &QAction::triggered, this, [this, loginItem] {
        runGuarded([this, loginItem] { startAtLogin(services_.dirs, loginItem); });
    });
    file->addSeparator();
    auto *quit = new QAction(QStringLiteral("&Quit"), this);
    quit->setObjectName(QStringLiteral("Quit1"));
    file->addAction(quit);
    // Through close(), so the closing sequence runs and an error in it keeps the window open.
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addItem(bar, "History1", QStringLiteral("Hist&ory"), &TDemoForm::History1Click,
            QStringLiteral("Every note ordered, with totals and the dollars invested by grade and by month"));
    file->setToolTipsVisible(true);
    updateProsperMenu();
    setMenuKeys();

    // F10 opens the bar's first menu, from where the arrows reach every item, as on other desktops.
    auto *menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("MenuBarKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [bar, file] { bar->setActiveAction(file->menuAction()); });
}

void TDemoForm::setMenuKeys()
{
    auto action = [this](const char *name) {
        QAction *found = findChild<QAction *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        Q_ASSERT(found);
        return found;
    };
    // The standard keys; none of them is one the grid uses (F2, Escape, arrows, typing into a cell).
    // Some platforms bind no Save As or Quit key; then the common ones are used.
    auto standard = [](QKeySequence::StandardKey key, const QKeySequence &common) {
        return QKeySequence::keyBindings(key).value(0, common);
    };
    action("Open1")->setShortcut(standard(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O)));
    action("Save1")->setShortcut(standard(QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S)));
    action("SaveAs1")->setShortcut(
        standard(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    action("Help1")->setShortcut(QKeySequence(Qt::Key_F1));
    action("Backtest1")->setShortcut(QKeySequence(Qt::Key_F11));
    action("Quit1")->setShortcut(standard(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    // The commands of the bar on the function keys the grid and the standard keys leave free.
    const std::pair<const char *, Qt::Key> commandKeys[] = {{"Summary2", Qt::Key_F5},
                                                            {"Portfolios1", Qt::Key_F6},
                                                            {"About1", Qt::Key_F7},
                                                            {"StartInvesting1", Qt::Key_F8},
                                                            {"History1", Qt::Key_F9}};
    for (const auto &[name, key] : commandKeys) {
        QAction *command = action(name);
        command->setShortcut(QKeySequence(key));
        // A hint of its own stays as it is; a tip that only repeats the caption names the key too.
        if (command->statusTip().isEmpty())
            command->setToolTip(QStringLiteral("%1 (%2)").arg(
                command->toolTip(), command->shortcut().toString(QKeySequence::NativeText)));
    }
}
