// What the investing logic needs of the investing window's controls and of the main window.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

enum class Readout { Hour, Minute, Second };

// Setters raise no change event themselves: they report whether the shown text changed, and the
// scheduler runs the matching handler, so the order of handlers is decided in one place.
class InvestingControls
{
public:
    virtual ~InvestingControls() = default;

    // The twelve time fields, numbered 1 .. 12; a field clamps what it is given to its bounds.
    virtual int fieldValue(int field) const = 0;
    virtual bool setFieldValue(int field, int value) = 0;

    virtual bool setReadout(Readout which, const QString &text) = 0;

    virtual void appendTriggerLog(const QByteArray &line) = 0;
    virtual void clearTriggerLog() = 0;
    virtual void setScratchList(const QList<QByteArray> &lines) = 0;
    virtual void setBoughtLoans(const QByteArray &text) = 0; // an empty text clears the log
    // The line under the bought-loans log: a trigger that found a buyer still running, and the age of the
    // LoansBought.txt shown. Empty: nothing to say.
    virtual void setBuyerStatus(const QString &text) = 0;

    virtual bool investingChecked() const = 0;
    // Unchecking a checked box runs the box's own reaction (caption, colours); an unchecked box stays as it
    // is.
    virtual void uncheckInvesting() = 0;

    virtual bool windowVisible() const = 0; // shown, minimised included
    virtual void setWindowCaption(const QString &caption) = 0;
    virtual void setFilterLabel(bool filterOk) = 0;

    // Read of the main window at the moment of use.
    virtual QString mainCaption() const = 0;
    virtual QByteArray mainFirstHeading() const = 0;
    virtual QList<QByteArray> buyingFilterText() const = 0;
};
