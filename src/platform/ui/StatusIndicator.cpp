// The two states of a status indicator.
#include "StatusIndicator.h"

StatusIndicator::StatusIndicator(QWidget *parent) : QCheckBox(parent)
{
    setState(State::NotOk);
}

void StatusIndicator::setState(State state)
{
    state_ = state;
    const bool ok = state == State::Ok;
    setVisible(ok);
    setChecked(ok);
    setText(ok ? QStringLiteral("Tested OK") : QStringLiteral("Not OK"));
    // Wide enough for its caption whatever the font; the designed width is the least it takes.
    if (width() < sizeHint().width())
        resize(sizeHint().width(), height());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ok ? QColor(0, 128, 0) : QColor(255, 0, 0));
    setPalette(pal);
}
