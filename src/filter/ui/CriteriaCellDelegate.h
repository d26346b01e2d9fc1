// Draws the criteria grid's value cells and runs their list editors.
#pragma once

#include <QStyledItemDelegate>

class CriteriaGrid;

class CriteriaCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CriteriaCellDelegate(CriteriaGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    // Handles the editors' keys. Tab and Backtab are swallowed. Return or Enter ends the edit.
    // Left or Right ends it and moves one column when the editor is a check list or the caret is
    // at that end of the text.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void endEdit(QWidget *editor);
    void endEditAndMove(QWidget *editor, int delta);

    // Not owned: the grid is the delegate's Qt parent, and every editor is created on it.
    CriteriaGrid *grid_;
};
