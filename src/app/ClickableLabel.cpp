// A screen reader sees a clickable label as the button it acts as, with a press action.
#include "ClickableLabel.h"

#include <QAccessibleWidget>

namespace {

class ClickableLabelAccessible : public QAccessibleWidget
{
public:
    explicit ClickableLabelAccessible(ClickableLabel *label) : QAccessibleWidget(label, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = static_cast<QLabel *>(widget())->text();
        return text;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            static_cast<ClickableLabel *>(widget())->click();
    }
};

QAccessibleInterface *clickableLabelInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("ClickableLabel") && object->isWidgetType())
        return new ClickableLabelAccessible(static_cast<ClickableLabel *>(object));
    return nullptr;
}

} // namespace

ClickableLabel::ClickableLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(clickableLabelInterface);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Reached by Tab, so the keyboard can do what a click does; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}
