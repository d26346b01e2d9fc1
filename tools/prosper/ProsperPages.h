// Reading one of Prosper's paged lists to its end as the service pages it, whatever page size it serves.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// The most requests one list is read with. At 25 a page, Prosper's documented page, that is 10 000
// entries, far beyond an account's notes and orders or a day's listings; a service that keeps saying
// there is more cannot keep a buyer asking beyond it.
constexpr int kProsperPagesMax = 400;

// What one page held, and what it said of the whole list.
struct ProsperPageRead
{
    qint64 entries = 0;  // the page's own count of what it holds
    qint64 total = 0;    // total_count: every entry of the list
    bool enough = false; // the reader has what it looked for: no further page is asked
};

enum class ProsperListEnd {
    Whole,    // every entry up to the total was read, or the reader had enough
    CutShort, // a page held nothing before the offset reached the total: the rest is not known
};

// Asks `readPage` for the page at offset 0, then at the offset moved on by what each page held, until the
// offset reaches the total the latest page gave (a list may grow or shrink between pages). More requests
// than kProsperPagesMax throw an AppError naming `what` ("orders").
ProsperListEnd readEveryProsperPage(const std::function<ProsperPageRead(qint64 offset)> &readPage,
                                    const QString &what);
