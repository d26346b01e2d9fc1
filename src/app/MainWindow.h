// The main window DemoForm: criteria grid, account settings, check results, indicators and menu.
#pragma once

#include "MainWindowAccess.h"
#include "account/ServiceSettings.h"
#include "account/ToolRunner.h"
#include "filter/FilterDocument.h"
#include "platform/Services.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class CriteriaGrid;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class StatusIndicator;
class TForm2;
class ClickableLabel;

class BacktestWindow;
class HistoryWindow;
class ProsperCredentials;
class ProsperCredentialsDialog;
class ServiceDialog;

class TDemoForm : public QMainWindow, public MainWindowAccess, public FilterDocumentView
{
    Q_OBJECT

public:
    // The save panel's caption, shown again once a save is done.
    static constexpr char kPanelCaption[] = "Click here to save the items below to config.txt";

    // Builds the layout and runs the creation sequence at once, as a start does.
    TDemoForm(Services &services, ToolRunner &runner, QWidget *parent = nullptr);
    ~TDemoForm() override;

    void setInvestingWindow(TForm2 *form2) { form2_ = form2; }

    // MainWindowAccess, for the investing window.
    QString caption() const override;
    QByteArray firstHeading() const override;
    QList<QByteArray> buyingFilterText() const override { return buyingFilter_; }
    void showMainWindow() override;

    // FilterDocumentView, for the File menu.
    GridCells cells() const override;
    void setCells(const GridCells &cells) override;
    void setCaption(const QString &caption) override;
    void MyHeadings() override;

    // Shows which tool the program waits for while it waits, and repaints at once since the wait
    // runs no events.
    void showWaitProgress(const QByteArray &toolName, int waitedMs);
    void endWaitProgress();

    // Menu commands and clickable controls.
    void Open1Click();
    void Save1Click();
    void SaveAs1Click();
    void Summary2Click();
    void Portfolios1Click();
    void About1Click();
    void StartInvesting1Click();
    void Help1Click();
    void History1Click();
    void Backtest1Click();
    void Panel1Click();
    void Service1Click();

    // Where the credentials dialog keeps the secrets, and how it is run (modal); tests put a store of
    // their own and look into the dialog instead of a modal loop.
    std::function<std::unique_ptr<ProsperCredentials>()> credentialsStore;
    std::function<void(ProsperCredentialsDialog &)> runCredentialsDialog;
    // How the service dialog is run (modal); tests answer it instead.
    std::function<void(ServiceDialog &)> runServiceDialog;

signals:
    void closed(); // the closing sequence ran and the window closed: the program ends

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Coming back to the window reads Companion.cfg again (MainWindowService.cpp).
    void changeEvent(QEvent *event) override;

private:
    // A screen reader names the window even while its caption is empty.
    static QString accessibleWindowName(const QString &caption);

    // Layout (MainWindowLayout.cpp).
    void buildLayout();
    void buildControls(QWidget *surface);
    void findControls(QWidget *surface);
    void connectControls();
    void addKeyReveal();
    void nameControls(QWidget *surface);
    void orderTabs(QWidget *surface);

    // The service the tools use (MainWindowService.cpp): read from Companion.cfg, and everything of the
    // window that follows it.
    void readCompanionService();
    void showCompanionService();
    void followCompanionService();
    void clearUnusedIndicators();
    void showServiceFields();
    void updateProsperMenu();
    ServiceKind serviceInUse() const;

    // Menu (MainWindowMenu.cpp).
    void buildMenu();
    QAction *addItem(QWidget *owner, const char *name, const QString &caption, void (TDemoForm::*handler)(),
                     const QString &hint = QString());
    void setMenuKeys();

    void FormCreate();
    bool FormClose();
    void FormMouseMove();
    void Credentials1Click();
    void Label3Click() { Summary2Click(); }
    void Label4Click() { Portfolios1Click(); }
    void xgMouseUp();
    void xgDrawEditor(int col, int row, QWidget *editor);

    // Working routines.
    void SaveConfig();
    void SaveStringGridFilter();
    void SaveFilterTextFile();
    // The line that says the grid sets no criterion, shown while it sets none.
    void showFilterNote();
    void OpenInternetExplorer(const QString &page);
    void loadSettingsIntoFields(const QList<QByteArray> &settings);
    QList<QByteArray> settingsFromFields() const;

    // Account checks (MainWindowChecks.cpp).
    QByteArray loadPane(QPlainTextEdit *pane, const QString &path, const QString &nameInError);
    enum class ResultLoad { IfPresent, Always };
    QByteArray showCheckResult(QPlainTextEdit *pane, const CheckRun &run, const QString &path,
                               const QString &nameInError, ResultLoad load);
    void runGuarded(const std::function<void()> &handler);

    Services &services_;
    ToolRunner &runner_;
    std::unique_ptr<FilterDocument> document_;
    TForm2 *form2_ = nullptr;
    HistoryWindow *history_ = nullptr;   // made at its first opening
    BacktestWindow *backtest_ = nullptr; // the same
    QList<QByteArray> buyingFilter_;     // the only copy; Memo4 shows it
    // Companion.cfg as read when the window was made: the service, or why the file could not be read.
    std::optional<CompanionService> companion_;
    QString companionError_;
    int handling_ = 0; // handlers running: a reading of Companion.cfg waits for them to end
    // The settings' captions and hints as Lending Club has them, for the way back from Prosper's.
    struct FieldTexts
    {
        QLabel *label;
        QLineEdit *field;
        QString caption;
        QString hint;
    };
    QList<FieldTexts> lendingClubTexts_;

    // Controls, named as the window's layout names them.
    CriteriaGrid *xg = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QPlainTextEdit *Memo3 = nullptr;
    QPlainTextEdit *Memo4 = nullptr;
    QPlainTextEdit *Memo5 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QLineEdit *Edit5 = nullptr;
    QLineEdit *Edit6 = nullptr;
    ClickableLabel *Panel1 = nullptr;
    StatusIndicator *CheckBox1 = nullptr;
    StatusIndicator *CheckBox2 = nullptr;
    StatusIndicator *CheckBox3 = nullptr;
    StatusIndicator *CheckBox4 = nullptr;
    StatusIndicator *CheckBox5 = nullptr;
    StatusIndicator *CheckBox6 = nullptr;
    ClickableLabel *Label3 = nullptr;
    ClickableLabel *Label4 = nullptr;
    QLabel *WaitLabel = nullptr;
    QLabel *ServiceLabel = nullptr; // which marketplace and address the companion tools use
    QLabel *FilterNote = nullptr;   // that the grid sets no criterion, when it sets none
};
