// The main window: layout, menu, creation and closing sequences, account checks and the switch to investing.
#include "MainWindow.h"

#include "AccessibleRoles.h"
#include "BusyCursor.h"
#include "ClickableLabel.h"
#include "HistoryWindow.h"
#include "InvestingWindow.h"
#include "KeyboardButton.h"
#include "ProsperCredentialsDialog.h"
#include "account/AccountChecks.h"
#include "account/AccountSettings.h"
#include "account/CompanionTools.h"
#include "account/ProsperCredentials.h"
#include "account/ServiceSettings.h"
#include "filter/BuyingFilter.h"
#include "filter/CriteriaColumns.h"
#include "filter/ui/CriteriaGrid.h"
#include "platform/AppError.h"
#include "platform/DesktopPageOpener.h"
#include "platform/ErrorGuard.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "platform/ui/PaneText.h"
#include "platform/ui/Scale.h"
#include "platform/ui/StartShownEdit.h"
#include "platform/ui/StatusIndicator.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QToolButton>

namespace {

const QString kPanelCaption = QStringLiteral("Click here to save the items below to config.txt");
const QString kSavingCaption = QStringLiteral("Saving ");
constexpr int kSavePauseMs = 1000;   // the save's pause, so the user sees "Saving "
constexpr int kGridWidthMargin = 20; // the grid is this much narrower than the window
constexpr int kDesignWidth = 1128;
constexpr int kDesignHeight = 782;

// A 30-character stand-in of the key's form until the user pastes the real one.
const QString kPlaceholderKey = QStringLiteral("PasteYourLendingClubApiKey0000");

QPlainTextEdit *makePane(QWidget *parent, const QString &name, const QFont &font)
{
    auto *pane = new QPlainTextEdit(parent);
    pane->setObjectName(name);
    pane->setFont(font);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on, so the keyboard is never trapped in a pane; the panes hold results, not tables.
    pane->setTabChangesFocus(true);
    return pane;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &caption, int left, int top)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->adjustSize();
    label->move(scaled(left, parent), scaled(top, parent));
    return label;
}

// What a screen reader announces for a control: its caption or label as the name, its hint as the
// description.
void setAccessible(QWidget *control, const QString &name, const QString &description = QString())
{
    control->setAccessibleName(name.trimmed());
    if (!description.isEmpty())
        control->setAccessibleDescription(description);
}

// The eye of the reveal control beside the API key.
QIcon eyeIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawEllipse(QRectF(1.5, 4.5, 13, 7));
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(6, 6, 4, 4));
    return QIcon(pixmap);
}

// A screen reader names the window even while its caption is empty.
QString accessibleWindowName(const QString &caption)
{
    const QString program = QStringLiteral("Quorvane");
    return caption.isEmpty() ? program : caption + QStringLiteral(" - ") + program;
}

} // namespace

TDemoForm::TDemoForm(Services &services, ToolRunner &runner, QWidget *parent)
    : QMainWindow(parent), services_(services), runner_(runner)
{
    setObjectName(QStringLiteral("DemoForm"));
    installAccessibleRoles();
    buildLayout();
    buildMenu();
    document_ =
        std::make_unique<FilterDocument>(*this, services_.dialogs, services_.attributes, services_.dirs);
    FormCreate();
}

TDemoForm::~TDemoForm() = default;

void TDemoForm::buildLayout()
{
    auto *surface = new QWidget(this);
    surface->setObjectName(QStringLiteral("DemoFormSurface"));
    surface->setMouseTracking(true);
    surface->installEventFilter(this);
    setCentralWidget(surface);

    resize(scaled(kDesignWidth, this), scaled(kDesignHeight, this));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setFont(designFont(QStringLiteral("MS Sans Serif"), 14, this));
    setWindowTitle(QString());
    setAccessibleName(accessibleWindowName(QString()));

    xg = new CriteriaGrid(surface);
    xg->setObjectName(QStringLiteral("xg"));
    placeAt(xg, 16, 25, 1073, 264);
    connect(xg, &CriteriaGrid::mouseReleased, this, &TDemoForm::xgMouseUp);
    xg->setDrawEditorHandler([this](int col, int row, QWidget *editor) { xgDrawEditor(col, row, editor); });

    QFont terminal = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    terminal.setPixelSize(qMax(1, scaled(10, this)));
    Memo1 = makePane(surface, QStringLiteral("Memo1"), terminal);
    placeAt(Memo1, 16, 320, 281, 201);
    Memo2 = makePane(surface, QStringLiteral("Memo2"), terminal);
    placeAt(Memo2, 304, 320, 281, 209);
    Memo3 = makePane(surface, QStringLiteral("Memo3"), font());
    placeAt(Memo3, 25, 681, 560, 40);
    Memo3->setPlainText(QStringLiteral("Memo3"));
    Memo3->hide();
    Memo4 = makePane(surface, QStringLiteral("Memo4"), designFont(QStringLiteral("Arial"), 15, this));
    placeAt(Memo4, 16, 553, 281, 112);
    Memo4->setReadOnly(true);
    Memo4->hide();

    struct Field
    {
        QLineEdit *&edit;
        const char *name;
        int top;
        int width;
        QString text;
        QString hint;
    };
    const Field fields[] = {
        {Edit1, "Edit1", 388, 377, kPlaceholderKey,
         QStringLiteral("Obtain from lending club Obtain from Lending Club Developers screen")},
        {Edit2, "Edit2", 444, 121, QStringLiteral("1234678"),
         QStringLiteral("Numeric .Obtain from Lending club opening screen")},
        {Edit3, "Edit3", 500, 33, QStringLiteral("v1"),
         QStringLiteral("Usually v1  Dont change unless told to")},
        {Edit4, "Edit4", 557, 121, QStringLiteral("6789123"),
         QStringLiteral("Copy just the NUMBER of one of the portfolios to the left")},
        {Edit5, "Edit5", 613, 49, QStringLiteral("25"),
         QStringLiteral("Ammount per note . Must be a multiple of 25")},
        {Edit6, "Edit6", 677, 49, QStringLiteral("100"),
         QStringLiteral("Maximum  amount to invest per session  Multiple of 25")},
    };
    for (const Field &field : fields) {
        field.edit = new StartShownEdit(field.text, surface);
        field.edit->setObjectName(QString::fromLatin1(field.name));
        field.edit->setToolTip(field.hint);
        placeAt(field.edit, 592, field.top, field.width, 24);
    }
    // The API key is a secret: hidden as typed, shown only while the user asks for it.
    Edit1->setEchoMode(QLineEdit::Password);
    QAction *reveal = Edit1->addAction(eyeIcon(), QLineEdit::TrailingPosition);
    reveal->setObjectName(QStringLiteral("RevealKey"));
    reveal->setCheckable(true);
    reveal->setText(QStringLiteral("Show the key")); // the name of its button
    reveal->setToolTip(QStringLiteral("Show the key"));
    connect(reveal, &QAction::toggled, this,
            [this](bool shown) { Edit1->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    QToolButton *revealBox = nullptr;
    for (QToolButton *button : Edit1->findChildren<QToolButton *>()) {
        if (button->defaultAction() == reveal)
            revealBox = button;
    }
    Q_ASSERT(revealBox);
    revealBox->setObjectName(QStringLiteral("RevealKeyBox"));
    makeKeyboardReachable(revealBox);

    Panel1 = new ClickableLabel(kPanelCaption, surface);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setFont(designFont(QStringLiteral("MS Sans Serif"), 18, this));
    {
        QPalette pal = Panel1->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        Panel1->setPalette(pal);
    }
    placeAt(Panel1, 592, 297, 497, 48);
    connect(Panel1, &ClickableLabel::clicked, this, &TDemoForm::Panel1Click);

    Memo5 = makePane(surface, QStringLiteral("Memo5"), font());
    placeAt(Memo5, 304, 553, 281, 112);

    struct Indicator
    {
        StatusIndicator *&box;
        const char *name;
        int top;
    };
    const Indicator indicators[] = {{CheckBox1, "CheckBox1", 392}, {CheckBox2, "CheckBox2", 448},
                                    {CheckBox3, "CheckBox3", 569}, {CheckBox4, "CheckBox4", 624},
                                    {CheckBox5, "CheckBox5", 705}, {CheckBox6, "CheckBox6", 673}};
    for (const Indicator &indicator : indicators) {
        indicator.box = new StatusIndicator(surface);
        indicator.box->setObjectName(QString::fromLatin1(indicator.name));
        indicator.box->setFont(designFont(QStringLiteral("MS Sans Serif"), 15, this));
        placeAt(indicator.box, 976, indicator.top, 97, 17);
    }

    Label3 = new ClickableLabel(QStringLiteral("Summary"), surface);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->adjustSize();
    Label3->move(scaled(105, this), scaled(304, this));
    connect(Label3, &ClickableLabel::clicked, this, &TDemoForm::Label3Click);
    Label4 = new ClickableLabel(QStringLiteral("Portfolios"), surface);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->adjustSize();
    Label4->move(scaled(400, this), scaled(304, this));
    connect(Label4, &ClickableLabel::clicked, this, &TDemoForm::Label4Click);
    QLabel *Label19 =
        makeLabel(surface, QStringLiteral("Label19"), QStringLiteral("Test buy results"), 384, 537);
    QLabel *Label1 = makeLabel(surface, QStringLiteral("Label1"),
                               QStringLiteral("Your unique Lending club API  key"), 592, 368);
    QLabel *Label5 = makeLabel(surface, QStringLiteral("Label5"),
                               QStringLiteral("Your unique Lending Club Account Number"), 592, 424);
    QLabel *Label6 = makeLabel(surface, QStringLiteral("Label6"),
                               QStringLiteral("Lending Club API Software version Usually v1"), 592, 480);
    QLabel *Label7 =
        makeLabel(surface, QStringLiteral("Label7"), QStringLiteral("Portfolio number"), 592, 537);
    QLabel *Label8 = makeLabel(surface, QStringLiteral("Label8"),
                               QStringLiteral("Amount per note. Multiple of 25 "), 592, 593);
    QLabel *Label21 =
        makeLabel(surface, QStringLiteral("Label21"),
                  QStringLiteral("Maximum Amount per session to invest. Multiple of 25 "), 592, 657);
    QLabel *Label16 = makeLabel(surface, QStringLiteral("Label16"),
                                QStringLiteral("Good buying filter ready to use"), 600, 713);

    // Each field and pane is announced by the label above it, with its hint; an indicator by what it
    // checks (its own caption says only OK or Not OK).
    const std::pair<QLabel *, QWidget *> titles[] = {{Label1, Edit1}, {Label5, Edit2}, {Label6, Edit3},
                                                     {Label7, Edit4}, {Label8, Edit5}, {Label21, Edit6},
                                                     {Label3, Memo1}, {Label4, Memo2}, {Label19, Memo5}};
    for (const auto &[title, control] : titles) {
        title->setBuddy(control);
        setAccessible(control, title->text(), control->toolTip());
    }
    setAccessible(xg->focusProxy() ? xg->focusProxy() : xg, QStringLiteral("Loan-buying filter"),
                  QStringLiteral("Eleven criteria: the headings above, the values to buy below"));
    setAccessible(Memo3, QStringLiteral("Last filter scratch"));
    setAccessible(Memo4, QStringLiteral("Buying-filter text"));
    setAccessible(Panel1, kPanelCaption);
    const std::pair<StatusIndicator *, QString> checks[] = {
        {CheckBox1, QStringLiteral("API key check")},
        {CheckBox2, QStringLiteral("Account number check")},
        {CheckBox3, QStringLiteral("Portfolio number check")},
        {CheckBox4, QStringLiteral("Amount per note check")},
        {CheckBox6, QStringLiteral("Maximum amount check")},
        {CheckBox5, Label16->text()}};
    for (const auto &[indicator, name] : checks)
        setAccessible(indicator, name);

    // Where the hidden scratch pane lies: the line that tells what a check is waiting for.
    WaitLabel = new QLabel(surface);
    WaitLabel->setObjectName(QStringLiteral("WaitLabel"));
    placeAt(WaitLabel, 16, 681, 569, 24);
    WaitLabel->hide();

    // Under the waiting line, beside the filter indicator's label: free room in every state of the window.
    ServiceLabel = new QLabel(surface);
    ServiceLabel->setObjectName(QStringLiteral("ServiceLabel"));
    // Two lines, so that a Companion.cfg error is read whole.
    ServiceLabel->setWordWrap(true);
    ServiceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeAt(ServiceLabel, 16, 713, 569, 34);
    ServiceLabel->setAccessibleName(QStringLiteral("Service"));
    showCompanionService();

    // The clickable titles come before their panes, the key's reveal box right after the key.
    QWidget *order[] = {xg,        Label3,    Memo1,     Label4, Memo2, Memo3,    Memo4,     Edit1,
                        revealBox, Edit2,     Edit3,     Edit4,  Edit5, Panel1,   CheckBox1, CheckBox2,
                        CheckBox3, CheckBox4, CheckBox5, Memo5,  Edit6, CheckBox6};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    MyHeadings();
}

// The lists the grid offers follow the service the tools speak to. A Companion.cfg that cannot be read
// leaves Lending Club's lists and says why; the tools refuse to run with it, so nothing is bought by it.
void TDemoForm::showCompanionService()
{
    QString line;
    try {
        const CompanionService service = companionService(services_.dirs);
        xg->setService(service.kind);
        line =
            QStringLiteral("Service: %1, %2").arg(serviceKindTitle(service.kind), serviceName(service.base));
    } catch (const AppError &error) {
        xg->setService(ServiceKind::LendingClub);
        line = QStringLiteral("Service: %1").arg(error.text());
    }
    ServiceLabel->setText(line);
    ServiceLabel->setToolTip(line); // the whole line, where a long error does not fit
    ServiceLabel->setAccessibleDescription(line);
}

void TDemoForm::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setAccessibleName(QStringLiteral("Menu"));
    // The & marks the Alt key's letter of each item; it is underlined, not shown as text.
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    auto item = [this](QWidget *owner, const char *name, const QString &caption, void (TDemoForm::*handler)(),
                       const QString &hint = QString()) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setStatusTip(hint);
        action->setToolTip(hint.isEmpty() ? QString(caption).remove(QLatin1Char('&')) : hint);
        owner->addAction(action);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    Open1 = item(file, "Open1", QStringLiteral("&Open"), &TDemoForm::Open1Click);
    Save1 = item(file, "Save1", QStringLiteral("&Save"), &TDemoForm::Save1Click);
    SaveAs1 = item(file, "SaveAs1", QStringLiteral("Save &As"), &TDemoForm::SaveAs1Click);
    Summary2 = item(bar, "Summary2", QStringLiteral("&Summary"), &TDemoForm::Summary2Click);
    Portfolios1 = item(bar, "Portfolios1", QStringLiteral("&Portfolios"), &TDemoForm::Portfolios1Click);
    About1 = item(bar, "About1", QStringLiteral("&Test Buying Filter"), &TDemoForm::About1Click,
                  QStringLiteral("Run this a couple of seconds after a new note release"));
    StartInvesting1 =
        item(bar, "StartInvesting1", QStringLiteral("Start &Investing"), &TDemoForm::StartInvesting1Click);
    Help1 = item(bar, "Help1", QStringLiteral("&Help"), &TDemoForm::Help1Click);
    file->addSeparator();
    Quit1 = new QAction(QStringLiteral("&Quit"), this);
    Quit1->setObjectName(QStringLiteral("Quit1"));
    file->addAction(Quit1);
    // Through close(), so the closing sequence runs and an error in it keeps the window open.
    connect(Quit1, &QAction::triggered, this, &QWidget::close);
    History1 = item(
        bar, "History1", QStringLiteral("Hist&ory"), &TDemoForm::History1Click,
        QStringLiteral("Every note ordered, with totals and the dollars invested by grade and by month"));
    file->setToolTipsVisible(true);

    // Prosper's own menu, after all the others, once Companion.cfg names Prosper; a Companion.cfg that
    // cannot be read is reported by the tools that need it, not here.
    bool prosper = false;
    try {
        prosper = companionService(services_.dirs).kind == ServiceKind::Prosper;
    } catch (const AppError &) {
    }
    if (prosper) {
        Prosper1 = bar->addMenu(QStringLiteral("P&rosper"));
        Prosper1->setObjectName(QStringLiteral("Prosper1"));
        Prosper1->setAccessibleName(QStringLiteral("Prosper"));
        Credentials1 =
            item(Prosper1, "Credentials1", QStringLiteral("&Credentials..."), &TDemoForm::Credentials1Click,
                 QStringLiteral("The client ID and secret, login and password the tools sign in with"));
        Prosper1->setToolTipsVisible(true);
    }

    // The standard keys; none of them is one the grid uses (F2, Escape, arrows, typing into a cell).
    // Some platforms bind no Save As or Quit key; then the common ones are used.
    auto standard = [](QKeySequence::StandardKey key, const QKeySequence &common) {
        return QKeySequence::keyBindings(key).value(0, common);
    };
    Open1->setShortcut(standard(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O)));
    Save1->setShortcut(standard(QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S)));
    SaveAs1->setShortcut(standard(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    Help1->setShortcut(QKeySequence(Qt::Key_F1));
    Quit1->setShortcut(standard(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    // The commands of the bar on the function keys the grid and the standard keys leave free.
    const std::pair<QAction *, Qt::Key> commandKeys[] = {{Summary2, Qt::Key_F5},
                                                         {Portfolios1, Qt::Key_F6},
                                                         {About1, Qt::Key_F7},
                                                         {StartInvesting1, Qt::Key_F8},
                                                         {History1, Qt::Key_F9}};
    for (const auto &[action, key] : commandKeys) {
        action->setShortcut(QKeySequence(key));
        // A hint of its own stays as it is; a tip that only repeats the caption names the key too.
        if (action->statusTip().isEmpty())
            action->setToolTip(QStringLiteral("%1 (%2)").arg(
                action->toolTip(), action->shortcut().toString(QKeySequence::NativeText)));
    }

    // F10 opens the bar's first menu, from where the arrows reach every item, as on other desktops.
    auto *menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("MenuBarKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [bar, file] { bar->setActiveAction(file->menuAction()); });
}

void TDemoForm::runGuarded(const std::function<void()> &handler)
{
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

// ---- what the other parts read and set ----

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
    Panel1->setText(kPanelCaption);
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

void TDemoForm::SaveFilterTextFile()
{
    ::SaveFilterTextFile(services_.dirs, services_.attributes, buyingFilter_);
}

// ---- account checks ----

QByteArray TDemoForm::loadPane(QPlainTextEdit *pane, const QString &path, const QString &nameInError)
{
    QByteArray bytes;
    try {
        bytes = readWholeFile(path, FileErrors::Stream);
    } catch (const FileTooLargeError &tooLarge) {
        // It could be opened: "Cannot open file" would send the user looking for the wrong fault.
        throw FileTooLargeError(nameInError, tooLarge.maxBytes());
    } catch (const AppError &) {
        throw AppError::cannotOpenFile(nameInError);
    }
    pane->setPlainText(paneDisplayText(bytes));
    return fromUi(pane->toPlainText());
}

namespace {

void appendLines(QPlainTextEdit *pane, const QStringList &lines)
{
    for (const QString &line : lines)
        pane->appendPlainText(line);
}

} // namespace

// The result as loaded is what the check judges; the run's notes go below it, also when the result
// cannot be opened and the error ends the command.
QByteArray TDemoForm::showCheckResult(QPlainTextEdit *pane, const CheckRun &run, const QString &path,
                                      const QString &nameInError, ResultLoad load)
{
    QByteArray loaded;
    try {
        if (load == ResultLoad::Always || fileExists(path))
            loaded = loadPane(pane, path, nameInError);
    } catch (const AppError &) {
        appendLines(pane, run.notes());
        throw;
    }
    appendLines(pane, run.notes());
    return loaded;
}

void TDemoForm::showWaitProgress(const QByteArray &toolName, int waitedMs)
{
    WaitLabel->setText(QStringLiteral("Waiting for %1 ... %2 s").arg(toUi(toolName)).arg(waitedMs / 1000));
    WaitLabel->show();
    // The wait blocks the event loop on purpose; paint directly so both windows stay drawn.
    repaint();
    if (form2_ && form2_->isVisible())
        form2_->repaint();
}

void TDemoForm::endWaitProgress()
{
    WaitLabel->hide();
}

void TDemoForm::Summary2Click()
{
    runGuarded([this] {
        setBusyCursor();
        Memo1->clear();
        const CheckRun run = runner_.runCheck(kSummaryTool);
        endWaitProgress();
        const QString result = kSummaryTool.resultPath(services_.dirs);
        const QByteArray text = showCheckResult(Memo1, run, result, result, ResultLoad::IfPresent);
        restoreDefaultCursor();
        const bool ok = judgeSummary(text, run.resultIsNew());
        CheckBox1->setOk(ok);
        CheckBox2->setOk(ok);
    });
}

void TDemoForm::Portfolios1Click()
{
    runGuarded([this] {
        setBusyCursor();
        Memo2->clear();
        const CheckRun run = runner_.runCheck(kPortfoliosTool);
        endWaitProgress();
        const QString result = kPortfoliosTool.resultPath(services_.dirs);
        const QByteArray text = showCheckResult(Memo2, run, result, result, ResultLoad::IfPresent);
        const PortfoliosOutcome outcome = judgePortfolios(fromUi(Edit4->text()), text, run.resultIsNew(),
                                                          fromUi(Edit5->text()), fromUi(Edit6->text()));
        appendLines(Memo2, outcome.refusals);
        CheckBox3->setOk(outcome.portfolioOk);
        CheckBox4->setOk(outcome.amountPerNoteOk);
        if (outcome.hideAccountIndicator)
            CheckBox2->hide();
        CheckBox6->setOk(outcome.maximumOk);
        restoreDefaultCursor();
    });
}

void TDemoForm::About1Click()
{
    runGuarded([this] {
        SaveConfig();
        SaveStringGridFilter();
        SaveFilterTextFile();
        setBusyCursor();
        Memo5->clear();
        Memo5->repaint();
        const CheckRun run = runner_.runCheck(kTestBuyTool);
        endWaitProgress();
        restoreDefaultCursor();
        // Read by bare name from the working directory, without asking first whether it is there.
        showCheckResult(Memo5, run, kTestBuyTool.resultPath(services_.dirs),
                        QString::fromLatin1(kTestBuyTool.resultFile), ResultLoad::Always);
    });
}

void TDemoForm::xgMouseUp()
{
    Memo1->clear();
    Memo2->clear();
    Memo5->clear();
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
