// Reading the grid's criteria one by one for a history file's service.
#include "ApplicableFilter.h"

#include "BacktestFilter.h"
#include "filter/CriteriaColumns.h"
#include "platform/AppError.h"

namespace {

// True when any row from kValueRow down holds more than blanks in this column; the heading rows
// above it are not looked at.
bool setsValue(const GridCells &cells, int column)
{
    for (int row = kValueRow; row < cells.rowCount(); ++row)
        if (!cells.cell(column, row).trimmed().isEmpty())
            return true;
    return false;
}

} // namespace

ApplicableFilter applicableFilter(const GridCells &cells, ServiceKind service)
{
    const QList<QByteArray> headings = criteriaHeadings();
    GridCells kept = cells;
    QStringList leftOut;
    // Columns at or past kCriteriaColumnCount are not tried, and stay in `kept` as they are.
    for (int column = 0; column < cells.columnCount() && column < kCriteriaColumnCount; ++column) {
        if (!setsValue(cells, column))
            continue;
        // Each criterion is read alone in an otherwise empty grid of the same size, so an error
        // can only come from this column.
        GridCells alone(cells.columnCount(), cells.rowCount());
        for (int row = kValueRow; row < cells.rowCount(); ++row)
            alone.setCell(column, row, cells.cell(column, row));
        try {
            // Its result is dropped: only whether it throws matters.
            filterOfCells(alone, service);
        } catch (const AppError &) {
            // The criterion's name, without the comparison its heading shows ("InqLast6Mths <=").
            leftOut << QString::fromLatin1(headings.value(column).split(' ').constFirst());
            // Blanking the column in `kept` leaves that criterion out of the final filter.
            for (int row = kValueRow; row < cells.rowCount(); ++row)
                kept.setCell(column, row, {});
        }
    }
    // This last read is not caught: an AppError from the remaining columns together reaches the
    // caller.
    return {filterOfCells(kept, service), leftOut};
}
