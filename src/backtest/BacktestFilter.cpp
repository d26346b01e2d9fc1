// Turning the grid, a filter file or Filter.txt into the LoanFilter the buyers would use.
#include "BacktestFilter.h"

#include "filter/BuyingFilter.h"
#include "filter/CriteriaColumns.h"
#include "filter/FilterFile.h"
#include "platform/TextFile.h"

// Row 0 of a copy is overwritten with the criteria headings, whatever it held, so the text is
// built as from a headed grid; columns past the headings keep their row 0.
LoanFilter filterOfCells(const GridCells &cells, ServiceKind service)
{
    GridCells headed = cells;
    const QList<QByteArray> headings = criteriaHeadings();
    for (int c = 0; c < headings.size() && c < headed.columnCount(); ++c)
        headed.setCell(c, 0, headings.at(c));
    return parseFilterText(joinCrLf(buildBuyingFilterText(headed)), service);
}

LoanFilter filterOfFilterFile(const QString &path, ServiceKind service)
{
    GridCells cells;
    LoadStringGrid(cells, path);
    return filterOfCells(cells, service);
}

// Filter.txt is parsed as text directly, with no grid in between.
LoanFilter filterOfFilterText(const QString &path, ServiceKind service)
{
    return parseFilterText(readWholeFile(path, FileErrors::Stream), service);
}
