// What the investing window reads of the main window, and the one thing it asks of it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class MainWindowAccess
{
public:
    virtual ~MainWindowAccess() = default;
    virtual QString caption() const = 0;                    // the current filter file name
    virtual QByteArray firstHeading() const = 0;            // criteria grid cell (0, 0)
    virtual QList<QByteArray> buyingFilterText() const = 0; // as Memo4 holds it now
    virtual void showMainWindow() = 0;
};
