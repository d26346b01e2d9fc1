// The criteria grid's cells as plain bytes, addressed by column and row; what files and texts are built from.
#pragma once

#include <QByteArray>
#include <QList>

class GridCells
{
public:
    GridCells(int columns = 11, int rows = 2) { resize(columns, rows); }

    int columnCount() const { return int(cells_.size()); }
    int rowCount() const { return rows_; }

    // Keeps the cells that stay inside the new shape; new cells are empty.
    void resize(int columns, int rows)
    {
        rows_ = rows;
        cells_.resize(columns);
        for (QList<QByteArray> &column : cells_)
            column.resize(rows);
    }

    const QByteArray &cell(int column, int row) const { return cells_.at(column).at(row); }
    void setCell(int column, int row, const QByteArray &text) { cells_[column][row] = text; }

    bool operator==(const GridCells &other) const = default;

private:
    QList<QList<QByteArray>> cells_; // [column][row]
    int rows_ = 0;
};
