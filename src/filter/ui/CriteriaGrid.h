// The criteria grid: a heading row over value rows, each value column edited through its list editor.
#pragma once

#include "filter/GridCells.h"
#include "platform/ServiceKind.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class CheckListCellEditor;
struct CriteriaColumn;
class CriteriaTable;

// Row 0 holds the headings and never edits; rows from 1 on hold values. Columns 0..10 carry the editors
// of the criteria columns by position; a column added beyond them, or removed and added again, has none.
class CriteriaGrid : public QWidget
{
    Q_OBJECT

public:
    // Raised before an editor is shown (OnDrawEditor): colours it, then shows it through showColumnEditor.
    using DrawEditorHandler = std::function<void(int col, int row, QWidget *editor)>;

    explicit CriteriaGrid(QWidget *parent = nullptr);
    ~CriteriaGrid() override;

    GridCells cells() const;
    void setCells(const GridCells &cells);

    // Cells outside the grid's shape read as empty; writing one changes nothing.
    QByteArray cell(int col, int row) const;
    void setCell(int col, int row, const QByteArray &text);

    int columnCount() const;
    int rowCount() const;
    // The grid keeps at least one column and one row.
    void setColumnCount(int count);
    void setRowCount(int count);

    // The current value cell; -1 when the grid has no value row.
    int currentColumn() const;
    int currentRow() const;
    void setCurrentCell(int col, int row);

    // Whose words the check lists offer and how they find them in a cell; Lending Club's until set.
    // Takes effect from the next edit.
    void setService(ServiceKind kind);
    ServiceKind service() const { return service_; }
    const QList<CriteriaColumn> &columns() const;

    bool hasEditor(int col) const;
    // The editor of the edit in progress, or nullptr.
    QWidget *activeEditor() const;
    // Ends an edit in progress as losing the focus would, writing its cell. Menu commands do not take the
    // focus, so one that reads the cells may call this first.
    void endEdit();

    // Without a handler the grid colours the editor by the criteria rule and shows it.
    void setDrawEditorHandler(DrawEditorHandler handler);
    // The rule: window colour for columns 3 and 4 and even rows, grey otherwise.
    void applyEditorColour(int col, int row, QWidget *editor) const;
    // The column's show-editor operation: passes on the column's colour and font when the column says so,
    // places the editor at the cell (a check list below it), then shows and focuses it while the cell is in
    // view.
    void showColumnEditor(int col, int row, QWidget *editor);

    // OnSetChecks and OnSetText of all five check lists (CheckListCellEditor1, 6, 2, 3, 4).
    void CheckListCellEditorSetChecks(CheckListCellEditor *sender);
    void CheckListCellEditorSetText(CheckListCellEditor *sender, QByteArray &value);

    // Where a cell is drawn: the surface of its row and its rectangle there.
    QWidget *cellSurface(int row) const;
    QRect cellRect(int col, int row) const;

    QFont headingFont() const;
    QFont cellFont(int col) const;

signals:
    void mouseReleased();

private:
    friend class CriteriaTable;
    friend class CriteriaHeadingRow;
    friend class CriteriaCellDelegate;

    void drawEditor(int col, int row, QWidget *editor);
    void placeEditor(int col, int row, QWidget *editor) const;
    bool cellInView(int col, int row) const;
    void moveCurrentColumn(int delta);

    CriteriaTable *table_ = nullptr;
    QList<bool> editorAttached_; // by column position
    DrawEditorHandler drawEditorHandler_;
    QPointer<QWidget> lastEditor_;
    ServiceKind service_ = ServiceKind::LendingClub; // editors are made for each edit and deleted after it
};
