// The two list editors of the criteria grid: an editable drop-down and a drop-down check list.
#pragma once

#include "platform/Text.h"

#include <QByteArray>
#include <QComboBox>
#include <QList>
#include <QListWidget>
#include <QValidator>

// Drops CR and LF from whatever reaches a line edit: typing, pasting, dropping or setting its text.
class LineBreakRemover : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// An editable drop-down of the column's items; whatever the edit field holds is the cell's new text.
class ComboCellEditor : public QComboBox
{
    Q_OBJECT

public:
    ComboCellEditor(const QList<QByteArray> &items, QWidget *parent);

    void startEdit(const QByteArray &cellText);
    // The edit field's text without line breaks. A cell too long for the edit field is shown cut;
    // left unchanged, it comes back whole.
    QByteArray editText() const;

    // The arrow keys leave the editor only when the caret stands at that end of an unselected text.
    bool caretAtStart() const;
    bool caretAtEnd() const;

    bool started = false; // filled from its cell; later refills by the view are ignored

private:
    QByteArray startBytes_;
    QString startShown_;
};

// A list with a check box per item, dropped below its cell.
class CheckListCellEditor : public QListWidget
{
    Q_OBJECT

public:
    CheckListCellEditor(const QList<QByteArray> &items, QWidget *parent);

    bool checked(int i) const;
    void setChecked(int i, bool on);
    QList<bool> ticks() const;
    QList<QByteArray> items() const { return items_; }

    // Refills the list with its items, all unticked.
    void fillUnticked();

    bool started = false;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<QByteArray> items_;
    QListWidgetItem *pressedItem_ = nullptr;
    Qt::CheckState pressedState_ = Qt::Unchecked;
};
