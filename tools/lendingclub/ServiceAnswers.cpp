// Lending Club's answers, read as it really gives them: an unknown value is no error, a wrong one is.
#include "ServiceAnswers.h"

#include "platform/AppError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace {

// Marked noreturn so that every check below can call it and still end in a plain return of the
// value it read.
[[noreturn]] void malformed(const QString &what)
{
    malformedAnswer(what);
}

// Not named by its field in a failure: the summary check looks for that very word in the result.
double cashField(const QJsonObject &summary)
{
    const QJsonValue value = summary.value(QLatin1String("availableCash"));
    // A missing field, a null and a number written as text all fail here alike.
    if (!value.isDouble())
        malformed(QStringLiteral("the summary holds no amount of available cash"));
    return value.toDouble();
}

QJsonArray arrayField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // A missing field and one of another type get the same complaint, naming the field.
    if (!value.isArray())
        malformed(QStringLiteral("no list \"%1\"").arg(QLatin1String(name)));
    return value.toArray();
}

QJsonObject objectAt(const QJsonArray &array, qsizetype i, const char *list)
{
    if (!array.at(i).isObject())
        malformed(QStringLiteral("entry %1 of \"%2\" is not an object").arg(i).arg(QLatin1String(list)));
    return array.at(i).toObject();
}

// Every whole number up to 2^53 is exact in a double, and so in the JSON the service writes.
constexpr double kLargestId = 9007199254740992.0;

// What is wrong with a number, or nothing: not a number, not whole where it must be, outside [low, high].
QString numberProblem(const QJsonValue &value, const char *name, double low, double high, bool whole)
{
    // The checks run in order: type, then wholeness, then range. So 12.5 for an id is "not a whole
    // number", and -1 is "out of range". The range test is negated so that a NaN fails it too.
    if (!value.isDouble())
        return QStringLiteral("\"%1\" is missing or not a number").arg(QLatin1String(name));
    const double number = value.toDouble();
    if (whole && number != std::floor(number))
        return QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(name));
    if (!(number >= low && number <= high))
        return QStringLiteral("\"%1\" is out of range: %2")
            .arg(QLatin1String(name), QString::fromLatin1(numberText(number)));
    return {};
}

double numberField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // Infinite bounds and no wholeness leave only the type test.
    const QString problem = numberProblem(value, name, -qInf(), qInf(), false);
    if (!problem.isEmpty())
        malformed(problem);
    return value.toDouble();
}

// Dollars to the nearest millionth of one: the service may write binary noise.
Decimal moneyField(const QJsonObject &object, const char *name)
{
    const double number = numberField(object, name);
    // A number in range as JSON but too large for a Decimal is reported in the same words
    // numberProblem uses.
    const std::optional<Decimal> money = Decimal::fromDouble(number);
    if (!money)
        malformed(QStringLiteral("\"%1\" is out of range: %2")
                      .arg(QLatin1String(name), QString::fromLatin1(numberText(number))));
    return *money;
}

qint64 idField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // Ids run from 0 to 2^53, so the cast below is exact: 42.0 gives 42.
    const QString problem = numberProblem(value, name, 0, kLargestId, true);
    if (!problem.isEmpty())
        malformed(problem);
    return qint64(value.toDouble());
}

QByteArray textField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString())
        malformed(QStringLiteral("\"%1\" is missing or not a text").arg(QLatin1String(name)));
    return value.toString().toLatin1();
}

QByteArray valueText(const QJsonValue &value)
{
    return jsonValueText(value, AnswerText::Latin1);
}

// Why one loan of a listing cannot be read; the rest of the listing still counts.
struct UnreadableLoan
{
    // Kept apart from AppError so that listedLoans can catch a bad loan without catching a
    // malformed answer.
    QString why;
};

bool isUnknown(const QJsonValue &value)
{
    return isUnknownValue(value);
}

QString shown(const QJsonValue &value)
{
    return shownJsonValue(value, AnswerText::Latin1);
}

std::optional<double> loanNumber(const QJsonObject &loan, const char *name, double low, double high,
                                 bool whole)
{
    // A field the service leaves unknown is no error: the loan simply lacks it. A wrong one costs
    // the whole loan.
    const QJsonValue value = loan.value(QLatin1String(name));
    if (isUnknown(value))
        return std::nullopt;
    // Checked before numberProblem so that the message shows the value itself, such as "\"term\"
    // is not a number: \"36\"".
    if (!value.isDouble())
        throw UnreadableLoan{
            QStringLiteral("\"%1\" is not a number: %2").arg(QLatin1String(name), shown(value))};
    const QString problem = numberProblem(value, name, low, high, whole);
    if (!problem.isEmpty())
        throw UnreadableLoan{problem};
    return value.toDouble();
}

// Dollars below a trillion, to the nearest millionth: the service may write binary noise.
std::optional<Decimal> loanAmount(const QJsonObject &loan, const char *name)
{
    const std::optional<double> number =
        loanNumber(loan, name, 0, std::nextafter(Decimal::kLargest, 0.0), false);
    return number ? Decimal::fromDouble(*number) : std::nullopt;
}

std::optional<int> loanCount(const QJsonObject &loan, const char *name)
{
    // The bound keeps the cast to int in range; 36.5 fails as not whole.
    const std::optional<double> count = loanNumber(loan, name, 0, std::numeric_limits<int>::max(), true);
    return count ? std::optional<int>(int(*count)) : std::nullopt;
}

std::optional<QByteArray> loanWord(const QJsonObject &loan, const char *name)
{
    const QJsonValue value = loan.value(QLatin1String(name));
    // An empty text is read as unknown, the same as an absent field.
    if (isUnknown(value) || (value.isString() && value.toString().isEmpty()))
        return std::nullopt;
    if (!value.isString())
        throw UnreadableLoan{
            QStringLiteral("\"%1\" is not a text: %2").arg(QLatin1String(name), shown(value))};
    return value.toString().toLatin1();
}

Loan readLoan(const QJsonObject &o)
{
    constexpr double kLargestRate = 100; // percent a year
    Loan loan;
    // The id is the one field a loan cannot lack. Unlike idField, it starts at 1, so an id of 0
    // costs the loan.
    const std::optional<double> id = loanNumber(o, "id", 1, kLargestId, true);
    if (!id)
        throw UnreadableLoan{QStringLiteral("no \"id\"")};
    loan.id = qint64(*id);
    loan.loanAmount = loanAmount(o, "loanAmount");
    loan.intRate = loanNumber(o, "intRate", 0, kLargestRate, false);
    loan.term = loanCount(o, "term");
    loan.grade = loanWord(o, "grade");
    // Shown only, so a sub-grade of another shape is left out rather than costing the loan.
    if (const QJsonValue sub = o.value(QLatin1String("subGrade")); sub.isString() && !isUnknown(sub))
        loan.subGrade = sub.toString().toLatin1();
    loan.empLengthMonths = loanCount(o, "empLength");
    loan.homeOwnership = loanWord(o, "homeOwnership");
    loan.annualInc = loanAmount(o, "annualInc");
    loan.purpose = loanWord(o, "purpose");
    loan.addrState = loanWord(o, "addrState");
    loan.delinq2Yrs = loanCount(o, "delinq2Yrs");
    loan.inqLast6Mths = loanCount(o, "inqLast6Mths");
    return loan;
}

} // namespace

QList<QByteArray> summaryLines(const QJsonObject &summary)
{
    // Called only for its check; the value is read again by availableCash.
    cashField(summary); // a summary without it is no summary
    QList<QByteArray> lines;
    // The lines come in QJsonObject's order, sorted by key, and not in the order the service wrote
    // them.
    for (auto it = summary.begin(); it != summary.end(); ++it)
        lines << it.key().toLatin1() + ": " + valueText(it.value());
    return lines;
}

Decimal availableCash(const QJsonObject &summary)
{
    const std::optional<Decimal> cash = Decimal::fromDouble(cashField(summary));
    if (!cash)
        malformed(QStringLiteral("the summary's amount of available cash is out of range"));
    return *cash;
}

QList<QByteArray> portfolioLines(const QJsonObject &answer)
{
    const QJsonArray portfolios = arrayField(answer, "myPortfolios");
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < portfolios.size(); ++i) {
        const QJsonObject portfolio = objectAt(portfolios, i, "myPortfolios");
        // The service leaves a name out as it leaves a description out: the portfolio is still there.
        const QJsonValue name = portfolio.value(QLatin1String("portfolioName"));
        // Portfolio 17 named "Growth" gives "17 Growth". A name that is present but not a text
        // makes the whole answer malformed, not just that line.
        lines << QByteArray::number(idField(portfolio, "portfolioId")) + ' ' +
                     (isUnknown(name) ? kUnknownPortfolioName : textField(portfolio, "portfolioName"));
    }
    return lines;
}

QSet<qint64> portfolioIds(const QJsonObject &answer)
{
    const QJsonArray portfolios = arrayField(answer, "myPortfolios");
    QSet<qint64> ids;
    // A number listed twice is kept once.
    for (qsizetype i = 0; i < portfolios.size(); ++i)
        ids.insert(idField(objectAt(portfolios, i, "myPortfolios"), "portfolioId"));
    return ids;
}

QHash<qint64, Decimal> noteAmountsByLoan(const QJsonObject &notes)
{
    // Without its list the answer says nothing of what the account owns; "nothing" would be a guess.
    if (!notes.value(QLatin1String("myNotes")).isArray())
        throw AppError(QStringLiteral("The service's answer holds no list of the account's notes, so the "
                                      "loans it owns are not known"));
    const QJsonArray list = notes.value(QLatin1String("myNotes")).toArray();
    QHash<qint64, Decimal> amounts;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject note = objectAt(list, i, "myNotes");
        // Each note's amount is added to its loan's entry, so several notes of one loan give one
        // sum.
        amounts[idField(note, "loanId")] += moneyField(note, "noteAmount");
    }
    return amounts;
}

Listing listedLoans(const QJsonObject &listing)
{
    // No release yet: the service leaves the list out, or gives it as unknown.
    if (isUnknown(listing.value(QLatin1String("loans"))))
        return {};
    const QJsonArray list = arrayField(listing, "loans");
    Listing result;
    // Counts every entry, including the ones skipped below.
    result.entries = list.size();
    result.loans.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list.at(i).toObject();
        QByteArray label = "entry " + QByteArray::number(i + 1) + " of the listing";
        // The label names the loan by its id when the id is readable ("loan 12345"), and otherwise
        // by its place, counted from 1 ("entry 3 of the listing").
        if (numberProblem(o.value(QLatin1String("id")), "id", 1, kLargestId, true).isEmpty())
            label = "loan " + QByteArray::number(qint64(o.value(QLatin1String("id")).toDouble()));
        try {
            if (!list.at(i).isObject())
                throw UnreadableLoan{QStringLiteral("not an object")};
            result.loans << readLoan(o);
        } catch (const UnreadableLoan &unreadable) {
            // The skipped line reads like "loan 12345: \"term\" is not a whole number", and the
            // listing goes on with the next entry.
            result.skipped << label + ": " + unreadable.why.toLatin1();
        }
    }
    return result;
}

QList<OrderConfirmation> orderConfirmations(const QJsonObject &answer)
{
    const QJsonArray list = arrayField(answer, "orderConfirmations");
    QList<OrderConfirmation> confirmations;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = objectAt(list, i, "orderConfirmations");
        OrderConfirmation c;
        c.loanId = idField(o, "loanId");
        c.requestedAmount = moneyField(o, "requestedAmount");
        c.investedAmount = moneyField(o, "investedAmount");
        const QJsonArray statuses = arrayField(o, "executionStatus");
        for (const QJsonValue &status : statuses)
            c.executionStatus << status.toString().toLatin1();
        confirmations << c;
    }
    return confirmations;
}

std::optional<qint64> orderInstructId(const QJsonObject &answer)
{
    const QJsonValue value = answer.value(QLatin1String("orderInstructId"));
    // Only an absent field or a null gives none. Any other value must be a whole number in the id
    // range, or the answer is malformed.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return idField(answer, "orderInstructId");
}

QByteArray serviceErrors(const QByteArray &body)
{
    // A body that is not a JSON object yields no errors and so an empty text.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonArray errors = document.object().value(QLatin1String("errors")).toArray();
    QList<QByteArray> parts;
    for (const QJsonValue &value : errors) {
        const QJsonObject error = value.toObject();
        QList<QByteArray> words;
        // {"field":"aid","message":"bad"} gives "aid bad". An error with none of the three texts
        // adds nothing.
        for (const char *name : {"field", "code", "message"}) {
            const QString text = error.value(QLatin1String(name)).toString();
            if (!text.isEmpty())
                words << text.toLatin1();
        }
        if (!words.isEmpty())
            parts << words.join(' ');
    }
    return parts.join("; ");
}
