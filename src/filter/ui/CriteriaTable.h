// The table behind the criteria grid: value rows as items, the heading row as its header.
#pragma once

#include <QHeaderView>
#include <QTableWidget>

class CriteriaGrid;

// The heading row: drawn from row 0 of the grid, resizable by its borders, never clicked into a cell.
class CriteriaHeadingRow : public QHeaderView
{
public:
    explicit CriteriaHeadingRow(CriteriaGrid *grid);

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CriteriaGrid *grid_;
};

class CriteriaTable : public QTableWidget
{
public:
    explicit CriteriaTable(CriteriaGrid *grid);

    bool editing() const { return state() == QAbstractItemView::EditingState; }

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CriteriaGrid *grid_;
    bool pressedOnCurrent_ = false;
};
