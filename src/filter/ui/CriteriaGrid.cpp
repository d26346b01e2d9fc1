// The criteria grid: a heading row over value rows, each value column edited through its list editor.
#include "CriteriaGrid.h"

#include "CriteriaCellDelegate.h"
#include "CriteriaTable.h"
#include "filter/CriteriaColumns.h"
#include "platform/Text.h"
#include "platform/ui/BoundedTextItem.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/Scale.h"

#include <QScrollBar>
#include <QVBoxLayout>

// A QTableWidget keeps the texts and does the scrolling, current-cell and editor bookkeeping; the heading
// row is its header, so it stays fixed, never becomes current and resizes columns by its borders.

namespace {
// Heights and widths are in design units, passed through scaled() with this widget before use. The
// heading row and each value row share this height.
constexpr int kRowHeight = 60;
constexpr int kDefaultColumnWidth = 64;
// The height a check list wants below its cell. placeEditor shortens it, or opens it upwards, when
// the table has less room there.
constexpr int kCheckListHeight = 150;
// The grid's starting size, applied through scaled() as the last step of construction.
constexpr int kDesignWidth = 1073;
constexpr int kDesignHeight = 264;
constexpr int kFontHeight = 13;
// Column 0 alone gets this smaller font (see cellFont).
constexpr int kStateColumnFontHeight = 11;
// The background for an editor whose cell drawEditorColour reports as Grey.
const QColor kGrey(128, 128, 128);
} // namespace

CriteriaGrid::CriteriaGrid(QWidget *parent) : QWidget(parent)
{
    table_ = new CriteriaTable(this);
    // The delegate gets the grid, not the table, so it reads and writes cells in grid rows and
    // puts its editors on the grid.
    table_->setItemDelegate(new CriteriaCellDelegate(this));
    // Items the table makes by itself are cloned from this prototype. That way setCell's
    // dynamic_cast finds a BoundedTextItem there too.
    table_->setItemPrototype(new BoundedTextItem);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    setFocusProxy(table_);
    addFocusRing(table_);

    // Set as a role, not a palette, so the editors on the viewport keep the ordinary colours.
    table_->viewport()->setBackgroundRole(QPalette::Dark);

    QHeaderView *headings = table_->horizontalHeader();
    headings->setFixedHeight(scaled(kRowHeight, this));
    headings->setDefaultSectionSize(scaled(kDefaultColumnWidth, this));
    headings->setMinimumSectionSize(1);
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setDefaultSectionSize(scaled(kRowHeight, this));

    const QList<CriteriaColumn> &columns = criteriaColumns();
    table_->setColumnCount(int(columns.size()));
    // The table holds value rows only; rowCount() adds the heading row on top.
    table_->setRowCount(kValueRow);
    // Every column of the fixed list starts with its editor attached; only setColumnCount clears
    // entries.
    editorAttached_ = QList<bool>(columns.size(), true);
    for (int col = 0; col < columns.size(); ++col) {
        setCell(col, kHeadingRow, columns.at(col).heading);
        headings->resizeSection(col, scaled(columns.at(col).width, this));
    }
    // The first value cell starts current, since the heading row can never be.
    setCurrentCell(0, kValueRow);
    resize(scaled(kDesignWidth, this), scaled(kDesignHeight, this));
}

CriteriaGrid::~CriteriaGrid() = default;

GridCells CriteriaGrid::cells() const
{
    // The copy includes row 0, so the headings travel with the cells into a filter file.
    GridCells result(columnCount(), rowCount());
    for (int col = 0; col < result.columnCount(); ++col) {
        for (int row = 0; row < result.rowCount(); ++row)
            result.setCell(col, row, cell(col, row));
    }
    return result;
}

void CriteriaGrid::setCells(const GridCells &cells)
{
    // The shape is set first, because setCell silently drops any cell outside the current shape.
    setColumnCount(cells.columnCount());
    setRowCount(cells.rowCount());
    for (int col = 0; col < cells.columnCount(); ++col) {
        for (int row = 0; row < cells.rowCount(); ++row)
            setCell(col, row, cells.cell(col, row));
    }
}

QByteArray CriteriaGrid::cell(int col, int row) const
{
    // A cell outside the grid reads as an empty array.
    if (col < 0 || col >= columnCount() || row < 0 || row >= rowCount())
        return {};
    const QTableWidgetItem *item =
        row == kHeadingRow ? table_->horizontalHeaderItem(col) : table_->item(row - 1, col);
    return itemBytes(item);
}

void CriteriaGrid::setCell(int col, int row, const QByteArray &text)
{
    if (col < 0 || col >= columnCount() || row < 0 || row >= rowCount())
        return;
    if (row == kHeadingRow) {
        // A missing header item, or one of another type, is replaced by a new BoundedTextItem
        // before the bytes are stored.
        auto *item = dynamic_cast<BoundedTextItem *>(table_->horizontalHeaderItem(col));
        if (!item) {
            item = new BoundedTextItem;
            table_->setHorizontalHeaderItem(col, item);
        }
        item->setBytes(text);
        table_->horizontalHeader()->viewport()->update();
        return;
    }
    auto *item = dynamic_cast<BoundedTextItem *>(table_->item(row - 1, col));
    if (!item) {
        item = new BoundedTextItem;
        table_->setItem(row - 1, col, item);
    }
    item->setBytes(text);
}

int CriteriaGrid::columnCount() const
{
    return table_->columnCount();
}

int CriteriaGrid::rowCount() const
{
    // One more than the table's rows, for the heading row.
    return table_->rowCount() + 1;
}

void CriteriaGrid::setColumnCount(int count)
{
    // A grid never has fewer than one column, matching the counts read from filter files.
    count = qMax(1, count);
    table_->setColumnCount(count);
    // A column added now has no editor, even where one stood before.
    editorAttached_.resize(qMin<qsizetype>(editorAttached_.size(), count));
    // Shrinking keeps the first count flags. Growing adds false ones: from 11 columns to 13, flags
    // 11 and 12 are false. After shrinking to 5 and growing back to 11, flags 5 to 10 are false.
    editorAttached_.resize(count, false);
}

void CriteriaGrid::setRowCount(int count)
{
    count = qMax(1, count);
    // One table row fewer, so a count of 1 leaves only the heading row and an empty table.
    table_->setRowCount(count - 1);
    // After growing from a heading-only grid there is no current cell, so the first value cell
    // becomes current again.
    if (count > kValueRow && !table_->currentIndex().isValid())
        setCurrentCell(0, kValueRow);
}

int CriteriaGrid::currentColumn() const
{
    return table_->currentIndex().isValid() ? table_->currentIndex().column() : -1;
}

int CriteriaGrid::currentRow() const
{
    // -1 when nothing is current; otherwise the table row plus one, giving the grid row.
    return table_->currentIndex().isValid() ? table_->currentIndex().row() + 1 : -1;
}

void CriteriaGrid::setCurrentCell(int col, int row)
{
    // Requests for the heading row or outside the grid are ignored.
    if (col >= 0 && col < columnCount() && row >= kValueRow && row < rowCount())
        table_->setCurrentCell(row - 1, col);
}

void CriteriaGrid::setService(ServiceKind kind)
{
    service_ = kind;
}

const QList<CriteriaColumn> &CriteriaGrid::columns() const
{
    // setService switches which column list this returns, which also changes the editor kinds and
    // items the delegate builds.
    return criteriaColumns(service_);
}

bool CriteriaGrid::hasEditor(int col) const
{
    // An editor needs an attached flag and a column index below kCriteriaColumnCount, so columns
    // added by a loaded file never get one.
    return col >= 0 && col < editorAttached_.size() && col < kCriteriaColumnCount && editorAttached_.at(col);
}

QWidget *CriteriaGrid::activeEditor() const
{
    // Only the editor made last counts, and only while the table is editing and that editor is
    // visible.
    if (!table_->editing() || !lastEditor_ || !lastEditor_->isVisible())
        return nullptr;
    return lastEditor_;
}

void CriteriaGrid::endEdit()
{
    if (QWidget *editor = activeEditor()) {
        QAbstractItemDelegate *delegate = table_->itemDelegate();
        // Sends the same two signals as the delegate's own endEdit: the value is written to the
        // cell before the editor closes.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void CriteriaGrid::setDrawEditorHandler(DrawEditorHandler handler)
{
    // Once set, the handler replaces the default colouring and showing in drawEditor.
    drawEditorHandler_ = std::move(handler);
}

namespace {
void setBackground(QWidget *editor, const QColor &colour)
{
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    editor->setPalette(palette);
}
} // namespace

void CriteriaGrid::applyEditorColour(int col, int row, QWidget *editor) const
{
    const EditorColour colour = drawEditorColour(col, row);
    // Grey gets kGrey; every other colour gets the grid's ordinary Base colour.
    setBackground(editor, colour == EditorColour::Grey ? kGrey : palette().color(QPalette::Base));
}

void CriteriaGrid::showColumnEditor(int col, int row, QWidget *editor)
{
    if (!editor || !hasEditor(col))
        return;
    // Such an editor takes the Button background and the column font that paint uses for the cell,
    // so it looks like the cell it covers.
    if (columns().at(col).editorInheritsCellProps) {
        setBackground(editor, palette().color(QPalette::Button));
        editor->setFont(cellFont(col));
    }
    placeEditor(col, row, editor);
    // An editor for a cell outside the viewport, or in the heading row, is placed but left hidden.
    if (!cellInView(col, row))
        return;
    editor->show();
    editor->raise();
    editor->setFocus();
}

void CriteriaGrid::drawEditor(int col, int row, QWidget *editor)
{
    if (drawEditorHandler_) {
        drawEditorHandler_(col, row, editor);
        return;
    }
    applyEditorColour(col, row, editor);
    // The colour comes from the cell passed in, but placing and showing use the current cell.
    showColumnEditor(currentColumn(), currentRow(), editor);
}

void CriteriaGrid::CheckListCellEditorSetChecks(CheckListCellEditor *sender)
{
    // The ticks come from the current cell's whole text, read by the active service's tick rule.
    const QList<bool> ticks =
        ticksFromCell(sender->items(), cell(currentColumn(), currentRow()), tickRule(service_));
    for (int i = 0; i < ticks.size(); ++i)
        sender->setChecked(i, ticks.at(i));
}

void CriteriaGrid::CheckListCellEditorSetText(CheckListCellEditor *sender, QByteArray &value)
{
    // Any earlier content of value is replaced.
    value = cellTextFromTicks(sender->items(), sender->ticks());
}

QWidget *CriteriaGrid::cellSurface(int row) const
{
    // Heading cells are drawn on the header's viewport, value cells on the table's viewport.
    return row == kHeadingRow ? table_->horizontalHeader()->viewport() : table_->viewport();
}

QRect CriteriaGrid::cellRect(int col, int row) const
{
    if (col < 0 || col >= columnCount() || row < 0 || row >= rowCount())
        return {};
    if (row == kHeadingRow) {
        const QHeaderView *headings = table_->horizontalHeader();
        // Heading cells span the header's full height, from the section's position in the header
        // viewport.
        return {headings->sectionViewportPosition(col), 0, headings->sectionSize(col), headings->height()};
    }
    return table_->visualRect(table_->model()->index(row - 1, col));
}

QFont CriteriaGrid::headingFont() const
{
    return designFont(QStringLiteral("Arial"), kFontHeight, this);
}

QFont CriteriaGrid::cellFont(int col) const
{
    // Column 0 uses a smaller, different font from the other columns.
    if (col == 0)
        return designFont(QStringLiteral("MS Sans Serif"), kStateColumnFontHeight, this);
    return designFont(QStringLiteral("Arial"), kFontHeight, this);
}

bool CriteriaGrid::cellInView(int col, int row) const
{
    // A value cell counts as in view when any part of it overlaps the viewport.
    return row >= kValueRow && table_->viewport()->rect().intersects(cellRect(col, row));
}

// A drop-down covers its cell; a check list hangs below it, as wide as the cell, shortened or opened
// upwards when the grid has no room below.
void CriteriaGrid::placeEditor(int col, int row, QWidget *editor) const
{
    const QRect cellArea = cellRect(col, row);
    // A cell outside the grid gives an empty rect, and the editor keeps its place.
    if (cellArea.isEmpty())
        return;
    // The editors live on the grid: the cell's place there.
    const QRect onGrid = cellArea.translated(table_->viewport()->mapTo(this, QPoint(0, 0)));
    if (!qobject_cast<CheckListCellEditor *>(editor)) {
        // A drop-down is capped at the cell's height: with a 60-high cell and a 22-high hint, it
        // is 22 high.
        const int height = qMin(cellArea.height(), editor->sizeHint().height());
        editor->setGeometry(onGrid.left(), onGrid.top(), onGrid.width(), height);
        return;
    }
    // These are coordinates in the table widget, so they can be compared with its frame and height
    // below.
    QRect inTable = cellArea.translated(table_->viewport()->geometry().topLeft());
    if (service_ == ServiceKind::Prosper) {
        // Prosper's words are longer than the columns Lending Club's lists were sized for ("AA" in the
        // Grade column): the list grows to show each whole, and stays inside the table.
        auto *list = static_cast<CheckListCellEditor *>(editor);
        // The widest item plus both frame edges plus a vertical scroll bar, so no word is cut.
        const int fits = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                         list->verticalScrollBar()->sizeHint().width();
        if (fits > inTable.width()) {
            inTable.setWidth(fits);
            // The widened list is pulled left to end inside the table's frame, never past 0. With
            // a table 800 wide, a frame of 1, fits 120 and left 750, left becomes 679.
            inTable.moveLeft(qMax(0, qMin(inTable.left(), table_->width() - table_->frameWidth() - fits)));
        }
    }
    const int top = table_->frameWidth();
    const int bottom = table_->height() - table_->frameWidth();
    const int wanted = scaled(kCheckListHeight, this);
    const int below = inTable.top() + inTable.height();
    const int roomBelow = qMax(0, bottom - below);
    const int roomAbove = qMax(0, inTable.top() - top);
    // With wanted 150, bottom 263 and below 200, room below is 63. With the cell top at 80 and a
    // frame of 1, room above is 79, so the list opens upwards 79 high. With less room above than
    // below, it hangs below, cut to roomBelow.
    if (roomBelow >= wanted) {
        // Shifted by the table's position, since the editor is the grid's child.
        editor->setGeometry(QRect(inTable.left(), below, inTable.width(), wanted).translated(table_->pos()));
    } else if (roomAbove > roomBelow) {
        const int height = qMin(wanted, roomAbove);
        editor->setGeometry(
            QRect(inTable.left(), inTable.top() - height, inTable.width(), height).translated(table_->pos()));
    } else {
        editor->setGeometry(
            QRect(inTable.left(), below, inTable.width(), roomBelow).translated(table_->pos()));
    }
}

void CriteriaGrid::moveCurrentColumn(int delta)
{
    // A move past either end leaves the current cell as it is.
    const int col = currentColumn() + delta;
    if (col >= 0 && col < columnCount())
        setCurrentCell(col, currentRow());
}
