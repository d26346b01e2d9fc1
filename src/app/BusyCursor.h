// The hourglass over all windows while the user waits, and the way back to the default cursor.
#pragma once

#include <QApplication>
#include <QCursor>

inline void setBusyCursor()
{
    if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Back to the default cursor however many times the busy cursor was set.
inline void restoreDefaultCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
