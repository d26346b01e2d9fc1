// A label whose text a screen reader reads as text (and is told of when it changes), under a name of its
// own: the totals of the history window, its journal status, the buyer's status line.
#pragma once

#include <QLabel>

class ReadOutLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The text shown, kept as the description too (what older readers read out under the name), and
    // announced as changed.
    void showText(const QString &text);
};
