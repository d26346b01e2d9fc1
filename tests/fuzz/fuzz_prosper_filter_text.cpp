// The buyers' Filter.txt read for Prosper: its list criteria take Prosper's words, and a filter that
// reads is turned into the listing search sent to Prosper and the notes on its inexact criteria.
#include "FuzzSupport.h"
#include "filter/CriteriaColumns.h"
#include "loanfilter/LoanFilter.h"
#include "prosper/ProsperAnswers.h"
#include "prosper/ProsperService.h"

#include <QUrl>
#include <QUrlQuery>

#include <cstdlib>

namespace {

// Column positions of the list criteria in criteriaColumns().
constexpr int kStateColumn = 0;
constexpr int kGradeColumn = 4;
constexpr int kHomeColumn = 5;
constexpr int kPurposeColumn = 9;
constexpr int kTermColumn = 10;

// A word the grid cannot offer for Prosper would reach the listing search or the judging unchecked.
bool offered(const QList<QByteArray> &words, int column)
{
    const QList<QByteArray> &vocabulary = criteriaColumns(ServiceKind::Prosper).at(column).items;
    for (const QByteArray &word : words)
        if (word == criteriadetail::kBlank || !vocabulary.contains(word))
            return false;
    return true;
}

Loan prosperLoan(const LoanFilter &filter)
{
    Loan loan;
    loan.id = 10846973;
    loan.loanAmount = Decimal::whole(10000);
    loan.intRate = 12.5;
    loan.term = filter.terms.isEmpty() ? 36 : filter.terms.first();
    loan.grade = filter.grades.isEmpty() ? QByteArray("B") : filter.grades.first();
    loan.empLengthMonths = 30;
    loan.homeOwnership = "MORTGAGE";
    loan.annualInc = Decimal::whole(60000);
    loan.purpose = filter.purposes.isEmpty() ? QByteArray("debt_consolidation") : filter.purposes.first();
    loan.addrState = "CA";
    loan.delinq2Yrs = 0;
    loan.inqLast6Mths = 1;
    return loan;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LoanFilter filter;
    try {
        filter = parseFilterText(inputBytes(data, size), ServiceKind::Prosper);
    } catch (const AppError &) {
        return 0;
    }
    QList<QByteArray> terms;
    for (const int term : filter.terms)
        terms << QByteArray::number(term);
    if (!offered(filter.excludedStates, kStateColumn) || !offered(filter.grades, kGradeColumn) ||
        !offered(filter.homeOwnerships, kHomeColumn) || !offered(filter.purposes, kPurposeColumn) ||
        !offered(terms, kTermColumn))
        std::abort();

    (void)loanPasses(filter, Loan{});
    (void)loanPasses(filter, prosperLoan(filter));
    (void)criteriaReadings(filter);
    const QString search = prosperListingQuery(filter, 0, kProsperListingPageSize);
    const QUrl url(QStringLiteral("https://api.prosper.com") + search, QUrl::TolerantMode);
    if (!url.isValid() || url.host() != QLatin1String("api.prosper.com"))
        std::abort(); // the client would refuse its own search
    // Every listing category the filter names is asked for by its number.
    const QUrlQuery query(url);
    if (!filter.purposes.isEmpty() &&
        query.queryItemValue(QStringLiteral("listing_category_id")).split(QLatin1Char(',')).size() !=
            filter.purposes.size())
        std::abort();
    return 0;
}
