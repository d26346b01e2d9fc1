// The buying-filter text handed to the buyer tools in Filter.txt, and the filter check.
#pragma once

#include "GridCells.h"
#include "platform/Directories.h"
#include "platform/Seams.h"

#include <QByteArray>
#include <QList>

// Removes Ch from S: everywhere ('A'), at both ends ('B'), left ('L') or right ('R'); the mode
// letter in either case; any other letter returns S unchanged. S and the result are short strings.
QByteArray StripCharacter(char mode, char ch, const QByteArray &s);

// The buying-filter text of the cells, one entry a line, without line breaks. The caller resets
// the headings first (MyHeadings), as the build does.
QList<QByteArray> buildBuyingFilterText(const GridCells &cells);

// Passes when the first heading, stripped of '>' and '<' and outer blanks, occurs in the text.
bool filterCheck(const QByteArray &firstHeading, const QList<QByteArray> &buyingFilterText);

// Whether any value line restricts the loans: an empty value, or one holding the list word "blank",
// restricts nothing. With no criterion at all the buyers take any loan, highest rate first.
bool buyingFilterSetsCriterion(const QList<QByteArray> &buyingFilterText);
inline const QString kNoCriterionText =
    QStringLiteral("No criterion set: the buyer takes any loan, highest rate first");

inline const QString kFilterFileName = QStringLiteral("Filter.txt");

// Writes Filter.txt in the program directory atomically (CR LF after every line), then marks it hidden.
void SaveFilterTextFile(const Directories &dirs, FileAttributes &attributes, const QList<QByteArray> &text);

// Deletes Filter.txt from the program directory when it is there; nothing is reported.
void removeFilterTextFile(const Directories &dirs);
