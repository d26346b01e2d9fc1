// Filter files (*.flt): the grid's column count, row count and every cell, one line each, column by column.
#pragma once

#include "GridCells.h"

#include <QByteArray>
#include <QString>

// Largest column and row counts a filter file may ask for. The program's own grid is 11 by 2 and
// changes shape only by loading a file, so every file it writes stays far inside these; a file
// asking for more (a damaged or foreign one, "100000" by "100000") is refused before any cell is
// made, instead of exhausting memory. 1000 by 1000 is a million cells at most.
constexpr int kMaxFilterColumns = 1000;
constexpr int kMaxFilterRows = 1000;
// The largest file such a grid of short-string cells (255 bytes and CR LF each) can be, with room for
// the two count lines; a larger file is refused before it is read.
constexpr qint64 kMaxFilterFileBytes = qint64(kMaxFilterColumns) * kMaxFilterRows * (255 + 2) + 64;

// The bytes of a filter file for the cells: "C", "R", then cell (c, r) on line 3 + c * R + r; every
// line ends in CR LF.
QByteArray filterFileBytes(const GridCells &cells);

// Reads filter-file bytes into the cells, keeping the order in which the grid changes:
// - line 1 is not a number ("Invalid numeric input") or too large: the cells are unchanged;
// - line 2 is not a number: the column count is already applied, nothing else;
// - line 2 too large: the cells are unchanged.
// A count below 1 gives 1; missing cell lines read as empty; surplus lines are ignored.
// Data without any CR was not written by this program but by an editor that ends lines in LF alone;
// there every LF ends a line. With a CR anywhere, a lone LF belongs to its line and is dropped from the
// cell, as the editors drop a typed one.
// The headings read from the file stay in row 0; the caller resets them (MyHeadings).
void readFilterFile(const QByteArray &data, GridCells &cells);

// Writes the cells to fileName in one step, replacing the file; a failed write leaves the old file
// whole. Errors carry the input/output texts ("File access denied", "Disk full", ...).
void SaveStringGrid(const GridCells &cells, const QString &fileName);

// Reads the filter file fileName into the cells (see readFilterFile); "File not found" and the
// other input/output texts when it cannot be read, "File access denied" for a FIFO or device, and a
// "too large" error for a file above kMaxFilterFileBytes. The caller resets the headings afterwards.
void LoadStringGrid(GridCells &cells, const QString &fileName);
