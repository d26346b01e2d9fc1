// The table behind the criteria grid and its heading row.
#include "CriteriaTable.h"

#include "CriteriaGrid.h"
#include "platform/Text.h"
#include "platform/ui/BoundedTextItem.h"
#include "platform/ui/Scale.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {
// Margin in unscaled pixels between a heading cell's border and its text, on all four sides.
constexpr int kTextInset = 2;
}

// Headings cannot be clicked or dragged to new places, so row 0 never becomes current; only its
// borders can be dragged to resize columns.
CriteriaHeadingRow::CriteriaHeadingRow(CriteriaGrid *grid) : QHeaderView(Qt::Horizontal), grid_(grid)
{
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
}

void CriteriaHeadingRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // The whole exposed area gets the dark colour first, so space right of the last column shows
    // dark rather than stale pixels.
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    for (int i = 0; i < count(); ++i) {
        // The viewport position follows horizontal scrolling, so the heading rectangles stay above
        // their value columns.
        const QRect rect(sectionViewportPosition(i), 0, sectionSize(i), viewport()->height());
        if (rect.intersects(event->rect()) && !isSectionHidden(i))
            paintSection(&painter, rect, i);
    }
}

void CriteriaHeadingRow::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // Saved and restored so the pen and font set here do not carry over into the next section.
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(Qt::black);
    // Black right and bottom edges draw the heading's cell borders, since the table draws no grid.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setFont(grid_->headingFont());
    painter->setPen(palette().color(QPalette::ButtonText));
    const int inset = scaled(kTextInset, this);
    painter->drawText(rect.adjusted(inset, inset, -inset, -inset),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      BoundedTextItem::shownText(grid_->cell(logicalIndex, 0)));
    painter->restore();
}

void CriteriaHeadingRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Every release on the heading row, like one on the cells, raises the grid's mouseReleased.
    QHeaderView::mouseReleaseEvent(event);
    emit grid_->mouseReleased();
}

CriteriaTable::CriteriaTable(CriteriaGrid *grid) : QTableWidget(grid), grid_(grid)
{
    setHorizontalHeader(new CriteriaHeadingRow(grid));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Clicks are not edit triggers: mouseReleaseEvent opens editors itself, only for a click on
    // the cell that was already current.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(true);
    setCornerButtonEnabled(false);
}

// The one gate for every way into an editor: value cells of columns that have one.
bool CriteriaTable::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!index.isValid() || !grid_->hasEditor(index.column()))
        return false;
    // Scrolls the cell into view before a new edit opens, so the editor is placed on a visible
    // cell.
    if (trigger != QAbstractItemView::NoEditTriggers && state() != QAbstractItemView::EditingState)
        scrollTo(index);
    return QTableWidget::edit(index, trigger, event);
}

void CriteriaTable::keyPressEvent(QKeyEvent *event)
{
    // Shift alone still types; Ctrl, Alt and Meta chords go to the base class as shortcuts or
    // navigation.
    const bool modified = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString text = event->text();
    if (!modified && !text.isEmpty() && text.at(0).isPrint()) {
        // Typing opens the column's editor with the character; a cell without one takes no text.
        edit(currentIndex(), QAbstractItemView::AnyKeyPressed, event);
        // Accepted even when the edit is refused, so the base class never uses the character, for
        // instance for its keyboard search.
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CriteriaTable::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    // Read before the base class moves the current cell: clicking a non-current cell only makes it
    // current, and a second click opens its editor.
    pressedOnCurrent_ = event->button() == Qt::LeftButton && hit.isValid() && hit == currentIndex();
    QTableWidget::mousePressEvent(event);
}

// The first press of a double click made the cell current; the second counts as a press on it.
void CriteriaTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    QTableWidget::mouseDoubleClickEvent(event);
    // Read after the base class, because the first press of the double click has already made the
    // hit cell current.
    pressedOnCurrent_ = event->button() == Qt::LeftButton && hit.isValid() && hit == currentIndex();
}

// A click on the current value cell opens its editor.
void CriteriaTable::mouseReleaseEvent(QMouseEvent *event)
{
    const bool open = pressedOnCurrent_ && event->button() == Qt::LeftButton &&
                      indexAt(event->position().toPoint()) == currentIndex() &&
                      grid_->hasEditor(currentIndex().column());
    // Cleared on every release so a stale press never opens an editor on a later release.
    pressedOnCurrent_ = false;
    QTableWidget::mouseReleaseEvent(event);
    if (open)
        QTableWidget::edit(currentIndex());
    emit grid_->mouseReleased();
}
