// The eleven criteria columns: headings, widths, editors, value vocabularies, the check-list text rules
// and the editor colour rule.
#pragma once

// Kept header-only: the grid widget shows these columns, and the widget layer does not link the filter
// library.

#include "filter/ProsperValues.h"
#include "platform/ServiceKind.h"

#include <QByteArray>
#include <QList>

constexpr int kCriteriaColumnCount = 11;
constexpr int kHeadingRow = 0;
constexpr int kValueRow = 1;

enum class EditorKind { DropDown, CheckList };

struct CriteriaColumn
{
    QByteArray heading;
    int width = 0; // design pixels
    QByteArray editorName;
    EditorKind kind = EditorKind::DropDown;
    bool editorInheritsCellProps = false;
    QList<QByteArray> items; // the editor's vocabulary, in list order
};

namespace criteriadetail {

inline QList<QByteArray> numbers(int from, int to, int step)
{
    QList<QByteArray> items;
    for (int n = from; n <= to; n += step)
        items << QByteArray::number(n);
    return items;
}

// Rates run in quarter steps; counting quarters keeps the decimals exact.
inline QList<QByteArray> rates()
{
    constexpr int kFirstQuarter = 20; // 5.00
    constexpr int kLastQuarter = 114; // 28.50
    QList<QByteArray> items;
    for (int q = kFirstQuarter; q <= kLastQuarter; ++q)
        items << QByteArray::number(q / 4.0, 'f', 2);
    return items;
}

inline const QByteArray kBlank = QByteArrayLiteral("blank");

inline QList<QByteArray> list(std::initializer_list<const char *> texts)
{
    QList<QByteArray> items;
    for (const char *text : texts)
        items << QByteArray(text);
    return items;
}

inline QList<CriteriaColumn> buildColumns()
{
    using K = EditorKind;
    const QList<QByteArray> blank{kBlank};
    const QList<QByteArray> empty{QByteArray()};
    return {
        {"addrState <>", 81, "CheckListCellEditor1", K::CheckList, false,
         blank + list({"AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DC", "DE", "FL", "GA", "HI", "IA",
                       "ID", "IL", "IN", "KS", "KY", "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS",
                       "MT", "NC", "ND", "NE", "NH", "NJ", "NM", "NV", "NY", "OH", "OK", "OR", "PA",
                       "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY"})},
        {"AnnualInc >=", 86, "ComboCellEditor1", K::DropDown, false,
         blank + numbers(10000, 100000, 10000) + numbers(120000, 200000, 20000)},
        {"EmpLength >=", 94, "ComboCellEditor2", K::DropDown, false, blank + numbers(0, 10, 1)},
        {"Delinq2yrs <=", 90, "ComboCellEditor3", K::DropDown, true, blank + numbers(0, 5, 1)},
        {"Grade", 63, "CheckListCellEditor6", K::CheckList, false,
         blank + list({"A", "B", "C", "D", "E", "F", "G"})},
        {"HomeOwnership", 102, "CheckListCellEditor2", K::CheckList, false,
         blank + list({"RENT", "OWN", "MORTGAGE", "OTHER"})},
        {"InqLast6Mths <=", 109, "ComboCellEditor4", K::DropDown, false, blank + numbers(0, 9, 1)},
        {"IntRate >=", 85, "ComboCellEditor5", K::DropDown, false, blank + rates() + empty},
        {"LoanAmount <=", 101, "ComboCellEditor6", K::DropDown, false,
         blank + numbers(2000, 35000, 1000) + empty},
        {"Purpose", 155, "CheckListCellEditor3", K::CheckList, false,
         blank + list({"debt_consolidation", "credit_card", "medical", "home_improvement", "renewable_energy",
                       "small_business", "wedding", "vacation", "moving", "house", "car", "major_purpose",
                       "other"})},
        {"Term", 81, "CheckListCellEditor4", K::CheckList, false, blank + list({"36", "60"})},
    };
}

// Prosper keeps Lending Club's columns and number lists; only its own words replace the four lists that
// name things the two services name differently.
inline QList<CriteriaColumn> buildProsperColumns()
{
    constexpr int kGrade = 4;
    constexpr int kHome = 5;
    constexpr int kPurpose = 9;
    constexpr int kTerm = 10;
    const QList<QByteArray> blank{kBlank};
    QList<CriteriaColumn> columns = buildColumns();
    columns[kGrade].items = blank + kProsperRatings;
    columns[kHome].items = blank + kProsperHomeOwnership;
    columns[kPurpose].items = blank + kProsperCategories;
    columns[kTerm].items = blank + kProsperTerms;
    return columns;
}

} // namespace criteriadetail

// Columns 0..10 in position order.
inline const QList<CriteriaColumn> &criteriaColumns()
{
    static const QList<CriteriaColumn> columns = criteriadetail::buildColumns();
    return columns;
}

// The same columns with the service's own list words.
inline const QList<CriteriaColumn> &criteriaColumns(ServiceKind kind)
{
    if (kind == ServiceKind::Prosper) {
        static const QList<CriteriaColumn> columns = criteriadetail::buildProsperColumns();
        return columns;
    }
    return criteriaColumns();
}

inline QList<QByteArray> criteriaHeadings()
{
    QList<QByteArray> headings;
    for (const CriteriaColumn &column : criteriaColumns())
        headings << column.heading;
    return headings;
}

// How a check list finds its items in a cell. Lending Club's lists tick an item found anywhere in the
// text; Prosper's words hold each other ("A" in "AA", "MORTGAGE" in "NO_MORTGAGE"), so that rule would
// tick words the user never chose and write them back.
enum class TickRule { Substring, WholeWord };

constexpr TickRule tickRule(ServiceKind kind)
{
    return kind == ServiceKind::Prosper ? TickRule::WholeWord : TickRule::Substring;
}

// An item is ticked when its text occurs in the cell text, case-sensitively; "car" is therefore ticked by
// "credit_card " too. With whole words an item must stand between blanks or the cell's ends. An empty
// cell or an empty item ticks nothing.
inline QList<bool> ticksFromCell(const QList<QByteArray> &items, const QByteArray &cellText,
                                 TickRule rule = TickRule::Substring)
{
    const QList<QByteArray> words = rule == TickRule::WholeWord ? cellText.split(' ') : QList<QByteArray>();
    QList<bool> ticks;
    ticks.reserve(items.size());
    for (const QByteArray &item : items) {
        const bool found = rule == TickRule::WholeWord ? words.contains(item) : cellText.contains(item);
        ticks << (!item.isEmpty() && found);
    }
    return ticks;
}

// The ticked items in list order, each followed by one space; a ticked item 0 ("blank") stands alone.
inline QByteArray cellTextFromTicks(const QList<QByteArray> &items, const QList<bool> &ticks)
{
    const qsizetype count = qMin(items.size(), ticks.size());
    if (count > 0 && ticks.at(0))
        return items.at(0) + ' ';
    QByteArray value;
    for (qsizetype i = 0; i < count; ++i) {
        if (ticks.at(i))
            value += items.at(i) + ' ';
    }
    return value;
}

// Editor backgrounds, named by role; the widget layer maps them to colours.
enum class EditorColour {
    Window,     // the window background colour of edit fields
    Grey,       // red, green and blue 128
    ButtonFace, // the columns' cell colour
};

struct EditorLook
{
    EditorColour background = EditorColour::Window;
    bool columnFont = false; // the editor takes its column's cell font

    bool operator==(const EditorLook &) const = default;
};

constexpr int kWindowColouredColumnA = 3;
constexpr int kWindowColouredColumnB = 4;

// The colour the editor is given before it is shown.
constexpr EditorColour drawEditorColour(int col, int row)
{
    if (col == kWindowColouredColumnA || col == kWindowColouredColumnB || row % 2 == 0)
        return EditorColour::Window;
    return EditorColour::Grey;
}

// How the editor finally looks: a column that passes its cell properties on to its editor replaces the
// colour with its own and adds its font.
inline EditorLook editorLook(int col, int row)
{
    const QList<CriteriaColumn> &columns = criteriaColumns();
    if (col >= 0 && col < columns.size() && columns.at(col).editorInheritsCellProps)
        return {EditorColour::ButtonFace, true};
    return {drawEditorColour(col, row), false};
}
