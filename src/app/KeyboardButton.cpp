// Focus, keys and a focus frame for buttons whose own painting has none.
#include "KeyboardButton.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

class KeyboardButtonFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *button = static_cast<QAbstractButton *>(watched);
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Space presses every button already; Enter does only on push buttons.
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                button->click();
                return true;
            }
            return false;
        }
        case QEvent::Paint: {
            // The button paints itself first; the frame goes on top.
            static_cast<QObject *>(button)->event(event);
            if (button->hasFocus()) {
                QPainter painter(button);
                QStyleOptionFocusRect option;
                option.initFrom(button);
                button->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, button);
            }
            return true;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            button->update();
            return false;
        default:
            return false;
        }
    }
};

} // namespace

void makeKeyboardReachable(QAbstractButton *button)
{
    button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(new KeyboardButtonFilter(button));
}
