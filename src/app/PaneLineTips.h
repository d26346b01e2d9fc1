// A result pane's lines that do not fit its width, shown whole in a tooltip over the line.
#pragma once

#include <QPoint>
#include <QString>

class QPlainTextEdit;

// The tooltip for the point of the pane's viewport: the whole line under it, wrapped, when that line
// is wider than the pane shows or scrolled aside; empty over a line seen whole or below the last one.
QString wholeLineTip(const QPlainTextEdit &pane, const QPoint &at);

// Shows wholeLineTip when the mouse rests over the pane. The pane keeps its scroll bars and its lines.
void addWholeLineTips(QPlainTextEdit *pane);

// Wraps the pane's lines at its width while it shows an error line (one that starts with "Error"), so
// that the reason is read whole; other results keep their columns unwrapped.
void wrapErrorLines(QPlainTextEdit *pane);
