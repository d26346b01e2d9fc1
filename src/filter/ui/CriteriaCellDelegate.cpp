// Draws the criteria grid's value cells and runs their list editors.
#include "CriteriaCellDelegate.h"

#include "CriteriaGrid.h"
#include "filter/CriteriaColumns.h"
#include "platform/Text.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/Contrast.h"
#include "platform/ui/Scale.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>

namespace {
constexpr int kTextInset = 2;
const QColor kValueLineColour(192, 192, 192); // silver

int gridRow(const QModelIndex &index)
{
    return index.row() + 1;
}
} // namespace

CriteriaCellDelegate::CriteriaCellDelegate(CriteriaGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

void CriteriaCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const bool current = view && view->currentIndex() == index;
    const QPalette &palette = grid_->palette();
    const QRect rect = option.rect;

    painter->save();
    const QColor background = palette.color(current ? QPalette::Highlight : QPalette::Button);
    painter->fillRect(rect, background);
    painter->setPen(kValueLineColour);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setFont(grid_->cellFont(index.column()));
    // The current cell's text is red where red reads on the highlight, else the highlight's own text colour.
    painter->setPen(current ? readableOn(background, Qt::red, palette.color(QPalette::HighlightedText))
                            : palette.color(QPalette::ButtonText));
    const int inset = scaled(kTextInset, grid_);
    painter->drawText(rect.adjusted(inset, inset, -inset, -inset),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QWidget *CriteriaCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &index) const
{
    const int col = index.column();
    if (!grid_->hasEditor(col))
        return nullptr;
    const CriteriaColumn &column = grid_->columns().at(col);
    // Both editors live on the grid rather than in the table: a check list drops below its cell and may
    // cover the heading row, and a screen reader finds the grid's children but not a table's inner widgets.
    Q_UNUSED(parent);
    QWidget *editor = nullptr;
    if (column.kind == EditorKind::DropDown)
        editor = new ComboCellEditor(column.items, grid_);
    else
        editor = new CheckListCellEditor(column.items, grid_);
    editor->setObjectName(QString::fromLatin1(column.editorName));
    grid_->lastEditor_ = editor;
    return editor;
}

// The view refills an open editor whenever its cell changes, the write at the end of the edit included;
// only the first fill starts the edit.
void CriteriaCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The whole cell: the display role holds only the part a cell can show.
    const QByteArray text = grid_->cell(index.column(), gridRow(index));
    if (auto *combo = qobject_cast<ComboCellEditor *>(editor)) {
        if (combo->started)
            return;
        combo->started = true;
        combo->startEdit(text);
    } else if (auto *list = qobject_cast<CheckListCellEditor *>(editor)) {
        if (list->started)
            return;
        list->started = true;
        list->fillUnticked();
        grid_->CheckListCellEditorSetChecks(list);
    } else {
        return;
    }
    grid_->drawEditor(index.column(), gridRow(index), editor);
}

void CriteriaCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    QByteArray value;
    if (auto *combo = qobject_cast<ComboCellEditor *>(editor)) {
        value = combo->editText();
    } else if (auto *list = qobject_cast<CheckListCellEditor *>(editor)) {
        grid_->CheckListCellEditorSetText(list, value);
    } else {
        return;
    }
    grid_->setCell(index.column(), gridRow(index), withoutLineBreaks(value));
}

void CriteriaCellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &,
                                                const QModelIndex &index) const
{
    grid_->placeEditor(index.column(), gridRow(index), editor);
}

void CriteriaCellDelegate::endEdit(QWidget *editor)
{
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CriteriaCellDelegate::endEditAndMove(QWidget *editor, int delta)
{
    endEdit(editor);
    grid_->moveCurrentColumn(delta);
}

bool CriteriaCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *combo = qobject_cast<ComboCellEditor *>(editor);
        const bool checkList = qobject_cast<CheckListCellEditor *>(editor) != nullptr;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true; // Tab does not end an edit
        case Qt::Key_Return:
        case Qt::Key_Enter:
            endEdit(editor);
            return true;
        case Qt::Key_Left:
            if (checkList || (combo && combo->caretAtStart())) {
                endEditAndMove(editor, -1);
                return true;
            }
            return false;
        case Qt::Key_Right:
            if (checkList || (combo && combo->caretAtEnd())) {
                endEditAndMove(editor, +1);
                return true;
            }
            return false;
        case Qt::Key_Up:
        case Qt::Key_Down:
            return false;
        default:
            break;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
