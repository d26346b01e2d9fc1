// The main window's controls: a table of what each is and where it lies, walked in the order the
// controls are made, and the few that need more than the table says.
#include "MainWindow.h"

#include "ClickableLabel.h"
#include "KeyboardButton.h"
#include "PaneLineTips.h"
#include "filter/ui/CriteriaGrid.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/ReadableText.h"
#include "platform/ui/Scale.h"
#include "platform/ui/StartShownEdit.h"
#include "platform/ui/StatusIndicator.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>

namespace {

constexpr int kDesignWidth = 1128;
constexpr int kDesignHeight = 782;

// A 30-character stand-in of the key's form until the user pastes the real one.
constexpr char kPlaceholderKey[] = "PasteYourLendingClubApiKey0000";

enum class Kind {
    Grid,      // the criteria grid
    Pane,      // a result pane
    Field,     // an account setting, its text the default and its hint the tooltip
    Panel,     // the save panel
    Indicator, // a check's OK or Not OK
    Title,     // a clickable title above a pane
    Label,     // a caption above a field or pane, sized to its text
    Line,      // a line of text the window sets as it goes
};

// The fonts the controls take; Window is the window's own.
enum class Face { Window, Terminal, Result, Panel, Indicator };

struct Control
{
    const char *name;
    Kind kind;
    int left;
    int top;
    int width = 0; // a title or label is sized to its caption
    int height = 0;
    Face face = Face::Window;
    bool hidden = false;
    const char *text = nullptr;
    const char *hint = nullptr;
    const char *buddy = nullptr;  // a label: the control it names, announced with the label's caption
    const char *spoken = nullptr; // what a screen reader names the control by, where no label names it
};

constexpr Control field(const char *name, int top, int width, const char *text, const char *hint)
{
    return {.name = name,
            .kind = Kind::Field,
            .left = 592,
            .top = top,
            .width = width,
            .height = 24,
            .text = text,
            .hint = hint};
}

constexpr Control indicator(const char *name, int top, const char *spoken)
{
    return {.name = name,
            .kind = Kind::Indicator,
            .left = 976,
            .top = top,
            .width = 97,
            .height = 17,
            .face = Face::Indicator,
            .spoken = spoken};
}

constexpr Control label(const char *name, int left, int top, const char *caption, const char *buddy)
{
    return {.name = name, .kind = Kind::Label, .left = left, .top = top, .text = caption, .buddy = buddy};
}

// In the order they are made, which is also the order a screen reader finds them in.
// clang-format off
constexpr Control kControls[] = {
    {"xg",     Kind::Grid,  16,  25, 1073, 264},
    {"Memo1",  Kind::Pane,  16, 320,  281, 201, Face::Terminal},
    {"Memo2",  Kind::Pane, 304, 320,  281, 209, Face::Terminal},
    {"Memo3",  Kind::Pane,  25, 681,  560,  40, Face::Window, true, "Memo3", nullptr, nullptr,
     "Last filter scratch"},
    {"Memo4",  Kind::Pane,  16, 553,  281, 112, Face::Result, true, nullptr, nullptr, nullptr,
     "Buying-filter text"},
    field("Edit1", 388, 377, kPlaceholderKey,
          "Obtain from lending club Obtain from Lending Club Developers screen"),
    field("Edit2", 444, 121, "1234678", "Numeric .Obtain from Lending club opening screen"),
    field("Edit3", 500,  33, "v1", "Usually v1  Dont change unless told to"),
    field("Edit4", 557, 121, "6789123", "Copy just the NUMBER of one of the portfolios to the left"),
    field("Edit5", 613,  49, "25", "Ammount per note . Must be a multiple of 25"),
    field("Edit6", 677,  49, "100", "Maximum  amount to invest per session  Multiple of 25"),
    {"Panel1", Kind::Panel, 592, 297, 497, 48, Face::Panel, false, TDemoForm::kPanelCaption, nullptr, nullptr,
     TDemoForm::kPanelCaption},
    {"Memo5",  Kind::Pane, 304, 553,  281, 112},
    indicator("CheckBox1", 392, "API key check"),
    indicator("CheckBox2", 448, "Account number check"),
    indicator("CheckBox3", 569, "Portfolio number check"),
    indicator("CheckBox4", 624, "Amount per note check"),
    indicator("CheckBox5", 705, "Good buying filter ready to use"),
    indicator("CheckBox6", 673, "Maximum amount check"),
    {"Label3", Kind::Title, 105, 304, 0, 0, Face::Window, false, "Summary", nullptr, "Memo1"},
    {"Label4", Kind::Title, 400, 304, 0, 0, Face::Window, false, "Portfolios", nullptr, "Memo2"},
    label("Label19", 384, 537, "Test buy results", "Memo5"),
    label("Label1",  592, 368, "Your unique Lending club API  key", "Edit1"),
    label("Label5",  592, 424, "Your unique Lending Club Account Number", "Edit2"),
    label("Label6",  592, 480, "Lending Club API Software version Usually v1", "Edit3"),
    label("Label7",  592, 537, "Portfolio number", "Edit4"),
    label("Label8",  592, 593, "Amount per note. Multiple of 25 ", "Edit5"),
    label("Label21", 592, 657, "Maximum Amount per session to invest. Multiple of 25 ", "Edit6"),
    label("Label16", 600, 713, "Good buying filter ready to use", nullptr),
    // Where the hidden scratch pane lies: the line that tells what a check is waiting for.
    {"WaitLabel",    Kind::Line, 16, 681, 569, 24, Face::Window, true},
    // Under the waiting line, beside the filter indicator's label: free room in every state of the window.
    {"ServiceLabel", Kind::Line, 16, 713, 569, 34, Face::Window, false, nullptr, nullptr, nullptr, "Service"},
    // Under the filter indicator's label: said whenever the grid sets no criterion at all.
    {"FilterNote",   Kind::Line, 600, 733, 489, 20, Face::Window, true, nullptr, nullptr, nullptr, "Filter"},
};
// clang-format on

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QFont faceFont(Face face, const QWidget *window)
{
    switch (face) {
    case Face::Window:
        break;
    case Face::Terminal: {
        QFont terminal = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        terminal.setPixelSize(qMax(1, scaled(10, window)));
        return terminal;
    }
    case Face::Result:
        return designFont(QStringLiteral("Arial"), 15, window);
    case Face::Panel:
        return designFont(QStringLiteral("MS Sans Serif"), 18, window);
    case Face::Indicator:
        return designFont(QStringLiteral("MS Sans Serif"), 15, window);
    }
    return window->font();
}

QPlainTextEdit *makePane(const Control &control, QWidget *surface)
{
    auto *pane = new QPlainTextEdit(surface);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on, so the keyboard is never trapped in a pane; the panes hold results, not tables.
    pane->setTabChangesFocus(true);
    addFocusRing(pane);
    if (control.text)
        pane->setPlainText(text(control.text));
    return pane;
}

ClickableLabel *makePanel(const Control &control, QWidget *surface)
{
    auto *panel = new ClickableLabel(text(control.text), surface);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    setReadableTextColour(panel, Qt::red);
    return panel;
}

QWidget *makeControl(const Control &control, QWidget *surface)
{
    switch (control.kind) {
    case Kind::Grid:
        return new CriteriaGrid(surface);
    case Kind::Pane:
        return makePane(control, surface);
    case Kind::Field:
        return new StartShownEdit(text(control.text), surface);
    case Kind::Panel:
        return makePanel(control, surface);
    case Kind::Indicator:
        return new StatusIndicator(surface);
    case Kind::Title:
        return new ClickableLabel(text(control.text), surface);
    case Kind::Label:
        return new QLabel(text(control.text), surface);
    case Kind::Line:
        break;
    }
    return new QLabel(surface);
}

// Makes the control, then names, dresses and places it.
void addControl(const Control &control, QWidget *surface, QWidget *window)
{
    QWidget *widget = makeControl(control, surface);
    widget->setObjectName(QString::fromLatin1(control.name));
    if (control.kind == Kind::Pane || control.face != Face::Window)
        widget->setFont(faceFont(control.face, window));
    if (control.hint)
        widget->setToolTip(text(control.hint));
    if (control.width > 0) {
        placeAt(widget, control.left, control.top, control.width, control.height);
    } else {
        widget->adjustSize();
        widget->move(scaled(control.left, surface), scaled(control.top, surface));
    }
    if (control.hidden)
        widget->hide();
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

// What a screen reader announces for a control: its caption or label as the name, its hint as the
// description.
void setAccessible(QWidget *control, const QString &name, const QString &description = QString())
{
    control->setAccessibleName(name.trimmed());
    if (!description.isEmpty())
        control->setAccessibleDescription(description);
}

template <typename T> T *named(QWidget *surface, const char *name)
{
    T *found = surface->findChild<T *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(found);
    return found;
}

} // namespace

QString TDemoForm::accessibleWindowName(const QString &caption)
{
    const QString program = QStringLiteral("Quorvane");
    return caption.isEmpty() ? program : caption + QStringLiteral(" - ") + program;
}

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

    buildControls(surface);
    connectControls();
    addKeyReveal();
    nameControls(surface);
    showCompanionService();
    showServiceFields();
    orderTabs(surface);
    MyHeadings();
    showFilterNote();
}

void TDemoForm::buildControls(QWidget *surface)
{
    for (const Control &control : kControls)
        addControl(control, surface, this);
    findControls(surface);
    Memo4->setReadOnly(true);
    for (QPlainTextEdit *result : {Memo1, Memo2, Memo5}) {
        addWholeLineTips(result);
        wrapErrorLines(result);
    }
    // Two lines, so that a Companion.cfg error is read whole.
    ServiceLabel->setWordWrap(true);
    ServiceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TDemoForm::findControls(QWidget *surface)
{
    xg = named<CriteriaGrid>(surface, "xg");
    QPlainTextEdit **panes[] = {&Memo1, &Memo2, &Memo3, &Memo4, &Memo5};
    for (int i = 0; i < int(std::size(panes)); ++i)
        *panes[i] = named<QPlainTextEdit>(surface, qPrintable(QStringLiteral("Memo%1").arg(i + 1)));
    QLineEdit **edits[] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &Edit6};
    for (int i = 0; i < int(std::size(edits)); ++i)
        *edits[i] = named<QLineEdit>(surface, qPrintable(QStringLiteral("Edit%1").arg(i + 1)));
    StatusIndicator **boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6};
    for (int i = 0; i < int(std::size(boxes)); ++i)
        *boxes[i] = named<StatusIndicator>(surface, qPrintable(QStringLiteral("CheckBox%1").arg(i + 1)));
    Panel1 = named<ClickableLabel>(surface, "Panel1");
    Label3 = named<ClickableLabel>(surface, "Label3");
    Label4 = named<ClickableLabel>(surface, "Label4");
    WaitLabel = named<QLabel>(surface, "WaitLabel");
    ServiceLabel = named<QLabel>(surface, "ServiceLabel");
    FilterNote = named<QLabel>(surface, "FilterNote");
}

void TDemoForm::connectControls()
{
    connect(xg, &CriteriaGrid::mouseReleased, this, &TDemoForm::xgMouseUp);
    xg->setDrawEditorHandler([this](int col, int row, QWidget *editor) { xgDrawEditor(col, row, editor); });
    connect(Panel1, &ClickableLabel::clicked, this, &TDemoForm::Panel1Click);
    connect(Label3, &ClickableLabel::clicked, this, &TDemoForm::Label3Click);
    connect(Label4, &ClickableLabel::clicked, this, &TDemoForm::Label4Click);
    // The grid's cells live in its table's model: any change of a value, or of the grid's shape, may set
    // the first criterion or clear the last.
    if (const auto *table = xg->findChild<QAbstractItemView *>()) {
        QAbstractItemModel *cells = table->model();
        connect(cells, &QAbstractItemModel::dataChanged, this, &TDemoForm::showFilterNote);
        connect(cells, &QAbstractItemModel::rowsRemoved, this, &TDemoForm::showFilterNote);
        connect(cells, &QAbstractItemModel::columnsRemoved, this, &TDemoForm::showFilterNote);
        connect(cells, &QAbstractItemModel::modelReset, this, &TDemoForm::showFilterNote);
    }
}

// The API key is a secret: hidden as typed, shown only while the user asks for it.
void TDemoForm::addKeyReveal()
{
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
}

// Each field and pane is announced by the label above it, with its hint; an indicator by what it checks
// (its own caption says only OK or Not OK).
void TDemoForm::nameControls(QWidget *surface)
{
    for (const Control &control : kControls) {
        QWidget *widget = named<QWidget>(surface, control.name);
        if (control.buddy) {
            auto *title = static_cast<QLabel *>(widget);
            QWidget *buddy = named<QWidget>(surface, control.buddy);
            title->setBuddy(buddy);
            setAccessible(buddy, title->text(), buddy->toolTip());
        }
        if (control.spoken)
            setAccessible(widget, text(control.spoken));
    }
    setAccessible(xg->focusProxy() ? xg->focusProxy() : xg, QStringLiteral("Loan-buying filter"),
                  QStringLiteral("Eleven criteria: the headings above, the values to buy below"));
}

// The clickable titles come before their panes, the key's reveal box right after the key.
void TDemoForm::orderTabs(QWidget *surface)
{
    // The status indicators take no focus: Tab passes them by.
    const char *order[] = {"xg",           "Label3", "Memo1", "Label4", "Memo2", "Memo3",  "Memo4", "Edit1",
                           "RevealKeyBox", "Edit2",  "Edit3", "Edit4",  "Edit5", "Panel1", "Memo5", "Edit6"};
    QWidget *before = nullptr;
    for (const char *name : order) {
        QWidget *control = surface->findChild<QWidget *>(QString::fromLatin1(name));
        Q_ASSERT(control);
        if (before)
            setTabOrder(before, control);
        before = control;
    }
}
