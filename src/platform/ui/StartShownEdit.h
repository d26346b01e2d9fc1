// A one-line field that shows its text from the first character while the user is not typing in it.
#pragma once

#include <QFocusEvent>
#include <QLineEdit>

// A line edit scrolls its text so that the caret stays visible, and a text set by the program puts
// the caret at its end. A text wider than the field (a masked API key always is) would then be shown
// cut at the left edge. A Windows edit field shows a text set on it from its start; so does this one,
// after every change made while it has no focus and when it loses the focus.
class StartShownEdit : public QLineEdit
{
public:
    explicit StartShownEdit(const QString &text, QWidget *parent = nullptr) : QLineEdit(text, parent)
    {
        home(false);
        connect(this, &QLineEdit::textChanged, this, [this] {
            if (!hasFocus())
                home(false);
        });
    }

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        if (event->reason() != Qt::PopupFocusReason) // a context menu keeps the caret where it was
            home(false);
    }
};
