// The filter a backtest judges by, from the grid's cells, a filter file or a Filter.txt.
#pragma once

#include "filter/GridCells.h"
#include "loanfilter/LoanFilter.h"

#include <QString>

// The filter the buyers would be handed for these cells: the buying-filter text read back by
// parseFilterText, so that the backtest means what the buyers mean. Throws an AppError where the cells
// make no filter a buyer would read.
LoanFilter filterOfCells(const GridCells &cells, ServiceKind service);

// The same from a filter file (*.flt).
LoanFilter filterOfFilterFile(const QString &path, ServiceKind service);

// Filter.txt as the buyers read it.
LoanFilter filterOfFilterText(const QString &path, ServiceKind service);
