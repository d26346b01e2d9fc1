// Writing and reading filter files.
#include "FilterFile.h"

#include "platform/AppError.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <QList>

namespace {

// The grid never has fewer than one column or row.
int atLeastOne(qint64 count)
{
    return count < 1 ? 1 : int(count);
}

AppError tooLarge(const char *what, int count, int most)
{
    return AppError(QStringLiteral("Too many %1 in the filter file: %2 (at most %3)")
                        .arg(QLatin1String(what))
                        .arg(count)
                        .arg(most));
}

} // namespace

QByteArray filterFileBytes(const GridCells &cells)
{
    const int columns = cells.columnCount();
    const int rows = cells.rowCount();
    QList<QByteArray> lines;
    lines.reserve(2 + qsizetype(columns) * rows);
    lines.append(QByteArray::number(columns));
    lines.append(QByteArray::number(rows));
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            lines.append(cells.cell(c, r));
    return joinCrLf(lines);
}

void readFilterFile(const QByteArray &data, GridCells &cells)
{
    LineReader reader(data.contains('\r') ? data : QByteArray(data).replace('\n', '\r'));
    const int columns = atLeastOne(reader.readCountLine());
    if (columns > kMaxFilterColumns)
        throw tooLarge("columns", columns, kMaxFilterColumns);
    const qint64 rowCount = [&] {
        try {
            return reader.readCountLine();
        } catch (const AppError &) {
            cells.resize(columns, cells.rowCount()); // the grid took the column count before line 2 failed
            throw;
        }
    }();
    const int rows = atLeastOne(rowCount);
    if (rows > kMaxFilterRows)
        throw tooLarge("rows", rows, kMaxFilterRows);
    cells.resize(columns, rows);
    // A lone LF is no line end in a file with CRs, but a cell keeps none: it would split the cell's
    // line of the buying-filter text, as a typed one is dropped.
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            cells.setCell(c, r, withoutLineBreaks(reader.readLine()));
}

void SaveStringGrid(const GridCells &cells, const QString &fileName)
{
    writeFileAtomic(fileName, filterFileBytes(cells), FileErrors::IoResult);
}

void LoadStringGrid(GridCells &cells, const QString &fileName)
{
    readFilterFile(readWholeFile(fileName, FileErrors::IoResult, kMaxFilterFileBytes), cells);
}
