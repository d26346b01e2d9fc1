// The two list editors of the criteria grid.
#include "CellEditors.h"

#include "platform/Text.h"

#include <QLineEdit>
#include <QMouseEvent>

QValidator::State LineBreakRemover::validate(QString &input, int &pos) const
{
    int before = 0; // line breaks in front of the caret
    for (int i = 0; i < qMin(pos, int(input.size())); ++i)
        before += input.at(i) == u'\r' || input.at(i) == u'\n';
    input.removeIf([](QChar c) { return c == u'\r' || c == u'\n'; });
    pos = qBound(0, pos - before, int(input.size()));
    return Acceptable;
}

ComboCellEditor::ComboCellEditor(const QList<QByteArray> &items, QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // Typed text is kept as typed: no completion towards list items and no growing list.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setFrame(false);
    setValidator(new LineBreakRemover(this));
    for (const QByteArray &item : items)
        addItem(toUi(item));
    setCurrentIndex(-1);
}

void ComboCellEditor::startEdit(const QByteArray &cellText)
{
    startBytes_ = withoutLineBreaks(cellText);
    // The edit field holds 32767 characters; a longer cell is shown cut rather than laid out whole.
    setEditText(toUi(startBytes_.left(lineEdit()->maxLength())));
    startShown_ = currentText();
    // A typed character that opened the editor replaces the old text.
    lineEdit()->selectAll();
}

QByteArray ComboCellEditor::editText() const
{
    const QString shown = currentText();
    return shown == startShown_ ? startBytes_ : withoutLineBreaks(fromUi(shown));
}

bool ComboCellEditor::caretAtStart() const
{
    return !lineEdit()->hasSelectedText() && lineEdit()->cursorPosition() == 0;
}

bool ComboCellEditor::caretAtEnd() const
{
    return !lineEdit()->hasSelectedText() && lineEdit()->cursorPosition() == lineEdit()->text().size();
}

CheckListCellEditor::CheckListCellEditor(const QList<QByteArray> &items, QWidget *parent)
    : QListWidget(parent), items_(items)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::Box);
    // As wide as its cell: long items are cut, not scrolled.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    setAutoFillBackground(true);
}

void CheckListCellEditor::fillUnticked()
{
    clear();
    for (const QByteArray &text : std::as_const(items_)) {
        auto *item = new QListWidgetItem(toUi(text), this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    if (count() > 0)
        setCurrentRow(0);
}

bool CheckListCellEditor::checked(int i) const
{
    const QListWidgetItem *it = item(i);
    return it && it->checkState() == Qt::Checked;
}

void CheckListCellEditor::setChecked(int i, bool on)
{
    if (QListWidgetItem *it = item(i))
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QList<bool> CheckListCellEditor::ticks() const
{
    QList<bool> result;
    for (int i = 0; i < count(); ++i)
        result << checked(i);
    return result;
}

void CheckListCellEditor::mousePressEvent(QMouseEvent *event)
{
    pressedItem_ = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : nullptr;
    pressedState_ = pressedItem_ ? pressedItem_->checkState() : Qt::Unchecked;
    QListWidget::mousePressEvent(event);
}

// A click on an item's text ticks it as well as a click on its box does.
void CheckListCellEditor::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidgetItem *pressed = pressedItem_;
    pressedItem_ = nullptr;
    QListWidget::mouseReleaseEvent(event);
    if (pressed && event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) == pressed &&
        pressed->checkState() == pressedState_)
        pressed->setCheckState(pressedState_ == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
