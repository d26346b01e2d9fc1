// Real loans of a marketplace's loan history, listed in issue order in place of generated ones.
#include "HistoryLoans.h"

#include "LoanGenerator.h"
#include "backtest/HistoryReader.h"
#include "filter/ProsperValues.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <exception>

namespace market {

namespace {

constexpr int kSubGrades = 5;
constexpr qint64 kCentsPerNoteStep = kNoteStep * 100;
constexpr qint64 kFirstMemberId = 1000000;
constexpr qint64 kMemberIds = 90000000;

std::optional<QString> wordOf(const WordList &words, quint8 index)
{
    if (index == 0)
        return std::nullopt;
    return QString::fromUtf8(words.word(index));
}

// Lending Club's grade letter; Prosper's ratings AA..HR map onto A..G as the Prosper face maps back.
std::optional<QString> gradeOf(const HistoryFile &file, quint8 index, ServiceKind service)
{
    const std::optional<QString> word = wordOf(file.grades, index);
    if (!word)
        return std::nullopt;
    if (service == ServiceKind::Prosper) {
        const qsizetype rating = kProsperRatings.indexOf(word->toLatin1());
        if (rating < 0) // the "NC" and "N/A" of old listings
            return std::nullopt;
        return QString(QChar('A' + int(rating)));
    }
    if (word->size() != 1 || word->at(0) < 'A' || word->at(0) > 'G')
        return std::nullopt;
    return word;
}

// The history keeps no sub-grade: the rate's place within its grade's band stands for it.
QString subGradeOf(const QString &grade, double rate)
{
    const RateBand band = rateBand(grade.at(0));
    const double width = (band.high - band.low) / kSubGrades;
    const int sub = std::clamp(int(std::floor((rate - band.low) / width)) + 1, 1, kSubGrades);
    return grade + QString::number(sub);
}

} // namespace

std::optional<Loan> listedLoanOf(const HistoryFile &file, const HistoryLoan &h)
{
    const std::optional<QString> grade = gradeOf(file, h.grade, file.service);
    const std::optional<QString> home = wordOf(file.homeOwnerships, h.homeOwnership);
    const std::optional<QString> purpose = wordOf(file.purposes, h.purpose);
    const std::optional<QString> state = wordOf(file.states, h.addrState);
    // Notes are sold in steps of 25 dollars; a loan asks for whole steps.
    const qint64 amountCents = h.loanAmountCents / kCentsPerNoteStep * kCentsPerNoteStep;
    if (!grade || !home || !purpose || !state || h.term == 0 || amountCents == 0 ||
        h.annualIncCents == HistoryLoan::kIncomeUnknown || h.delinq2Yrs == HistoryLoan::kCountUnknown ||
        h.inqLast6Mths == HistoryLoan::kCountUnknown)
        return std::nullopt;
    Loan loan;
    loan.memberId = kFirstMemberId + h.id % kMemberIds;
    loan.loanAmount = int(amountCents / 100);
    loan.term = h.term;
    loan.intRate = h.intRateHundredths / 100.0;
    loan.grade = *grade;
    loan.subGrade = subGradeOf(*grade, loan.intRate);
    if (h.empLengthMonths != HistoryLoan::kMonthsUnknown)
        loan.empLength = h.empLengthMonths;
    // Prosper's file says only whether there is a home; Lending Club's words have no "no mortgage".
    loan.homeOwnership = *home == QLatin1String("NO_MORTGAGE") ? QStringLiteral("OTHER") : *home;
    loan.annualInc = double(h.annualIncCents) / 100.0;
    loan.purpose = *purpose;
    loan.addrState = *state;
    loan.delinq2Yrs = h.delinq2Yrs;
    loan.inqLast6Mths = h.inqLast6Mths;
    // Neither verification nor the debt ratio is kept in the history.
    loan.isIncV = QStringLiteral("NOT_VERIFIED");
    loan.installment = monthlyInstallment(loan.loanAmount, loan.intRate, loan.term);
    loan.reviewStatus = QStringLiteral("APPROVED");
    return loan;
}

std::optional<HistoryLoans> HistoryLoans::load(const QString &path, QString *error)
{
    try {
        std::optional<HistoryFile> file = loadHistoryFile(path);
        if (!file) {
            *error = QStringLiteral("the reading of %1 stopped").arg(path);
            return std::nullopt;
        }
        HistoryLoans loans(std::move(*file));
        if (loans.size() == 0) {
            *error = QStringLiteral("%1 holds no loan with every value a listing carries").arg(path);
            return std::nullopt;
        }
        return loans;
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

HistoryLoans::HistoryLoans(HistoryFile file) : file_(std::move(file))
{
    order_.reserve(file_.loans.size());
    for (size_t i = 0; i < file_.loans.size(); ++i) {
        if (listedLoanOf(file_, file_.loans[i]))
            order_.push_back(quint32(i));
    }
    std::stable_sort(order_.begin(), order_.end(), [this](quint32 a, quint32 b) {
        const HistoryLoan &x = file_.loans[a];
        const HistoryLoan &y = file_.loans[b];
        return x.issueMonth != y.issueMonth ? x.issueMonth < y.issueMonth : x.id < y.id;
    });
}

QList<Loan> HistoryLoans::take(qint64 first, int count, qint64 firstId, const QDateTime &listD) const
{
    QList<Loan> loans;
    if (order_.empty())
        return loans;
    loans.reserve(count);
    for (int i = 0; i < count; ++i) {
        const size_t at = size_t((first + i) % qint64(order_.size()));
        Loan loan = *listedLoanOf(file_, file_.loans[order_[at]]);
        loan.id = firstId + i;
        loan.listD = listD.toUTC();
        loan.expD = loan.listD.addDays(kListingDays);
        loans.append(loan);
    }
    return loans;
}

} // namespace market
