// A frame in the highlight colour around a control while it has the focus, for the panes and views
// whose style draws none (text panes, tables, charts).
#pragma once

class QWidget;

// The ring lives as long as the control; it takes no mouse and no focus of its own.
void addFocusRing(QWidget *control);
