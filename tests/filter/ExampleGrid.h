// Grids for the filter tests: the worked example as the list editors leave it, and grids from a cell list.
#pragma once

#include "filter/CriteriaColumns.h"
#include "filter/GridCells.h"

inline GridCells exampleCells()
{
    const QList<QByteArray> values = {"CA NY ", "50000",        "",   "0", "A B ", "", "1", "7.50",
                                      "",       "credit_card ", "36 "};
    GridCells cells(11, 2);
    for (int c = 0; c < 11; ++c) {
        cells.setCell(c, 0, criteriaHeadings().at(c));
        cells.setCell(c, 1, values.at(c));
    }
    return cells;
}

// Cells given column by column, each column's rows from the top.
inline GridCells cellsOf(int columns, int rows, const QList<QByteArray> &columnMajor)
{
    GridCells cells(columns, rows);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            cells.setCell(c, r, columnMajor.at(c * rows + r));
    return cells;
}
