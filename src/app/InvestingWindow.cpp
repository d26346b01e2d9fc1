// The investing window: its controls, and the events that it hands to the investing rules.
#include "InvestingWindow.h"

#include "AccessibleRoles.h"
#include "platform/ui/FocusRing.h"

#include "Notifier.h"
#include "ReadOutLabel.h"
#include "filter/BuyingFilter.h"
#include "investing/RunNotices.h"

#include "platform/Text.h"
#include "platform/ui/AnalogClock.h"
#include "platform/ui/PaneText.h"
#include "platform/ui/ReadableText.h"
#include "platform/ui/Scale.h"
#include "platform/ui/SpinEdit.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolButton>

namespace {

constexpr int kDesignWidth = 484;
constexpr int kDesignHeight = 559;
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kFaceAtStart(0x80, 0x80, 0x80);

const QString kStartInvesting = QStringLiteral("Start Investing");
const QString kInvesting = QStringLiteral("Investing");

// The left, top of each trigger's row and of each column of the time fields.
constexpr int kFieldColumns[kFieldsPerTrigger] = {248, 312, 376};
constexpr int kFieldRows[kTriggerCount] = {120, 144, 168, 192};
constexpr int kFieldWidth = 49;
constexpr int kFieldHeight = 26;

void setTextColor(QWidget *widget, const QColor &color)
{
    setReadableTextColour(widget, color);
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top, int width,
              int height)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    placeAt(l, left, top, width, height);
    // Labels size themselves to their text, so no caption is cut in a font wider than designed.
    l->resize(l->sizeHint().expandedTo(l->size()));
    return l;
}

// Empty until the clock's first second fills it.
QLineEdit *readout(QWidget *parent, const char *name, int left)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    placeAt(edit, left, 64, 50, 24);
    return edit;
}

QPlainTextEdit *pane(QWidget *parent, const char *name, const QString &text, int left, int top, int width,
                     int height)
{
    auto *memo = new QPlainTextEdit(text, parent);
    memo->setObjectName(QLatin1String(name));
    placeAt(memo, left, top, width, height);
    return memo;
}

} // namespace

TForm2::TForm2(Services &services, ToolRunner &tools, MainWindowAccess &main, QWidget *parent)
    : QWidget(parent, Qt::Window), services_(services), main_(main),
      scheduler_(services.dirs, services.attributes, tools, services.dialogs, *this)
{
    setObjectName(QStringLiteral("Form2"));
    installAccessibleRoles();
    setWindowTitle(QStringLiteral("Investing"));
    setAccessibleName(QStringLiteral("Investing"));
    // Closing it brings the main window back; it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(designFont(QStringLiteral("MS Sans Serif"), 13, this));
    buildControls();
    connect(&scheduler_.runWatch(), &RunWatch::noticeReady, this, [this](const RunNotice &notice) {
        if (!notifier_)
            notifier_ = std::make_unique<DBusNotifier>();
        notifier_->notify(notice.summary, notice.body);
    });

    resize(scaled(kDesignWidth, this), scaled(kDesignHeight, this));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm2::~TForm2() = default;

void TForm2::buildControls()
{
    // Says nothing, and is not there for a screen reader either, until an activation has checked the main
    // window's filter.
    Label2 = label(this, "Label2", QString(), 208, 16, 41, 16);
    Label2->hide();

    CheckBox1 = new QCheckBox(kStartInvesting, this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("Once all 4 times are set check this box to start investing"));
    setTextColor(CheckBox1, kRed);
    placeAt(CheckBox1, 328, 16, 129, 17);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm2::CheckBox1Click);

    Memo2 = pane(this, "Memo2", QStringLiteral("Memo2"), 48, 16, 105, 33);
    Memo2->hide();

    Label4 = label(this, "Label4", QStringLiteral("Hour           Min                Sec"), 248, 40, 155, 16);
    Edit3 = readout(this, "Edit3", 248);
    Edit2 = readout(this, "Edit2", 312);
    Edit1 = readout(this, "Edit1", 376);

    PLNClock1 = new AnalogClock(services_.clock, this);
    PLNClock1->setObjectName(QStringLiteral("PLNClock1"));
    PLNClock1->setColor(kFaceAtStart);
    placeAt(PLNClock1, 48, 72, 177, 193);
    connect(PLNClock1, &AnalogClock::changeSec, this, &TForm2::PLNClock1ChangeSec);

    buildTimeFields();

    Memo1 = pane(this, "Memo1", QStringLiteral("Memo1"), 440, 112, 97, 105);
    Memo1->hide();
    Label5 = label(this, "Label5", QStringLiteral("24 Hour buy trigger times."), 248, 240, 150, 16);
    Label1 = label(this, "Label1", QStringLiteral("Your time zone"), 248, 264, 88, 16);
    Memo3 = pane(this, "Memo3", QString(), 48, 288, 377, 153);
    // Tab moves on rather than typing into the log.
    Memo3->setTabChangesFocus(true);
    addFocusRing(Memo3);
    // Beside the log rather than in it, so the log shows LoansBought.txt and nothing else.
    BuyerStatus = new ReadOutLabel(this);
    BuyerStatus->setObjectName(QStringLiteral("BuyerStatus"));
    BuyerStatus->setTextFormat(Qt::PlainText);
    BuyerStatus->setWordWrap(true);
    BuyerStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BuyerStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    placeAt(BuyerStatus, 48, 448, 377, 48);

    nameForScreenReaders();
}

// The twelve time fields, the four triggers' hour, minute and second, in the order tab moves through them.
void TForm2::buildTimeFields()
{
    for (int n = 1; n <= kTimeFieldCount; ++n) {
        auto *spin = new SpinEdit(this);
        spin->setObjectName(QStringLiteral("SpinEdit%1").arg(n));
        spin->setMinValue(fieldMin(n));
        spin->setMaxValue(fieldMax(n));
        spin->setIncrement(1);
        spin->setValue(kFieldInitialValue);
        const int trigger = (n - 1) / kFieldsPerTrigger;
        placeAt(spin, kFieldColumns[(n - 1) % kFieldsPerTrigger], kFieldRows[trigger], kFieldWidth,
                kFieldHeight);
        // SpinEdit1Change .. SpinEdit12Change
        connect(spin, &SpinEdit::changed, this, [this, spin] {
            if (QAccessible::isActive()) {
                QAccessibleValueChangeEvent event(spin, spin->value());
                QAccessible::updateAccessibility(&event);
            }
            scheduler_.timeFieldChanged();
        });
        spinEdits_[n - 1] = spin;
    }
}

// What a screen reader announces: captions and the labels over the fields as names, hints as
// descriptions. The investing check box keeps its caption, which says whether investing is on.
void TForm2::nameForScreenReaders()
{
    CheckBox1->setAccessibleDescription(CheckBox1->toolTip());
    const QString readoutUnits[] = {QStringLiteral("hour"), QStringLiteral("minute"),
                                    QStringLiteral("second")};
    Edit3->setAccessibleName(QStringLiteral("Clock ") + readoutUnits[0]);
    Edit2->setAccessibleName(QStringLiteral("Clock ") + readoutUnits[1]);
    Edit1->setAccessibleName(QStringLiteral("Clock ") + readoutUnits[2]);
    PLNClock1->setAccessibleName(QStringLiteral("Clock"));
    for (int n = 1; n <= kTimeFieldCount; ++n) {
        const QString name = QStringLiteral("Trigger %1 %2")
                                 .arg((n - 1) / kFieldsPerTrigger + 1)
                                 .arg(readoutUnits[(n - 1) % kFieldsPerTrigger]);
        SpinEdit *spin = field(n);
        for (QWidget *part : {static_cast<QWidget *>(spin), static_cast<QWidget *>(spin->editor())}) {
            part->setAccessibleName(name);
            part->setAccessibleDescription(Label5->text());
        }
        spin->upButton()->setAccessibleName(name + QStringLiteral(" up"));
        spin->downButton()->setAccessibleName(name + QStringLiteral(" down"));
    }
    Memo1->setAccessibleName(QStringLiteral("Trigger times scratch"));
    Memo2->setAccessibleName(QStringLiteral("Trigger log"));
    Memo3->setAccessibleName(QStringLiteral("Bought loans"));
    BuyerStatus->setAccessibleName(QStringLiteral("Buyer status"));
}

void TForm2::setNotifier(std::unique_ptr<Notifier> notifier)
{
    notifier_ = std::move(notifier);
}

void TForm2::showTray(bool shown)
{
    if (!shown) {
        if (tray_)
            tray_->hide();
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!tray_) {
        const QIcon icon =
            windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : windowIcon();
        tray_ = new QSystemTrayIcon(icon, this);
        tray_->setObjectName(QStringLiteral("TrayIcon1"));
        connect(tray_, &QSystemTrayIcon::activated, this, [this] {
            showNormal();
            raise();
            activateWindow();
        });
    }
    tray_->show();
}

void TForm2::showInvesting()
{
    showTray(true);
    show();
    raise();
    activateWindow();
    FormActivate();
}

void TForm2::FormActivate()
{
    scheduler_.activate();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    // A failed save keeps the window open, so the trigger times shown are not lost with it.
    if (!scheduler_.close()) {
        event->ignore();
        return;
    }
    showTray(false);
    main_.showMainWindow();
    event->accept();
}

void TForm2::CheckBox1Click(bool checked)
{
    // A filter that sets no criterion buys any loan: asked once at each switch-on, with the box unticked
    // while the question is open, so that a trigger inside it buys nothing.
    if (checked && !emptyFilterConfirmed_ && !buyingFilterSetsCriterion(main_.buyingFilterText())) {
        {
            const QSignalBlocker quiet(CheckBox1);
            CheckBox1->setChecked(false);
        }
        if (!services_.dialogs.askYesNo(kNoCriterionText + QStringLiteral(". Start investing all the same?")))
            return;
        emptyFilterConfirmed_ = true;
        CheckBox1->setChecked(true);
        emptyFilterConfirmed_ = false;
        return;
    }
    const QColor color = checked ? kGreen : kRed;
    CheckBox1->setText(checked ? kInvesting : kStartInvesting);
    setTextColor(CheckBox1, color);
    PLNClock1->setColor(color);
}

void TForm2::PLNClock1ChangeSec(int nHour, int nMin, int nSec, const QDate &date)
{
    scheduler_.report(nHour, nMin, nSec, date);
    showNextTrigger(nHour, nMin, nSec);
}

void TForm2::showNextTrigger(int nHour, int nMin, int nSec)
{
    if (!tray_ || !tray_->isVisible())
        return;
    TriggerValues values{};
    for (int n = 1; n <= kTimeFieldCount; ++n)
        values[n - 1] = fieldValue(n);
    const std::optional<QTime> next = nextTriggerTime(values, QTime(nHour, nMin, nSec));
    const QString tip = next
                            ? QStringLiteral("Next buy at %1").arg(next->toString(QStringLiteral("HH:mm:ss")))
                            : QStringLiteral("No trigger time set");
    if (tray_->toolTip() != tip)
        tray_->setToolTip(tip);
}

int TForm2::fieldValue(int n) const
{
    return field(n)->value();
}

bool TForm2::setFieldValue(int n, int value)
{
    SpinEdit *spin = field(n);
    const QString before = spin->text();
    {
        // The rules raise the change themselves, in their own order.
        const QSignalBlocker blocker(spin);
        spin->setValue(value);
    }
    return spin->text() != before;
}

bool TForm2::setReadout(Readout which, const QString &text)
{
    QLineEdit *edit = which == Readout::Hour ? Edit3 : which == Readout::Minute ? Edit2 : Edit1;
    if (edit->text() == text)
        return false;
    edit->setText(text);
    return true;
}

void TForm2::appendTriggerLog(const QByteArray &line)
{
    Memo2->appendPlainText(toUi(line));
}

void TForm2::clearTriggerLog()
{
    Memo2->clear();
}

void TForm2::setScratchList(const QList<QByteArray> &lines)
{
    QStringList texts;
    for (const QByteArray &line : lines)
        texts << toUi(line);
    Memo1->setPlainText(texts.join(QLatin1Char('\n')));
}

void TForm2::setBoughtLoans(const QByteArray &text)
{
    Memo3->setPlainText(paneDisplayText(text));
}

void TForm2::setBuyerStatus(const QString &text)
{
    BuyerStatus->showText(text);
}

bool TForm2::investingChecked() const
{
    return CheckBox1->isChecked();
}

void TForm2::uncheckInvesting()
{
    CheckBox1->setChecked(false);
}

bool TForm2::windowVisible() const
{
    return isVisible();
}

void TForm2::setWindowCaption(const QString &caption)
{
    setWindowTitle(caption);
    setAccessibleName(shownTitle(caption));
}

QString TForm2::shownTitle(const QString &caption)
{
    // An empty caption is shown as the program's name, by Qt as by the desktop.
    return caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
}

void TForm2::setFilterLabel(bool filterOk)
{
    // A filter that sets no criterion is usable, never silent: short here for the room beside the box, whole
    // in its hint.
    const bool none = filterOk && !buyingFilterSetsCriterion(main_.buyingFilterText());
    Label2->setText(!filterOk ? QStringLiteral("Filter Not OK")
                    : none    ? QStringLiteral("No criterion")
                              : QStringLiteral("Filter OK"));
    Label2->setToolTip(none ? kNoCriterionText : QString());
    Label2->setAccessibleDescription(Label2->toolTip());
    setTextColor(Label2, filterOk && !none ? kGreen : kRed);
    Label2->adjustSize(); // the label grows with its text, from its left edge
    Label2->show();
}

QString TForm2::mainCaption() const
{
    return main_.caption();
}

QByteArray TForm2::mainFirstHeading() const
{
    return main_.firstHeading();
}

QList<QByteArray> TForm2::buyingFilterText() const
{
    return main_.buyingFilterText();
}
