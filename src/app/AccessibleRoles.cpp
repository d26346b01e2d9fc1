// Roles for our own widget classes: a clickable label acts as a button, the investing and history
// windows are windows (Qt takes a plain top-level widget for a filler), a read-out label has its text as
// text, and a spin edit is a spin button with its value.
#include "AccessibleRoles.h"

#include "BacktestChart.h"
#include "ClickableLabel.h"
#include "InvestedChart.h"
#include "ReadOutLabel.h"
#include "platform/ui/SpinEdit.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

// Read-only text for a ReadOutLabel: every call reads the label's current text afresh, so no copy
// of it can go stale.
class ReadOutLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ReadOutLabelAccessible(ReadOutLabel *label) : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    // Qt finds the text interface only through interface_cast, so without this a screen reader
    // would see the role but no readable text.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // When no accessible name has been set, the name falls back to the shown text.
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = shown();
        return text;
    }

    // The text: read only, without a caret or a selection.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // mid() clamps, so offsets past the end give shorter or empty text. For example, with "12.5%",
    // text(1, 3) gives "2.".
    QString text(int startOffset, int endOffset) const override
    {
        return shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // No attributes: the span is empty at the given offset.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // The cast relies on ourInterface creating this class only for objects whose class name is
    // "ReadOutLabel".
    QString shown() const { return static_cast<QLabel *>(widget())->text(); }
};

// A SpinEdit shown as a spin box. Its value, bounds and step come from the widget at each call,
// and the Value text is the text it shows.
class SpinEditAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit SpinEditAccessible(SpinEdit *spin) : QAccessibleWidget(spin, QAccessible::SpinBox) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return spin()->text();
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return spin()->value(); }
    // QVariant::toInt gives 0 for a value that is not a number, and that 0 is what reaches
    // setValue.
    void setCurrentValue(const QVariant &value) override { spin()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return spin()->maxValue(); }
    QVariant minimumValue() const override { return spin()->minValue(); }
    QVariant minimumStepSize() const override { return spin()->increment(); }

private:
    SpinEdit *spin() const { return static_cast<SpinEdit *>(widget()); }
};

// A ClickableLabel presented as a button. Its one press action calls click().
class ClickableLabelAccessible : public QAccessibleWidget
{
public:
    explicit ClickableLabelAccessible(ClickableLabel *label) : QAccessibleWidget(label, QAccessible::Button)
    {
    }

    // As with the read-out label, an empty accessible name falls back to the label's text.
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = static_cast<QLabel *>(widget())->text();
        return text;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        // Any action name other than press is ignored.
        if (actionName == pressAction())
            static_cast<ClickableLabel *>(widget())->click();
    }
};

// The figures of a chart as a table: the history's charts give a label and an amount a bar, the
// backtest's an issue year and its four bars.
int figureRows(const QWidget *chart)
{
    // The chart kind is picked by qobject_cast. Any other widget has no rows, so its table is
    // empty.
    if (const auto *invested = qobject_cast<const InvestedChart *>(chart))
        return int(invested->figures().size());
    if (const auto *backtest = qobject_cast<const BacktestChart *>(chart))
        return int(backtest->figures().size());
    return 0;
}

int figureColumns(const QWidget *chart)
{
    // A backtest chart has one column per heading. An invested chart has two: the label and the
    // amount.
    return qobject_cast<const BacktestChart *>(chart) ? int(BacktestChart::headings().size()) : 2;
}

QString figureText(const QWidget *chart, int row, int column)
{
    if (const auto *invested = qobject_cast<const InvestedChart *>(chart)) {
        // value(row) returns an empty figure for a row out of range, so a stale row reads as empty
        // text instead of failing. Column 0 is the label, and any other column is the amount.
        const InvestedChart::Figure figure = invested->figures().value(row);
        return column == 0 ? figure.label : figure.amount;
    }
    if (const auto *backtest = qobject_cast<const BacktestChart *>(chart))
        return backtest->figures().value(row).value(column);
    return {};
}

QString figureHeading(const QWidget *chart, int column)
{
    if (const auto *invested = qobject_cast<const InvestedChart *>(chart))
        return column == 0 ? invested->heading() : QStringLiteral("Invested");
    // Any chart that is not an InvestedChart takes the backtest headings. A column out of range
    // gives an empty heading.
    return BacktestChart::headings().value(column);
}

// The version lets ChartAccessible tell when the figures were replaced. Other widgets always
// report 0.
int figuresVersion(const QWidget *chart)
{
    if (const auto *invested = qobject_cast<const InvestedChart *>(chart))
        return invested->figuresVersion();
    if (const auto *backtest = qobject_cast<const BacktestChart *>(chart))
        return backtest->figuresVersion();
    return 0;
}

// One figure of a chart: a bar's label (column 0) or its value.
class ChartCell : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // The chart is held through a QPointer, so once the chart is destroyed the cell becomes
    // invalid. Its window is then null, its rect empty, and it reads as invisible.
    ChartCell(QWidget *chart, int row, int column) : chart_(chart), row_(row), column_(column) {}

    // A cell stays valid only while its row still exists, so it goes invalid when the figures
    // shrink. The column is not tested.
    bool isValid() const override { return chart_ && row_ < figureRows(chart_); }
    // A cell has no QObject of its own; it is known to Qt only by the id cellAt registers.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return chart_ ? chart_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(chart_); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return figureText(chart_, row_, column_);
    }
    void setText(QAccessible::Text, const QString &) override {}
    // Every cell reports the whole chart's rectangle, not its own bar's.
    QRect rect() const override
    {
        return chart_ ? QRect(chart_->mapToGlobal(QPoint()), chart_->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !chart_ || !chart_->isVisible();
        return state;
    }
    // A cell answers only the table cell interface; every other type gives null.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this)
                                                       : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // The cell's table is its parent, the chart's own interface.
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<QWidget> chart_;
    int row_;
    int column_;
};

// A chart read as a table of its figures: a row a bar (or a group of bars), its label and its values.
class ChartAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit ChartAccessible(QWidget *chart) : QAccessibleWidget(chart, QAccessible::Table) {}
    // Deletes the registered cell interfaces so they do not outlive their table.
    ~ChartAccessible() override { dropCells(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Children are the cells in row-major order. For example, with 4 columns, index 5 is row 1,
    // column 1.
    int childCount() const override { return rowCount() * columnCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return cellAt(index / columnCount(), index % columnCount());
    }
    // Only a cell whose parent is this chart gets an index, worked out from its row and column.
    // The const_cast is needed because tableCellInterface is not const.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (const QAccessibleTableCellInterface *cell =
                const_cast<QAccessibleInterface *>(child)->tableCellInterface())
            if (child->parent() && child->parent()->object() == object())
                return cell->rowIndex() * columnCount() + cell->columnIndex();
        return -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    // Cells are made on demand and cached by row and column. When the figures version changes,
    // every cached cell is deleted first, so a cell from the old figures can no longer be reached
    // by its id.
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        if (version_ != figuresVersion(widget())) {
            dropCells();
            version_ = figuresVersion(widget());
        }
        const int key = row * columnCount() + column;
        if (!cells_.contains(key))
            cells_.insert(key,
                          QAccessible::registerAccessibleInterface(new ChartCell(widget(), row, column)));
        return QAccessible::accessibleInterface(cells_.value(key));
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface *> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override { return figureHeading(widget(), column); }
    QString rowDescription(int row) const override { return figureText(widget(), row, 0); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return figureColumns(widget()); }
    int rowCount() const override { return figureRows(widget()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // A model change drops every cell, so the next cellAt makes them afresh.
    void modelChange(QAccessibleTableModelChangeEvent *) override { dropCells(); }

private:
    void dropCells() const
    {
        // Every cached id is deleted before the cache is cleared, so no registered cell is left
        // without an owner.
        for (QAccessible::Id id : std::as_const(cells_))
            QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    // Keyed by row times the column count plus the column. The member is mutable because the const
    // cellAt fills it.
    mutable QHash<int, QAccessible::Id> cells_; // by row and column
    // -1 before any cell has been made; cellAt compares it with the chart's version and stores the
    // new one.
    mutable int version_ = -1;
};

// Qt asks this factory with the object's class name. A non-widget, or a class not listed here,
// gets null, and Qt then uses its usual interface.
QAccessibleInterface *ourInterface(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("ClickableLabel"))
        return new ClickableLabelAccessible(static_cast<ClickableLabel *>(widget));
    if (className == QLatin1String("ReadOutLabel"))
        return new ReadOutLabelAccessible(static_cast<ReadOutLabel *>(widget));
    if (className == QLatin1String("InvestedChart") || className == QLatin1String("BacktestChart"))
        return new ChartAccessible(widget);
    if (className == QLatin1String("SpinEdit"))
        return new SpinEditAccessible(static_cast<SpinEdit *>(widget));
    // These window classes get the plain widget interface with the Window role.
    if (className == QLatin1String("TForm2") || className == QLatin1String("HistoryWindow") ||
        className == QLatin1String("BacktestWindow"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibleRoles()
{
    // The local static's initializer runs once, so later calls never install the factory a second
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(ourInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
