// A table item that keeps its cell's bytes whole and gives the view only a bounded prefix to lay out.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTableWidgetItem>

// A cell read from a file can be hundreds of megabytes. Laying all of it out takes seconds and
// gigabytes for each paint, and past 1 GB the painter crashes, while a cell shows a few lines at most.
// So the display role (and with it painting, size hints and tool tips) gives the first kShownLength
// characters, made when asked for, and only the bytes are stored (under kBytesRole): one byte a
// character instead of a QString's two, which counts in a grid of a million cells.
class BoundedTextItem : public QTableWidgetItem
{
public:
    static constexpr int kShownLength = 4096;
    static constexpr int kBytesRole = Qt::UserRole + 1;

    explicit BoundedTextItem(const QByteArray &bytes = {});
    QTableWidgetItem *clone() const override;

    QByteArray bytes() const;
    void setBytes(const QByteArray &bytes);
    QVariant data(int role) const override;
    // A text set through the display or edit role is taken as the whole text.
    void setData(int role, const QVariant &value) override;

    static QString shownText(const QByteArray &bytes);
};

// The whole bytes of any item: ours keep them apart, another item's text is all it has.
QByteArray itemBytes(const QTableWidgetItem *item);
