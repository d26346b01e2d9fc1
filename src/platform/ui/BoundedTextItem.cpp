// A table item that keeps its cell's bytes whole and gives the view only a bounded prefix.
#include "BoundedTextItem.h"

#include "platform/Text.h"

// UserType marks the item as this kind. Only the bytes are stored; the display text is never
// stored.
BoundedTextItem::BoundedTextItem(const QByteArray &bytes) : QTableWidgetItem(UserType)
{
    setBytes(bytes);
}

QTableWidgetItem *BoundedTextItem::clone() const
{
    // The copy carries the item's stored data, so the clone holds the same whole bytes under
    // kBytesRole.
    return new BoundedTextItem(*this);
}

QByteArray BoundedTextItem::bytes() const
{
    return QTableWidgetItem::data(kBytesRole).toByteArray();
}

void BoundedTextItem::setBytes(const QByteArray &bytes)
{
    QTableWidgetItem::setData(kBytesRole, bytes);
}

QVariant BoundedTextItem::data(int role) const
{
    // The text is built anew on each request, from a prefix only, so painting never lays out a
    // huge cell.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return shownText(bytes());
    return QTableWidgetItem::data(role);
}

void BoundedTextItem::setData(int role, const QVariant &value)
{
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        setBytes(fromUi(value.toString()));
    else
        QTableWidgetItem::setData(role, value);
}

QString BoundedTextItem::shownText(const QByteArray &bytes)
{
    // The cut is made on bytes before conversion, at the first kShownLength bytes.
    return toUi(bytes.left(kShownLength));
}

QByteArray itemBytes(const QTableWidgetItem *item)
{
    if (!item)
        return {};
    const QVariant bytes = item->data(BoundedTextItem::kBytesRole);
    // An item of another kind has no kBytesRole value, so its text converted back is taken as its
    // bytes.
    return bytes.isValid() ? bytes.toByteArray() : fromUi(item->text());
}
