// Building the buying-filter text from the criteria grid, the filter check and Filter.txt.
#include "BuyingFilter.h"

#include "CriteriaColumns.h"

#include "platform/Text.h"
#include "platform/TextFile.h"

#include <cctype>

QByteArray StripCharacter(char mode, char ch, const QByteArray &s)
{
    QByteArray text = shortString(s);
    const char m = char(std::toupper(static_cast<unsigned char>(mode)));
    if (m == 'A') {
        text.replace(QByteArray(1, ch), QByteArray());
        return text;
    }
    if (m == 'L' || m == 'B') {
        qsizetype start = 0;
        while (start < text.size() && text.at(start) == ch)
            ++start;
        text.remove(0, start);
    }
    if (m == 'R' || m == 'B') {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == ch)
            --end;
        text.truncate(end);
    }
    return text;
}

namespace {

QByteArray cleanedCell(const QByteArray &cell)
{
    QByteArray text = StripCharacter('A', '=', shortString(cell));
    text = StripCharacter('A', '>', text);
    text = StripCharacter('A', '<', text);
    return StripCharacter('B', ' ', text);
}

} // namespace

QList<QByteArray> buildBuyingFilterText(const GridCells &cells)
{
    const int columns = cells.columnCount();
    const int rows = cells.rowCount();
    QList<QByteArray> lines;
    lines.reserve(2 + qsizetype(columns) * rows);
    lines.append("{");
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            const QByteArray text = cleanedCell(cells.cell(c, r));
            if (r % 2 == 0)
                lines.append(text.isEmpty() ? QByteArray() : '"' + text + "\":");
            else
                lines.append(text.isEmpty() ? QByteArray(" ") : '"' + text + "\",");
        }
    }
    // The last value line loses its trailing comma; with two rows that is the last column's value.
    const qsizetype last = 2 * qsizetype(columns);
    if (last < lines.size())
        lines[last] = StripCharacter('R', ',', shortString(lines.at(last)));
    lines.append("}");
    return lines;
}

bool buyingFilterSetsCriterion(const QList<QByteArray> &buyingFilterText)
{
    for (QByteArray line : buyingFilterText) {
        line = line.trimmed();
        // Key lines end in a colon; the braces and blank value lines set nothing.
        if (line.isEmpty() || line == "{" || line == "}" || line.endsWith(':'))
            continue;
        if (line.endsWith(','))
            line.chop(1);
        if (line.startsWith('"') && line.endsWith('"') && line.size() >= 2)
            line = line.mid(1, line.size() - 2);
        const QList<QByteArray> words = line.split(' ');
        if (!line.trimmed().isEmpty() && !words.contains(criteriadetail::kBlank))
            return true;
    }
    return false;
}

bool filterCheck(const QByteArray &firstHeading, const QList<QByteArray> &buyingFilterText)
{
    QByteArray key = StripCharacter('A', '>', shortString(firstHeading));
    key = StripCharacter('A', '<', key);
    key = StripCharacter('B', ' ', key);
    if (key.isEmpty())
        return false;
    // Searched as the pane stores it, so a key may run across a line break.
    QByteArray whole;
    for (const QByteArray &line : buyingFilterText) {
        whole += line;
        whole += "\r\n";
    }
    return whole.contains(key);
}

void SaveFilterTextFile(const Directories &dirs, FileAttributes &attributes, const QList<QByteArray> &text)
{
    const QString path = dirs.programFile(kFilterFileName);
    // The buyer reads it the moment it starts; waiting for the disk would only delay the buy.
    writeFileAtomic(path, joinCrLf(text), FileErrors::Stream, FileAccess::Normal, FileSync::HandOff);
    attributes.set(path, FileAttribute::Hidden);
}

void removeFilterTextFile(const Directories &dirs)
{
    removeFileQuietly(dirs.programFile(kFilterFileName));
}
