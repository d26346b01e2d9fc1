// The focus ring: a see-through child over the whole control that draws only its edge.
#include "FocusRing.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

constexpr int kRingWidth = 2;

class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget *control) : QWidget(control), control_(control)
    {
        setObjectName(QStringLiteral("qt_focus_ring")); // not one of the window's own controls
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(control->rect());
        control->installEventFilter(this);
        // Drawn over the scroll bars and the viewport the control makes after this.
        raise();
        setVisible(control->hasFocus());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != control_)
            return false;
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(control_->rect());
            break;
        case QEvent::FocusIn:
            raise();
            show();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight), kRingWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawRect(QRectF(rect()).adjusted(kRingWidth / 2.0, kRingWidth / 2.0, -kRingWidth / 2.0,
                                                 -kRingWidth / 2.0));
    }

private:
    QWidget *control_;
};

} // namespace

void addFocusRing(QWidget *control)
{
    new FocusRing(control);
}
