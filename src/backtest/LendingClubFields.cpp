// Reading the fields of a Lending Club loan row in every form the shared files write them.
#include "LendingClubFields.h"

#include "FieldText.h"

#include <cmath>

using namespace fieldtext;

namespace {

// Months are stored as year * 12 + month - 1, so this factor both builds and splits that count.
constexpr int kMonthsPerYear = 12;
// Caps the years a plain "N years" may give and fixes "10+ years" at 120 months.
constexpr int kLongestEmployment = 10;          // "10+ years"
// Each amount is refused at or above this bound before it is cast to quint32, so the cast cannot
// wrap.
constexpr qint64 kLargestCents = 4'000'000'000; // of a quint32, for loan amounts and payments
// cents() applies this bound to every money column, not only income: values of 1e12 dollars or
// more are refused.
constexpr double kLargestIncome = 1e12;
// Issue and payment months outside these years are refused as unreadable.
constexpr int kEarliestYear = 1900;
constexpr int kLatestYear = 2200;

// A status with this prefix marks the loan outside policy; the text after it is read as an
// ordinary status.
const std::string_view kPolicyPrefix = "Does not meet the credit policy. Status:";

// An empty cell gives nullopt with bad false, and the caller stores kCountUnknown. A value at or
// above kCountUnknown is refused so that sentinel keeps its meaning.
std::optional<quint8> count(std::string_view v, bool &bad)
{
    bad = false;
    if (trimmed(v).empty())
        return std::nullopt;
    const std::optional<qint64> n = whole(v);
    bad = !n || *n >= HistoryLoan::kCountUnknown;
    return bad ? std::nullopt : std::optional<quint8>(quint8(*n));
}

// rfind(prefix, 0) == 0 is a starts-with test. For example, "Does not meet the credit policy.
// Status:Fully Paid" sets outsidePolicy and gives FullyPaid, and "Late (31-120 days)" gives
// Running. An unknown status gives nullopt.
std::optional<Outcome> outcome(std::string_view status, bool &outsidePolicy)
{
    outsidePolicy = status.rfind(kPolicyPrefix, 0) == 0;
    if (outsidePolicy)
        status.remove_prefix(kPolicyPrefix.size());
    status = trimmed(status);
    if (status == "Fully Paid")
        return Outcome::FullyPaid;
    if (status == "Charged Off")
        return Outcome::ChargedOff;
    if (status == "Current" || status == "In Grace Period" || status == "Default" || status == "Issued" ||
        status.rfind("Late (", 0) == 0)
        return Outcome::Running;
    return std::nullopt;
}

} // namespace

namespace lcfield {

// " 36 months" is trimmed to "36 months", loses its suffix and gives 36. The range 1..255 keeps
// the value within quint8 for HistoryLoan::term.
std::optional<int> term(std::string_view value)
{
    value = trimmed(value);
    if (value.size() > 7 && value.substr(value.size() - 7) == " months")
        value.remove_suffix(7);
    const std::optional<qint64> n = whole(value);
    return n && *n >= 1 && *n <= 255 ? std::optional<int>(int(*n)) : std::nullopt;
}

// The name form is checked case-sensitively. For example, "Dec-2011" gives 2011 * 12 + 12 - 1 =
// 24143, and "2011-12-01" gives the same value. A name not in the table leaves the month at 0, and
// the range test then refuses it.
std::optional<quint32> month(std::string_view value)
{
    static constexpr std::string_view names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    value = trimmed(value);
    std::optional<qint64> year;
    int monthNumber = 0;
    if (value.size() == 8 && value[3] == '-') {
        for (int m = 0; m < kMonthsPerYear; ++m) {
            if (value.substr(0, 3) == names[m])
                monthNumber = m + 1;
        }
        year = whole(value.substr(4));
    } else if (value.size() >= 10 && value[4] == '-' && value[7] == '-') {
        year = whole(value.substr(0, 4));
        // value_or(0) sends an unreadable month number to the same range refusal.
        monthNumber = int(whole(value.substr(5, 2)).value_or(0));
    }
    if (!year || *year < kEarliestYear || *year > kLatestYear || monthNumber < 1 ||
        monthNumber > kMonthsPerYear)
        return std::nullopt;
    return quint32(*year * kMonthsPerYear + monthNumber - 1);
}

// The unit is everything from the first space, so "3 years" gives " years" and 36 months. nullopt
// with unknown false means the text is unreadable, and the caller reports it.
std::optional<int> empLengthMonths(std::string_view value, bool &unknown)
{
    value = trimmed(value);
    unknown = value.empty() || value == "n/a";
    if (unknown)
        return std::nullopt;
    if (value == "< 1 year")
        return 0;
    if (value == "10+ years")
        return kLongestEmployment * kMonthsPerYear;
    const size_t space = value.find(' ');
    const std::string_view unit = space == std::string_view::npos ? "" : value.substr(space);
    if (unit != " year" && unit != " years")
        return std::nullopt;
    const std::optional<qint64> years = whole(value.substr(0, space));
    if (!years || *years > kLongestEmployment)
        return std::nullopt;
    return int(*years * kMonthsPerYear);
}

// Money is rounded to the nearest cent. For example, "1234.5" gives 123450 and "22583.2667671403"
// gives 2258327. Negative values are refused.
std::optional<qint64> cents(std::string_view value)
{
    const std::optional<double> d = number(value);
    if (!d || *d < 0 || *d * 100 >= kLargestIncome * 100)
        return std::nullopt;
    return qint64(std::llround(*d * 100));
}

} // namespace lcfield

// With percent signs the kind is fixed at once, and readRate never changes it. Otherwise Plain is
// provisional until the first readable rate.
LcRowReader::LcRowReader(HistoryFile &file, bool percentSigns)
    : file_(file), kind_(percentSigns ? HistoryKind::LendingClubDownload : HistoryKind::LendingClubPlain),
      kindKnown_(percentSigns)
{
}

// The first readable rate fixes the kind: a '%' sign gives Download, a bare value below 1 gives
// Fraction, and anything else gives Plain. In a Fraction file a bare 0.1325 becomes 13.25 and is
// stored as 1325. read calls this only after the earlier columns pass, so a row that later fails
// in readRest has still fixed the kind.
std::optional<LcBadField> LcRowReader::readRate(std::string_view value, HistoryLoan &loan)
{
    value = trimmed(value);
    const bool percentSign = !value.empty() && value.back() == '%';
    if (percentSign)
        value.remove_suffix(1);
    std::optional<double> rate = number(value);
    if (!rate || *rate < 0)
        return LcBadField{LcIntRate, QStringLiteral("no rate")};
    if (!kindKnown_) {
        kind_ = percentSign ? HistoryKind::LendingClubDownload
                : *rate < 1 ? HistoryKind::LendingClubFraction
                            : HistoryKind::LendingClubPlain;
        kindKnown_ = true;
    }
    if (!percentSign && kind_ == HistoryKind::LendingClubFraction) {
        if (*rate >= 1)
            return LcBadField{LcIntRate, QStringLiteral("a rate of 100 % or more in a file of fractions")};
        *rate *= 100;
    }
    if (*rate > 100)
        return LcBadField{LcIntRate, QStringLiteral("a rate above 100 %")};
    loan.intRateHundredths = quint16(std::llround(*rate * 100));
    return std::nullopt;
}

std::optional<LcBadField> LcRowReader::readWords(const std::string_view (&values)[kLcColumnCount],
                                                 HistoryLoan &loan)
{
    // The references let the loop write each index straight into its loan field.
    struct Target
    {
        LcColumn column;
        WordList &words;
        quint8 &index;
    };
    const Target targets[] = {{LcGrade, file_.grades, loan.grade},
                              {LcHome, file_.homeOwnerships, loan.homeOwnership},
                              {LcPurpose, file_.purposes, loan.purpose},
                              {LcState, file_.states, loan.addrState}};
    for (const Target &t : targets) {
        const std::string_view word = trimmed(values[t.column]);
        // A negative index from the list is reported against that column. Indexes set earlier in
        // the loop stay in the loan, but the loan is not appended.
        const int index = t.words.indexOf(QByteArray(word.data(), qsizetype(word.size())));
        if (index < 0)
            return LcBadField{t.column,
                              QStringLiteral("more than 255 different words in the column, such as")};
        t.index = quint8(index);
    }
    return std::nullopt;
}

// All required fields are parsed first and then checked in a fixed order, so the column reported
// is the first failure among id, amount, funded amount, term, issue month, status and rate. Loan
// fields are assigned only after every check passes.
std::optional<LcBadField> LcRowReader::read(const std::string_view (&values)[kLcColumnCount])
{
    using namespace lcfield;
    HistoryLoan loan;
    auto bad = [](LcColumn column, const char *what) {
        return LcBadField{column, QString::fromLatin1(what)};
    };
    const std::optional<qint64> id = whole(values[LcId]);
    const std::optional<qint64> amount = cents(values[LcLoanAmnt]);
    const std::optional<qint64> funded = cents(values[LcFundedAmnt]);
    const std::optional<int> months = term(values[LcTerm]);
    const std::optional<quint32> issued = month(values[LcIssueD]);
    bool outsidePolicy = false;
    const std::optional<Outcome> ending = outcome(values[LcStatus], outsidePolicy);
    if (!id)
        return bad(LcId, "no loan id");
    if (!amount || *amount >= kLargestCents)
        return bad(LcLoanAmnt, "no amount");
    if (!funded || *funded >= kLargestCents)
        return bad(LcFundedAmnt, "no amount");
    if (!months)
        return bad(LcTerm, "no term");
    if (!issued)
        return bad(LcIssueD, "no month");
    if (!ending)
        return bad(LcStatus, "no status this program knows");
    if (std::optional<LcBadField> rate = readRate(values[LcIntRate], loan))
        return rate;
    loan.id = *id;
    loan.loanAmountCents = quint32(*amount);
    loan.fundedCents = quint32(*funded);
    loan.term = quint8(*months);
    loan.issueMonth = *issued;
    loan.outcome = *ending;
    // outsidePolicy_ stays set once setOutsidePolicy is called, and marks every later row.
    loan.outsidePolicy = outsidePolicy || outsidePolicy_;
    return readRest(values, loan);
}

// Employment, income, payments and the last payment date may be empty. An empty income, payment or
// date leaves that field as HistoryLoan sets it. The loan is pushed into the file only when every
// column, the word lists included, has been read.
std::optional<LcBadField> LcRowReader::readRest(const std::string_view (&values)[kLcColumnCount],
                                                HistoryLoan &loan)
{
    using namespace lcfield;
    auto bad = [](LcColumn column, const char *what) {
        return LcBadField{column, QString::fromLatin1(what)};
    };
    bool unknown = false;
    const std::optional<int> employed = empLengthMonths(values[LcEmpLength], unknown);
    // Only text that is neither a length nor marked unknown is an error. Unknown is stored as
    // kMonthsUnknown.
    if (!employed && !unknown)
        return bad(LcEmpLength, "no employment length");
    loan.empLengthMonths = qint16(employed.value_or(HistoryLoan::kMonthsUnknown));
    if (!trimmed(values[LcAnnualInc]).empty()) {
        const std::optional<qint64> income = cents(values[LcAnnualInc]);
        if (!income)
            return bad(LcAnnualInc, "no income");
        loan.annualIncCents = *income;
    }
    bool badCount = false;
    // count() resets badCount on each call, so the same flag serves both counts.
    loan.delinq2Yrs = count(values[LcDelinq], badCount).value_or(HistoryLoan::kCountUnknown);
    if (badCount)
        return bad(LcDelinq, "no count");
    loan.inqLast6Mths = count(values[LcInq], badCount).value_or(HistoryLoan::kCountUnknown);
    if (badCount)
        return bad(LcInq, "no count");
    // Payments are empty for a loan that has paid nothing yet.
    const LcColumn money[] = {LcTotalPymnt, LcRecPrncp, LcRecoveries};
    quint32 *into[] = {&loan.receivedCents, &loan.principalRepaidCents, &loan.recoveriesCents};
    // The index pairs each column with its field. An empty cell is skipped, so a loan that has
    // paid nothing keeps its defaults.
    for (int i = 0; i < 3; ++i) {
        if (trimmed(values[money[i]]).empty())
            continue;
        const std::optional<qint64> paid = cents(values[money[i]]);
        if (!paid || *paid >= kLargestCents)
            return bad(money[i], "no amount");
        *into[i] = quint32(*paid);
    }
    if (!trimmed(values[LcLastPymntD]).empty()) {
        const std::optional<quint32> last = month(values[LcLastPymntD]);
        if (!last)
            return bad(LcLastPymntD, "no month");
        loan.lastPaymentMonth = *last;
    }
    if (std::optional<LcBadField> words = readWords(values, loan))
        return words;
    file_.loans.push_back(loan);
    return std::nullopt;
}
