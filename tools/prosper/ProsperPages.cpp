// Reading one of Prosper's paged lists to its end as the service pages it.
#include "ProsperPages.h"

#include "platform/AppError.h"

// The total is taken again from each page. enough is checked before anything is counted. With a
// total of 60 and 25 a page, offsets 0, 25 and 50 are read, and 75 reaching 60 ends the list
// Whole.
ProsperListEnd readEveryProsperPage(const std::function<ProsperPageRead(qint64 offset)> &readPage,
                                    const QString &what)
{
    qint64 offset = 0;
    for (int request = 0; request < kProsperPagesMax; ++request) {
        const ProsperPageRead page = readPage(offset);
        if (page.enough)
            return ProsperListEnd::Whole;
        offset += page.entries;
        if (offset >= page.total)
            return ProsperListEnd::Whole;
        if (page.entries == 0)
            return ProsperListEnd::CutShort;
    }
    throw AppError(QStringLiteral("Prosper listed more %1 than the buyer reads (%2 pages)")
                       .arg(what)
                       .arg(kProsperPagesMax));
}
