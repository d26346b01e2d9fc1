// Reading Filter.txt and judging loans by it.
#include "LoanFilter.h"

#include "filter/CriteriaColumns.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Column positions of the criteria, as the filter's vocabularies are listed.
enum Column { State = 0, AnnualInc, EmpLength, Delinq, Grade, Home, Inq, IntRate, LoanAmount, Purpose, Term };

// Ties a criterion's name in Filter.txt to the vocabulary column and LoanFilter field it sets.
struct Key
{
    const char *name;
    Column column;
};

// Names are compared exactly, case included, so "addrState" starts in lower case while the others
// start in upper case; keyOf searches this table from the start.
constexpr Key kKeys[] = {{"addrState", State},
                         {"AnnualInc", AnnualInc},
                         {"EmpLength", EmpLength},
                         {"Delinq2yrs", Delinq},
                         {"Grade", Grade},
                         {"HomeOwnership", Home},
                         {"InqLast6Mths", Inq},
                         {"IntRate", IntRate},
                         {"LoanAmount", LoanAmount},
                         {"Purpose", Purpose},
                         {"Term", Term}};

constexpr int kMonthsPerYear = 12;
// The filter's word and the service's word for the same purpose; listValue checks the first
// against the vocabulary and stores the second.
const QByteArray kFilterPurchase = QByteArrayLiteral("major_purpose");
const QByteArray kServicePurchase = QByteArrayLiteral("major_purchase");

// Every reading failure goes through here, so each message starts with Filter.txt and the 1-based
// line number of the offending line.
[[noreturn]] void unreadable(int lineNumber, const QString &what)
{
    throw AppError(QStringLiteral("Filter.txt line %1: %2").arg(lineNumber).arg(what));
}

QString quoted(const QByteArray &text)
{
    return QLatin1Char('"') + QString::fromLatin1(text) + QLatin1Char('"');
}

// Up to twelve digits with up to six decimals, unsigned.
Decimal decimalValue(const QByteArray &value, int lineNumber, const char *key)
{
    // A leading minus sign is refused before conversion, so no negative bound reaches the filter.
    const std::optional<Decimal> number = value.startsWith('-') ? std::nullopt : Decimal::fromText(value);
    if (!number)
        unreadable(lineNumber,
                   QStringLiteral("%1 needs a number, not %2").arg(QLatin1String(key), quoted(value)));
    return *number;
}

int wholeValue(const QByteArray &value, int lineNumber, const char *key)
{
    // One to six ASCII digits only: no sign and no blanks, and toInt cannot overflow; "007" reads
    // as 7 and an empty value never gets here.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,6}$"));
    if (!whole.match(QString::fromLatin1(value)).hasMatch())
        unreadable(lineNumber,
                   QStringLiteral("%1 needs a whole number, not %2").arg(QLatin1String(key), quoted(value)));
    return value.toInt();
}

// A list value: the words of the column's vocabulary, blank-separated; "blank" among them lifts it.
std::optional<QList<QByteArray>> listValue(const QByteArray &value, Column column, int lineNumber,
                                           const char *key, ServiceKind service)
{
    // The Column enum's position indexes criteriaColumns, so the enum order must match the order
    // of that service's columns.
    const QList<QByteArray> &vocabulary = criteriaColumns(service).at(column).items;
    // Only Lending Club's grid says "major_purpose" for the service's "major_purchase".
    const bool renamesPurchase = service == ServiceKind::LendingClub;
    QList<QByteArray> words;
    // Only single spaces separate words; a run of spaces yields empty pieces, which are skipped,
    // while a tab stays inside a word and then fails the vocabulary check.
    for (const QByteArray &word : value.split(' ')) {
        if (word.isEmpty())
            continue;
        // "blank" anywhere in the list, even after valid words, drops the whole criterion; the
        // words before it are discarded.
        if (word == criteriadetail::kBlank)
            return std::nullopt;
        if (!vocabulary.contains(word))
            unreadable(lineNumber,
                       QStringLiteral("%1 does not know the value %2").arg(QLatin1String(key), quoted(word)));
        // The vocabulary check runs on the filter's own word, and the rename happens afterwards,
        // so the stored list holds the service's word.
        words << (renamesPurchase && word == kFilterPurchase ? kServicePurchase : word);
    }
    return words;
}

void setCriterion(LoanFilter &filter, const Key &key, const QByteArray &value, int lineNumber,
                  ServiceKind service)
{
    // Turns "no restriction" from listValue into an empty list, which loanPasses treats as
    // unrestricted.
    auto list = [&](Column column) {
        return listValue(value, column, lineNumber, key.name, service).value_or(QList<QByteArray>());
    };
    switch (key.column) {
    case State:
        filter.excludedStates = list(State);
        break;
    case AnnualInc:
        filter.minAnnualInc = decimalValue(value, lineNumber, key.name);
        break;
    case EmpLength:
        filter.minEmpLengthYears = wholeValue(value, lineNumber, key.name);
        break;
    case Delinq:
        filter.maxDelinq2Yrs = wholeValue(value, lineNumber, key.name);
        break;
    case Grade:
        filter.grades = list(Grade);
        break;
    case Home:
        filter.homeOwnerships = list(Home);
        break;
    case Inq:
        filter.maxInqLast6Mths = wholeValue(value, lineNumber, key.name);
        break;
    case IntRate:
        // Stored as a double; loanPasses compares it in hundredths against the loan's rate.
        filter.minIntRate = decimalValue(value, lineNumber, key.name).toDouble();
        break;
    case LoanAmount:
        filter.maxLoanAmount = decimalValue(value, lineNumber, key.name);
        break;
    case Purpose:
        filter.purposes = list(Purpose);
        break;
    case Term:
        // Term words come from the vocabulary and are stored as integers, so they compare with
        // Loan::term.
        filter.terms.clear();
        for (const QByteArray &term : list(Term))
            filter.terms << term.toInt();
        break;
    }
}

const Key &keyOf(const QByteArray &line, int lineNumber)
{
    // After trimming, the whole line must be a quoted name followed directly by a colon: "Grade":
    // passes, but "Grade" : does not.
    static const QRegularExpression keyLine(QStringLiteral("^\"([^\"]*)\":$"));
    const QRegularExpressionMatch match = keyLine.match(QString::fromLatin1(line.trimmed()));
    if (!match.hasMatch())
        unreadable(lineNumber,
                   QStringLiteral("expected a criterion like \"Grade\":, found %1").arg(quoted(line)));
    const QByteArray name = match.captured(1).toLatin1();
    for (const Key &key : kKeys) {
        if (name == key.name)
            return key;
    }
    // unreadable never returns, so falling out of the loop needs no return value.
    unreadable(lineNumber, QStringLiteral("unknown criterion %1").arg(quoted(name)));
}

// The text of a value line without its quotes; empty for no restriction.
QByteArray valueOf(const QByteArray &line, int lineNumber)
{
    // An empty value line means no restriction and skips the quote checks.
    QByteArray text = line.trimmed();
    if (text.isEmpty())
        return {};
    // One trailing comma is optional: "A B", and "A B" read the same.
    if (text.endsWith(','))
        text.chop(1);
    // The value needs exactly one opening and one closing quote; a quote inside it, or a lone ",
    // is refused.
    if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"') ||
        text.mid(1, text.size() - 2).contains('"'))
        unreadable(lineNumber, QStringLiteral("expected a value like \"A B\", found %1").arg(quoted(line)));
    // Blanks inside the quotes are trimmed, so " " reads as empty and "blank" as empty: both leave
    // the criterion unrestricted.
    const QByteArray value = text.mid(1, text.size() - 2).trimmed();
    return value == criteriadetail::kBlank ? QByteArray() : value;
}

} // namespace

LoanFilter parseFilterText(const QByteArray &data)
{
    // Without a service named, the words are read as Lending Club's.
    return parseFilterText(data, ServiceKind::LendingClub);
}

LoanFilter parseFilterText(const QByteArray &data, ServiceKind service)
{
    LineReader reader(data);
    QList<QByteArray> lines;
    while (!reader.atEnd())
        lines << reader.readLine();

    qsizetype i = 0;
    // The opening brace must be the first line, ignoring surrounding blanks; an empty file fails
    // here too.
    if (lines.isEmpty() || lines.at(0).trimmed() != "{")
        throw AppError(QStringLiteral("Filter.txt does not start with \"{\""));
    ++i;
    LoanFilter filter;
    QList<Column> seen;
    // The body is strict pairs: i always points at a key line, and the closing brace is only
    // looked for there.
    while (true) {
        if (i >= lines.size())
            throw AppError(QStringLiteral("Filter.txt ends without \"}\""));
        if (lines.at(i).trimmed() == "}")
            break;
        // Line numbers in messages are 1-based, and the value line is the next one.
        const int keyLineNumber = int(i) + 1;
        const Key &key = keyOf(lines.at(i), keyLineNumber);
        // Duplicates are found by column, so the same criterion given twice is refused even when
        // both values are empty.
        if (seen.contains(key.column))
            unreadable(keyLineNumber, QStringLiteral("%1 is given twice").arg(QLatin1String(key.name)));
        seen << key.column;
        if (i + 1 >= lines.size())
            unreadable(keyLineNumber, QStringLiteral("%1 has no value line").arg(QLatin1String(key.name)));
        const QByteArray value = valueOf(lines.at(i + 1), keyLineNumber + 1);
        // An empty value leaves the field at its default, which is unrestricted.
        if (!value.isEmpty())
            setCriterion(filter, key, value, keyLineNumber + 1, service);
        i += 2;
    }
    // Only blank lines may follow the closing brace.
    for (++i; i < lines.size(); ++i) {
        if (!lines.at(i).trimmed().isEmpty())
            unreadable(int(i) + 1, QStringLiteral("text after \"}\""));
    }
    return filter;
}

namespace {

// A set criterion needs a known value; an empty one asks nothing of the loan.
template <typename T, typename Test> bool meets(const std::optional<T> &value, Test test)
{
    // An unknown value fails any criterion that is set; callers only call this once the criterion
    // has a bound or list.
    return value && test(*value);
}

} // namespace

bool loanPasses(const LoanFilter &f, const Loan &loan)
{
    // Rates are compared in hundredths so that 7.50 in the filter equals 7.5 from the service; both are
    // within 0..100 here (the reader refuses other rates), so the rounding stays in range.
    auto hundredths = [](double v) { return qRound64(v * 100); };
    // Builds a membership test over one filter list, for the grade, home ownership and purpose
    // checks.
    auto listed = [](const QList<QByteArray> &list) {
        return [&list](const QByteArray &word) { return list.contains(word); };
    };
    // With any state excluded, a loan whose state is unknown fails too.
    if (!f.excludedStates.isEmpty() &&
        !meets(loan.addrState, [&](const QByteArray &s) { return !f.excludedStates.contains(s); }))
        return false;
    if (f.minAnnualInc && !meets(loan.annualInc, [&](Decimal v) { return v >= *f.minAnnualInc; }))
        return false;
    // The filter gives years and the loan months: a minimum of 2 needs at least 24 months.
    if (f.minEmpLengthYears &&
        !meets(loan.empLengthMonths, [&](int v) { return v >= *f.minEmpLengthYears * kMonthsPerYear; }))
        return false;
    if (f.maxDelinq2Yrs && !meets(loan.delinq2Yrs, [&](int v) { return v <= *f.maxDelinq2Yrs; }))
        return false;
    if (!f.grades.isEmpty() && !meets(loan.grade, listed(f.grades)))
        return false;
    if (!f.homeOwnerships.isEmpty() && !meets(loan.homeOwnership, listed(f.homeOwnerships)))
        return false;
    if (f.maxInqLast6Mths && !meets(loan.inqLast6Mths, [&](int v) { return v <= *f.maxInqLast6Mths; }))
        return false;
    // In hundredths, a filter value of 7.50 and a loan rate of 7.5 both become 750, so they
    // compare as equal.
    if (f.minIntRate &&
        !meets(loan.intRate, [&](double v) { return hundredths(v) >= hundredths(*f.minIntRate); }))
        return false;
    if (f.maxLoanAmount && !meets(loan.loanAmount, [&](Decimal v) { return v <= *f.maxLoanAmount; }))
        return false;
    if (!f.purposes.isEmpty() && !meets(loan.purpose, listed(f.purposes)))
        return false;
    if (!f.terms.isEmpty() && !meets(loan.term, [&](int v) { return f.terms.contains(v); }))
        return false;
    return true;
}

QList<Loan> chooseLoans(const LoanFilter &filter, const QList<Loan> &listing, const QSet<qint64> &owned,
                        int limit)
{
    QList<Loan> chosen;
    // Owned ids start out taken, and each chosen id is added, so a loan listed twice or already
    // owned is skipped.
    QSet<qint64> taken = owned; // a loan listed twice is bought once
    for (const Loan &loan : listing) {
        if (!taken.contains(loan.id) && loanPasses(filter, loan)) {
            chosen << loan;
            taken.insert(loan.id);
        }
    }
    // An unknown rate ranks below every known one.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Loan &a, const Loan &b) {
        // An empty optional compares below any value, so known rates come first, highest first,
        // then lower id; rates 12.5 (id 9), unknown (id 3) and 12.5 (id 4) give ids 4, 9, 3.
        return a.intRate != b.intRate ? a.intRate > b.intRate : a.id < b.id;
    });
    // A limit of zero or below leaves nothing chosen.
    if (chosen.size() > limit)
        chosen.resize(qMax(limit, 0));
    return chosen;
}
