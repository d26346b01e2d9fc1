// The backtest's table model: figures in the user's locale, the filter's beside all loans'.
#include "BacktestTableModel.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// What each pair of columns measures; shares are in percent, which the headings say, so that the
// figures stay narrow enough for a small screen.
const char *const kMeasures[] = {"Loans",         "Running",          "Avg rate %",
                                 "Charged off %", "Principal lost %", "Realised return %",
                                 "Net a year %"};
// Seven measures, each with a filter column and an all-loans column, plus the Group column: 7 × 2
// + 1 = 15.
static_assert(std::size(kMeasures) * 2 + 1 == BacktestTableModel::ColumnCount);

// The heading drawn: the measure over two lines at its first blank, then the side.
QString drawnHeading(int section)
{
    // Column 0 is the group. After it come the pairs, with odd columns for the filter and even
    // columns for all loans. For example, section 5 gives (5 − 1) / 2 = 2, which is "Avg rate %",
    // for the filter.
    if (section == BacktestTableModel::Group)
        return QStringLiteral("Loans issued");
    // Only a blank that follows the first word is replaced: "Charged off %" becomes "Charged\noff
    // %", while "Loans" has no blank and stays as it is.
    const QString measure =
        QString::fromLatin1(kMeasures[(section - 1) / 2])
            .replace(QRegularExpression(QStringLiteral("^(\\S+) ")), QStringLiteral("\\1\n"));
    return measure + (section % 2 == 1 ? QStringLiteral("\nfilter") : QStringLiteral("\nall"));
}

// The heading read out: "Charged off %, filter".
QString spokenHeading(int section)
{
    if (section == BacktestTableModel::Group)
        return QStringLiteral("Loans issued");
    // This is the same measure without line breaks, so a screen reader reads it as one phrase.
    return QString::fromLatin1(kMeasures[(section - 1) / 2]) +
           (section % 2 == 1 ? QStringLiteral(", filter") : QStringLiteral(", all loans"));
}

// There is one hint per column in column order, which is why each pair repeats.
const char *const kHints[] = {
    "The loans of the row: all years, an issue year, a grade, a term or a purpose",
    "Loans the filter would have bought",
    "All loans of the file",
    "Loans not finished yet: left out of every return and charged-off share",
    "Loans not finished yet: left out of every return and charged-off share",
    "Average interest rate in percent, running loans included",
    "Average interest rate in percent, running loans included",
    "Charged-off share of the finished loans, by count",
    "Charged-off share of the finished loans, by count",
    "Principal never paid back before charge-off, over principal lent",
    "Principal never paid back before charge-off, over principal lent",
    "Realised return: everything paid back, recoveries included, over principal lent, minus 1",
    "Realised return: everything paid back, recoveries included, over principal lent, minus 1",
    "Annualised net return after the 1 % service fee",
    "Annualised net return after the 1 % service fee"};
static_assert(std::size(kHints) == BacktestTableModel::ColumnCount);

QString count(qint64 value)
{
    // QLocale() is the default locale at the time of the call, so digit grouping and the decimal
    // sign follow the user's.
    return QLocale().toString(value);
}

QString hundredths(double percent)
{
    return QLocale().toString(percent, 'f', 2);
}

} // namespace

QString backtestPercent(double share)
{
    // Worked example: a share of 0.1234 gives "12.34 %".
    return hundredths(share * 100) + QStringLiteral(" %");
}

void BacktestTableModel::setResult(const BacktestResult &result)
{
    QList<Row> rows;
    // Rows come in a fixed order: the total, then years, grades, terms and purposes.
    rows << Row{QStringLiteral("All years"), result.total.matched, result.total.all};
    auto add = [&rows](const QList<BacktestRow> &group, const QString &form) {
        for (const BacktestRow &row : group)
            rows << Row{form.arg(QString::fromUtf8(row.label)), row.matched, row.all};
    };
    add(result.byYear, QStringLiteral("%1"));
    add(result.byGrade, QStringLiteral("Grade %1"));
    add(result.byTerm, QStringLiteral("%1 months"));
    add(result.byPurpose, QStringLiteral("%1"));
    // The same rows after a criterion changes: only the figures are new, so the view keeps its place.
    bool sameRows = rows.size() == rows_.size();
    for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
        sameRows = rows.at(i).label == rows_.at(i).label;
    if (sameRows) {
        rows_ = rows;
        // With no rows, index(-1, …) would be invalid, so no signal is sent.
        if (!rows_.isEmpty())
            emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, ColumnCount - 1));
        return;
    }
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

void BacktestTableModel::clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int BacktestTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int BacktestTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString BacktestTableModel::cellText(const Row &row, int column) const
{
    // Odd columns read the filter's figures, and even columns read all loans'.
    const bool matched = column % 2 == 1;
    const Figures &f = matched ? row.matched : row.all;
    const QString none = QStringLiteral("n/a");
    switch (column) {
    case Group:
        return row.label;
    case LoansMatched:
    case LoansAll:
        return count(f.loans);
    case RunningMatched:
    case RunningAll:
        return count(f.running);
    case RateMatched:
    case RateAll:
        // The average rate needs at least one loan.
        return f.loans > 0 ? hundredths(f.averageRate()) : none;
    }
    // The remaining measures are shown as "n/a" when no loan has finished.
    if (f.finished() <= 0)
        return none;
    switch (column) {
    case ChargedOffMatched:
    case ChargedOffAll:
        return hundredths(f.chargedOffShare() * 100);
    case LostMatched:
    case LostAll:
        return hundredths(f.chargedOffPrincipalShare() * 100);
    case ReturnMatched:
    case ReturnAll:
        return hundredths(f.realisedReturn() * 100);
    case NetMatched:
    case NetAll:
        return hundredths(f.annualisedNetReturn() * 100);
    }
    // A column outside the layout gets empty text.
    return {};
}

QVariant BacktestTableModel::data(const QModelIndex &index, int role) const
{
    // Only the row is checked here; a column out of range reaches cellText, which returns empty
    // text.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(rows_.at(index.row()), index.column());
    // Figures are right-aligned; the group's label keeps the default alignment.
    if (role == Qt::TextAlignmentRole && index.column() != Group)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant BacktestTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range go to the base class, which also keeps kHints
    // from being indexed outside its bounds.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return drawnHeading(section);
    case Qt::AccessibleTextRole:
        return spokenHeading(section);
    case Qt::TextAlignmentRole:
        return int((section == Group ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // The tooltip is this section's hint.
        return QString::fromLatin1(kHints[section]);
    }
    return {};
}
