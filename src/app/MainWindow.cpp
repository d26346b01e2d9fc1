// The main window: creation and closing sequences, the filter and settings it hands on, the switch to
// investing and the windows and pages it opens.
#include "MainWindow.h"

#include <QAbstractItemView>

#include "AccessibleRoles.h"
#include "BacktestWindow.h"
#include "BusyCursor.h"
#include "ClickableLabel.h"
#include "HistoryWindow.h"
#include "InvestingWindow.h"
#include "ProsperCredentialsDialog.h"
#include "account/AccountChecks.h"
#include "account/AccountSettings.h"
#include "account/CompanionTools.h"
#include "account/ProsperCredentials.h"
#include "filter/BuyingFilter.h"
#include "filter/CriteriaColumns.h"
#include "filter/ui/CriteriaGrid.h"
#include "platform/AppError.h"
#include "platform/DesktopPageOpener.h"
#include "platform/ErrorGuard.h"
#include "platform/Text.h"
#include "platform/ui/Scale.h"
#include "platform/ui/StatusIndicator.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>

namespace {

const QString kSavingCaption = QStringLiteral("Saving ");
constexpr int kSavePauseMs = 1000;   // the save's pause, so the user sees "Saving "
constexpr int kGridWidthMargin = 20; // the grid is this much narrower than the window

} // namespace

TDemoForm::TDemoForm(Services &services, ToolRunner &runner, QWidget *parent)
    : QMainWindow(parent), services_(services), runner_(runner)
{
    setObjectName(QStringLiteral("DemoForm"));
    installAccessibleRoles();
    readCompanionService();
    buildLayout();
    buildMenu();
    document_ =
        std::make_unique<FilterDocument>(*this, services_.dialogs, services_.attributes, services_.dirs);
    FormCreate();
}

// The grid's model is torn down with the grid, after this part of the window, and says so with signals:
// none may reach a window that is no longer one.
TDemoForm::~TDemoForm()
{
    if (const auto *table = xg ? xg->findChild<QAbstractItemView *>() : nullptr)
        disconnect(table->model(), nullptr, this, nullptr);
}

void TDemoForm::runGuarded(const std::function<void()> &handler)
{
    ++handling_;
    const auto done = qScopeGuard([this] { --handling_; });
    guardHandler(services_.dialogs, handler);
}

// ---- creation and closing ----

void TDemoForm::FormCreate()
{
    runGuarded([this] {
        document_->restoreLastFilter();
        if (const std::optional<QList<QByteArray>> settings = loadAccountSettings(services_.dirs)) {
            loadSettingsIntoFields(*settings);
            // A Filter.txt left by an earlier run goes once the settings are in.
            removeFilterTextFile(services_.dirs);
        }
        xg->resize(width() - scaled(kGridWidthMargin, this), xg->height());
    });
}

bool TDemoForm::FormClose()
{
    return guardHandler(services_.dialogs, [this] {
        document_->saveLastFilter();
        removeFilterTextFile(services_.dirs);
    });
}

void TDemoForm::closeEvent(QCloseEvent *event)
{
    if (!FormClose()) {
        event->ignore(); // the window stays open after an error in the closing sequence
        return;
    }
    event->accept();
    emit closed();
}

bool TDemoForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() && event->type() == QEvent::MouseMove)
        FormMouseMove();
    return QMainWindow::eventFilter(watched, event);
}

void TDemoForm::FormMouseMove()
{
    restoreDefaultCursor();
}

// ---- what the investing window and the File menu read and set ----

QString TDemoForm::caption() const
{
    return windowTitle();
}

void TDemoForm::setCaption(const QString &caption)
{
    setWindowTitle(caption);
    setAccessibleName(accessibleWindowName(caption));
}

QByteArray TDemoForm::firstHeading() const
{
    return xg->cell(0, 0);
}

void TDemoForm::showMainWindow()
{
    show();
}

GridCells TDemoForm::cells() const
{
    // A menu command takes no focus, so an edit still open must be written before the cells are read.
    xg->endEdit();
    return xg->cells();
}

void TDemoForm::xgDrawEditor(int col, int row, QWidget *editor)
{
    xg->applyEditorColour(col, row, editor);
    // A screen reader names the cell being edited by its criterion.
    const QString criterion = QString::fromLatin1(xg->cell(col, 0)).trimmed();
    editor->setAccessibleName(criterion);
    if (QWidget *typing = editor->focusProxy())
        typing->setAccessibleName(criterion);
    xg->showColumnEditor(xg->currentColumn(), xg->currentRow(), editor);
}

void TDemoForm::setCells(const GridCells &cells)
{
    xg->setCells(cells);
}

void TDemoForm::MyHeadings()
{
    const QList<QByteArray> headings = criteriaHeadings();
    for (int c = 0; c < headings.size() && c < xg->columnCount(); ++c)
        xg->setCell(c, 0, headings.at(c));
}

// ---- File menu ----

void TDemoForm::Open1Click()
{
    runGuarded([this] { document_->Open1Click(); });
}
void TDemoForm::Save1Click()
{
    runGuarded([this] { document_->Save1Click(); });
}
void TDemoForm::SaveAs1Click()
{
    runGuarded([this] { document_->SaveAs1Click(); });
}

// ---- account settings ----

void TDemoForm::loadSettingsIntoFields(const QList<QByteArray> &settings)
{
    QLineEdit *edits[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6};
    for (int i = 0; i < kSettingCount; ++i)
        edits[i]->setText(toUi(settings.value(i)));
}

QList<QByteArray> TDemoForm::settingsFromFields() const
{
    return {fromUi(Edit1->text()), fromUi(Edit2->text()), fromUi(Edit3->text()),
            fromUi(Edit4->text()), fromUi(Edit5->text()), fromUi(Edit6->text())};
}

void TDemoForm::SaveConfig()
{
    Panel1->setText(kSavingCaption);
    Panel1->repaint();
    writeAccountSettings(services_.dirs, settingsFromFields());
    services_.sleeper.sleep(kSavePauseMs);
    Panel1->setText(QString::fromLatin1(kPanelCaption));
    Panel1->repaint();
}

void TDemoForm::Panel1Click()
{
    runGuarded([this] { SaveConfig(); });
}

// ---- buying filter ----

void TDemoForm::SaveStringGridFilter()
{
    Memo4->clear();
    MyHeadings();
    buyingFilter_ = buildBuyingFilterText(cells());
    QStringList shown;
    for (const QByteArray &line : buyingFilter_)
        shown.append(toUi(line));
    Memo4->setPlainText(shown.join('\n'));
    CheckBox5->setOk(filterCheck(xg->cell(0, 0), buyingFilter_));
}

void TDemoForm::showFilterNote()
{
    const bool none = !buyingFilterSetsCriterion(buildBuyingFilterText(xg->cells()));
    FilterNote->setText(none ? kNoCriterionText : QString());
    FilterNote->setAccessibleDescription(FilterNote->text());
    FilterNote->setVisible(none);
}

void TDemoForm::SaveFilterTextFile()
{
    ::SaveFilterTextFile(services_.dirs, services_.attributes, buyingFilter_);
}

// ---- window switch and help ----

void TDemoForm::StartInvesting1Click()
{
    runGuarded([this] {
        SaveConfig();
        SaveStringGridFilter();
        setBusyCursor();
        if (form2_)
            form2_->showInvesting();
        hide();
        restoreDefaultCursor();
    });
}

void TDemoForm::OpenInternetExplorer(const QString &page)
{
    // The opener may give up only seconds later, long after this command has ended; its failure is
    // shown then, without holding up whatever runs at that moment.
    services_.pages.open(
        page, [dialogs = &services_.dialogs, alive = QPointer<TDemoForm>(this)](const QString &failure) {
            if (alive && !failure.isEmpty())
                dialogs->postError(withFullStop(failure));
        });
}

void TDemoForm::Credentials1Click()
{
    runGuarded([this] {
        std::unique_ptr<ProsperCredentials> store =
            credentialsStore ? credentialsStore()
                             : std::make_unique<ProsperCredentials>(
                                   ProsperCredentials::optionsFor(companionService(services_.dirs)));
        ProsperCredentialsDialog dialog(*store, this);
        if (runCredentialsDialog)
            runCredentialsDialog(dialog);
        else
            dialog.exec();
    });
}

void TDemoForm::History1Click()
{
    runGuarded([this] {
        if (!history_)
            history_ = new HistoryWindow(services_, this);
        else
            history_->reload();
        history_->show();
        history_->raise();
        history_->activateWindow();
    });
}

void TDemoForm::Backtest1Click()
{
    runGuarded([this] {
        if (!backtest_) {
            // The cells as they stand: an edit still open in the grid is left open.
            backtest_ = new BacktestWindow(
                services_, [this] { return xg->cells(); }, [this] { return xg->service(); }, this);
            if (const auto *table = xg->findChild<QAbstractItemView *>())
                backtest_->followGrid(table->model());
        } else {
            backtest_->filterChanged(); // the service may have changed since
        }
        backtest_->show();
        backtest_->raise();
        backtest_->activateWindow();
    });
}

void TDemoForm::Help1Click()
{
    runGuarded([this] {
        const QString page = helpPagePath(services_.dirs);
        // Without the page a browser would show its own error at best, and nothing when none starts.
        if (!QFileInfo(page).isFile())
            throw AppError(QStringLiteral("The help page %1 was not found").arg(page));
        OpenInternetExplorer(page);
    });
}
