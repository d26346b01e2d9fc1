// Reading a row of Prosper's 81-column loan file, mapped as the live listing is (docs/prosper.md).
#include "ProsperFields.h"

#include "FieldText.h"
#include "filter/ProsperValues.h"

#include <algorithm>

using namespace fieldtext;

namespace {

constexpr int kMonthsPerYear = 12;
constexpr qint64 kLargestCents = 4'000'000'000;

// Unlike lcfield::cents, this accepts negative amounts below 1e10 dollars in size. llround rounds
// halves away from zero, so -12.345 gives -1235.
std::optional<qint64> signedCents(std::string_view v)
{
    const std::optional<double> d = number(v);
    if (!d || std::fabs(*d) >= 1e10)
        return std::nullopt;
    return qint64(std::llround(*d * 100));
}

// A cancelled loan maps to Running so it passes the status check, and the flag lets read skip it.
// A status such as "Past Due (1-15 days)" matches by prefix.
std::optional<Outcome> outcome(std::string_view status, bool &cancelled)
{
    status = trimmed(status);
    cancelled = status == "Cancelled";
    if (status == "Completed")
        return Outcome::FullyPaid;
    if (status == "Chargedoff" || status == "Defaulted")
        return Outcome::ChargedOff;
    if (status == "Current" || status == "FinalPaymentInProgress" || status.rfind("Past Due", 0) == 0 ||
        cancelled)
        return Outcome::Running;
    return std::nullopt;
}

LcBadField bad(int column, const char *what)
{
    return LcBadField{column, QString::fromLatin1(what)};
}

// The trimmed cell is used as the word-list and listing-key text.
QByteArray bytes(std::string_view v)
{
    v = trimmed(v);
    return QByteArray(v.data(), qsizetype(v.size()));
}

} // namespace

// Gives one line for each column whose Prosper value only approximates the criterion it fills.
QStringList PrRowReader::inexact()
{
    return {QStringLiteral(
                "Grade: loans listed before July 2009 have no ProsperRating; their CreditGrade is used"),
            QStringLiteral(
                "HomeOwnership: the file says whether the borrower owns a home, not whether there is a "
                "mortgage"),
            QStringLiteral("Delinq2yrs: the file counts delinquencies of the last 7 years"),
            QStringLiteral("AnnualInc: the stated monthly income times 12")};
}

// Checks run in the order id, amount, term, origination date, rate and status. The amount must be
// positive, and the rate must be a fraction below 1.
std::optional<LcBadField> PrRowReader::read(const std::string_view (&values)[kPrColumnCount])
{
    HistoryLoan loan;
    const std::optional<qint64> id = whole(values[PrListingNumber]);
    const std::optional<qint64> amount = signedCents(values[PrAmount]);
    const std::optional<qint64> term = whole(values[PrTerm]);
    const std::optional<quint32> issued = lcfield::month(values[PrOriginated]);
    const std::optional<double> rate = number(values[PrRate]);
    bool cancelled = false;
    const std::optional<Outcome> ending = outcome(values[PrStatus], cancelled);
    if (!id)
        return bad(PrListingNumber, "no listing number");
    if (!amount || *amount <= 0 || *amount >= kLargestCents)
        return bad(PrAmount, "no amount");
    if (!term || *term < 1 || *term > 255)
        return bad(PrTerm, "no term");
    if (!issued)
        return bad(PrOriginated, "no date");
    if (!rate || *rate < 0 || *rate >= 1)
        return bad(PrRate, "no rate as a fraction");
    if (!ending)
        return bad(PrStatus, "no status this program knows");
    // The well-known file repeats a few listings, differing only in their score.
    const QByteArray key = bytes(values[PrListingKey]);
    // Cancelled and repeated rows are counted in otherLines and return no error. Because these
    // tests come after the field checks, a cancelled row with a bad field is reported as bad
    // rather than counted.
    if (cancelled || keys_.contains(key)) {
        file_.otherLines++;
        return std::nullopt;
    }
    // The key is recorded before readRest, so a row that then fails still makes a later row with
    // the same key count as a repeat.
    keys_.insert(key);
    loan.id = *id;
    loan.loanAmountCents = quint32(*amount);
    // Only the original amount is read, so it also serves as the funded amount.
    loan.fundedCents = quint32(*amount);
    loan.term = quint8(*term);
    loan.issueMonth = *issued;
    // The fraction becomes hundredths of a percent: 0.1325 gives 1325.
    loan.intRateHundredths = quint16(std::llround(*rate * 10000));
    loan.outcome = *ending;
    return readRest(values, loan);
}

// Employment is already in months and is capped at 32000 so it fits qint16. A monthly income of
// 5000 is stored as 5000 * 12 * 100 = 6000000 cents. Counts are read as numbers, so "2.0" passes
// but "2.5" does not. An empty money cell counts as 0.
std::optional<LcBadField> PrRowReader::readRest(const std::string_view (&values)[kPrColumnCount],
                                                HistoryLoan &loan)
{
    if (!trimmed(values[PrEmployment]).empty()) {
        const std::optional<qint64> months = whole(values[PrEmployment]);
        if (!months || *months > 32000)
            return bad(PrEmployment, "no count of months");
        loan.empLengthMonths = qint16(*months);
    }
    if (!trimmed(values[PrMonthlyIncome]).empty()) {
        const std::optional<double> monthly = number(values[PrMonthlyIncome]);
        if (!monthly || *monthly < 0 || *monthly >= 1e10)
            return bad(PrMonthlyIncome, "no income");
        loan.annualIncCents = std::llround(*monthly * kMonthsPerYear * 100);
    }
    const PrColumn counts[] = {PrInquiries, PrDelinquencies};
    quint8 *into[] = {&loan.inqLast6Mths, &loan.delinq2Yrs};
    for (int i = 0; i < 2; ++i) {
        if (trimmed(values[counts[i]]).empty())
            continue;
        const std::optional<double> n = number(values[counts[i]]);
        if (!n || *n < 0 || *n >= HistoryLoan::kCountUnknown || *n != std::floor(*n))
            return bad(counts[i], "no count");
        *into[i] = quint8(*n);
    }
    qint64 money[5] = {};
    const PrColumn moneyColumns[] = {PrPayments, PrPrincipalPayments, PrGrossLoss, PrNetLoss,
                                     PrNonPrincipalRecoveries};
    for (int i = 0; i < 5; ++i) {
        const std::optional<qint64> cents = signedCents(values[moneyColumns[i]]);
        if (!trimmed(values[moneyColumns[i]]).empty() && !cents)
            return bad(moneyColumns[i], "no amount");
        money[i] = cents.value_or(0);
    }
    // Recoveries are gross loss minus net loss plus non-principal recoveries, floored at 0. For
    // example, 1000 - 800 + 50 gives 250, which is also added to the payments to give the received
    // amount.
    const qint64 recoveries = std::max<qint64>(0, money[2] - money[3] + money[4]);
    loan.recoveriesCents = quint32(std::min(recoveries, kLargestCents));
    loan.receivedCents = quint32(std::clamp<qint64>(money[0] + recoveries, 0, kLargestCents));
    loan.principalRepaidCents = quint32(std::clamp<qint64>(money[1], 0, kLargestCents));
    // Only finished loans take ClosedDate. An unreadable date there becomes 0 rather than an
    // error.
    if (loan.outcome != Outcome::Running && !trimmed(values[PrClosedDate]).empty())
        loan.lastPaymentMonth = lcfield::month(values[PrClosedDate]).value_or(0);
    const QByteArray grade =
        bytes(values[PrRating]).isEmpty() ? bytes(values[PrCreditGrade]) : bytes(values[PrRating]);
    const QByteArray home = bytes(values[PrHomeowner]);
    // Any text other than "True" or "False" looks up the empty word.
    const QByteArray homeWord = home == "True" ? "MORTGAGE" : home == "False" ? "NO_MORTGAGE" : "";
    const std::optional<qint64> category = whole(values[PrCategory]);
    const int indexes[] = {file_.grades.indexOf(grade), file_.homeOwnerships.indexOf(homeWord),
                           file_.purposes.indexOf(prosperCategoryWord(category.value_or(0))),
                           file_.states.indexOf(bytes(values[PrState]))};
    // All four lookups run before this test, and a failure in any of them is reported against
    // PrState.
    if (*std::min_element(std::begin(indexes), std::end(indexes)) < 0)
        return bad(PrState, "more than 255 different words in a column, such as");
    loan.grade = quint8(indexes[0]);
    loan.homeOwnership = quint8(indexes[1]);
    loan.purpose = quint8(indexes[2]);
    loan.addrState = quint8(indexes[3]);
    file_.loans.push_back(loan);
    return std::nullopt;
}
