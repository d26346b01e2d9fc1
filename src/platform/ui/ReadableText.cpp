// Signal-coloured text chosen again on each palette change.
#include "ReadableText.h"

#include "Contrast.h"

#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace {

// A hidden child of the control that keeps the wanted colour and applies it again on every palette
// change; as a QObject child it is deleted together with the control.
class ReadableTextWatch : public QObject
{
public:
    // The object name is how setReadableTextColour finds an existing watch, so repeated calls on
    // one control reuse one watcher instead of stacking event filters.
    static constexpr char kName[] = "readableTextWatch";

    explicit ReadableTextWatch(QWidget *control) : QObject(control), control_(control)
    {
        setObjectName(QLatin1String(kName));
        control->installEventFilter(this);
    }

    void setWanted(const QColor &wanted)
    {
        wanted_ = wanted;
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == control_ && event->type() == QEvent::PaletteChange)
            apply();
        // Returning false lets the palette change go on to the control as usual.
        return false;
    }

private:
    // Setting the palette raises another change, which finds nothing left to do.
    void apply()
    {
        QPalette palette = control_->palette();
        const QColor colour = readableShadeOf(wanted_, palette.color(control_->backgroundRole()));
        // Matching colours are not enough on their own: isBrushSet makes sure the colour is the
        // control's own setting and not one it merely inherits that happens to be equal.
        if (palette.color(QPalette::WindowText) == colour && palette.color(QPalette::ButtonText) == colour &&
            palette.color(QPalette::Text) == colour &&
            palette.isBrushSet(QPalette::Active, QPalette::WindowText))
            return;
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::ButtonText, colour);
        palette.setColor(QPalette::Text, colour);
        control_->setPalette(palette);
    }

    QWidget *control_;
    QColor wanted_;
};

} // namespace

void setReadableTextColour(QWidget *control, const QColor &wanted)
{
    // The cast relies on the name: a direct child carrying it is taken to be a watch.
    auto *watch = static_cast<ReadableTextWatch *>(
        control->findChild<QObject *>(QLatin1String(ReadableTextWatch::kName), Qt::FindDirectChildrenOnly));
    if (!watch)
        watch = new ReadableTextWatch(control);
    // The new colour is applied at once, not only at the next palette change.
    watch->setWanted(wanted);
}
