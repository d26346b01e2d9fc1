// The spin edit: a read-only text with arrow buttons and Up/Down keys.
#include "SpinEdit.h"

#include "platform/IntegerRule.h"
#include "platform/Text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Width of the arrow column in pixels; resizeEvent caps it at half the widget's width.
constexpr int kArrowWidth = 16;

// NoFocus keeps the keyboard focus in the editor when an arrow is clicked, and auto-repeat steps
// again for as long as the button is held.
QToolButton *arrowButton(Qt::ArrowType arrow, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(kSpinRepeatDelayMs);
    button->setAutoRepeatInterval(kSpinRepeatIntervalMs);
    return button;
}

// True for any key that would change the text if the editor were writable: the edit shortcuts, the
// two deletion keys, and every key whose text starts with a printable character; keys such as Home
// or Tab give no printable text and pass.
bool editsText(QKeyEvent *key)
{
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) ||
        key->matches(QKeySequence::Delete) || key->matches(QKeySequence::Undo) ||
        key->matches(QKeySequence::Redo))
        return true;
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
        return true;
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

SpinEdit::SpinEdit(QWidget *parent)
    : QWidget(parent), editor_(new QLineEdit(this)), up_(arrowButton(Qt::UpArrow, this)),
      down_(arrowButton(Qt::DownArrow, this))
{
    // Read-only refuses context-menu pastes, middle-button pastes and drops; keys are refused below.
    editor_->setReadOnly(true);
    // Matches the default lower bound of 0, so value() and text() agree from the start.
    editor_->setText(QStringLiteral("0"));
    editor_->installEventFilter(this);
    // Focusing the spin edit focuses its editor, which is where the Up/Down keys are caught.
    setFocusProxy(editor_);
    setFocusPolicy(Qt::StrongFocus);
    connect(editor_, &QLineEdit::textChanged, this, &SpinEdit::changed);
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void SpinEdit::setMinValue(int value)
{
    // Raising the lower bound past the upper one drags the upper along: with bounds 0..100,
    // setMinValue(150) leaves 150..150.
    min_ = value;
    max_ = qMax(max_, min_);
}

void SpinEdit::setMaxValue(int value)
{
    max_ = value;
    min_ = qMin(min_, max_);
}

int SpinEdit::value() const
{
    // The text is not clamped here; an empty or unreadable text gives min_.
    return parseInteger(fromUi(editor_->text())).value_or(min_);
}

void SpinEdit::setValue(int value)
{
    const QString text = QString::number(qBound(min_, value, max_));
    // Skipping an unchanged text keeps changed from being raised for nothing.
    if (text != editor_->text())
        editor_->setText(text);
}

QString SpinEdit::text() const
{
    return editor_->text();
}

void SpinEdit::stepBy(int steps)
{
    // Widened to 64 bits so the sum cannot overflow: with value 2147483647 and increment 1, one
    // step up gives 2147483648, which the bound then brings back to max_.
    const qint64 target = qint64(value()) + qint64(steps) * increment_;
    setValue(int(qBound(qint64(min_), target, qint64(max_))));
}

void SpinEdit::refuse()
{
    QApplication::beep();
    emit refused();
}

bool SpinEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Up/Down are consumed here, so the read-only editor never moves its caret on them.
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            stepBy(key->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
        // Checked after Up/Down so that the arrows still step while every text edit is refused.
        if (editsText(key)) {
            refuse();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpinEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // On a 20-pixel-wide widget the arrows get 10 pixels, not 16.
    const int arrows = qMin(kArrowWidth, width() / 2);
    // On an odd height the lower button takes the spare pixel: at 21, up gets 10 and down gets 11.
    const int upper = height() / 2;
    editor_->setGeometry(0, 0, width() - arrows, height());
    up_->setGeometry(width() - arrows, 0, arrows, upper);
    down_->setGeometry(width() - arrows, upper, arrows, height() - upper);
}
