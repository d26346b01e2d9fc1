// The two states of a status indicator.
#include "StatusIndicator.h"

#include "ReadableText.h"

StatusIndicator::StatusIndicator(QWidget *parent) : QCheckBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Whatever changes the tick besides a check (a screen reader's toggle action) is undone at once.
    connect(this, &QAbstractButton::toggled, this, [this](bool ticked) {
        if (ticked != (state_ == State::Ok))
            setChecked(state_ == State::Ok);
    });
    setState(State::NotOk);
}

bool StatusIndicator::hitButton(const QPoint &) const
{
    return false; // a click is no press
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
    setReadableTextColour(this, ok ? QColor(0, 128, 0) : QColor(255, 0, 0));
}
