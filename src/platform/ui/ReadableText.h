// A control's text in a signal colour (red, green) that stays readable on whatever palette it is shown.
#pragma once

class QColor;
class QWidget;

// Sets the control's text colours to `wanted` where it reads on the control's background (4.5:1), else to
// its lighter or darker form that does, and chooses again whenever the palette changes (a dark desktop).
void setReadableTextColour(QWidget *control, const QColor &wanted);
