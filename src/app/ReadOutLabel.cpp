// A label with its text on the accessibility bus.
#include "ReadOutLabel.h"

#include <QAccessible>

void ReadOutLabel::showText(const QString &text)
{
    const QString before = this->text();
    setText(text);
    setAccessibleDescription(text);
    if (before != text && QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, before, text);
        QAccessible::updateAccessibility(&event);
    }
}
