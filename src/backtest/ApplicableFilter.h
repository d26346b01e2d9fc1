// The grid's filter for a history file whose service may not be the one the grid was written for.
#pragma once

#include "filter/GridCells.h"
#include "loanfilter/LoanFilter.h"

#include <QStringList>

struct ApplicableFilter
{
    LoanFilter filter;
    // The names of the criteria whose values the file's service has no words for; they are left out
    // of the filter rather than guessed.
    QStringList leftOut;
};

// Each criterion set in the cells is read on its own for the service; one that cannot be read is left
// out and named, the others make the filter. Throws an AppError only where the rest still makes no
// filter a buyer would read.
ApplicableFilter applicableFilter(const GridCells &cells, ServiceKind service);
