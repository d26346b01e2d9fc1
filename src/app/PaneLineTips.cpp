// Tooltips with a result pane's long lines whole.
#include "PaneLineTips.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QtMath>

namespace {

class LineTipFilter : public QObject
{
public:
    explicit LineTipFilter(QPlainTextEdit *pane) : QObject(pane), pane_(pane), viewport_(pane->viewport()) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport still has events while the pane is being destroyed: the pane is not asked then.
        if (event->type() != QEvent::ToolTip || watched != viewport_)
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = wholeLineTip(*pane_, help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, pane_->viewport());
        return true;
    }

private:
    QPlainTextEdit *pane_;
    QObject *viewport_;
};

} // namespace

QString wholeLineTip(const QPlainTextEdit &pane, const QPoint &at)
{
    const QTextCursor cursor = pane.cursorForPosition(at);
    const QRect line = pane.cursorRect(cursor);
    // The nearest line's cursor comes back for a point below the text too: only the line's own height counts.
    if (at.y() < line.top() || at.y() > line.bottom())
        return {};
    const QString text = cursor.block().text();
    const int margins = 2 * qCeil(pane.document()->documentMargin());
    const bool cut = pane.fontMetrics().horizontalAdvance(text) + margins > pane.viewport()->width() ||
                     pane.horizontalScrollBar()->value() > 0;
    if (!cut || text.trimmed().isEmpty())
        return {};
    // As rich text a tooltip wraps its lines; the line's own characters are escaped.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void addWholeLineTips(QPlainTextEdit *pane)
{
    pane->viewport()->installEventFilter(new LineTipFilter(pane));
}

void wrapErrorLines(QPlainTextEdit *pane)
{
    QObject::connect(pane, &QPlainTextEdit::textChanged, pane, [pane] {
        bool error = false;
        for (QTextBlock block = pane->document()->firstBlock(); block.isValid() && !error;
             block = block.next())
            error = block.text().startsWith(QLatin1String("Error"));
        const auto mode = error ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
        if (pane->lineWrapMode() != mode)
            pane->setLineWrapMode(mode);
    });
}
