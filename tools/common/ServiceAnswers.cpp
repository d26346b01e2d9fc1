// The service's answers, read strictly: a field the buyers judge by must be there and of its type.
#include "ServiceAnswers.h"

#include "platform/AppError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Every reading failure ends here with the same opening; because it never returns, the callers
// below go on as if each check passed.
[[noreturn]] void malformed(const QString &what)
{
    throw AppError(QStringLiteral("The service's answer could not be read: %1").arg(what));
}

// A missing field or one of another type, null included, fails; an empty list passes.
QJsonArray arrayField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isArray())
        malformed(QStringLiteral("no list \"%1\"").arg(QLatin1String(name)));
    return value.toArray();
}

// Checked per entry so that the failure names its place, as in "entry 2 of "loans" is not an
// object".
QJsonObject objectAt(const QJsonArray &array, qsizetype i, const char *list)
{
    if (!array.at(i).isObject())
        malformed(QStringLiteral("entry %1 of \"%2\" is not an object").arg(i).arg(QLatin1String(list)));
    return array.at(i).toObject();
}

// Only a JSON number passes; a number sent as text, such as "12.5", is refused, not converted.
double numberField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble())
        malformed(QStringLiteral("\"%1\" is missing or not a number").arg(QLatin1String(name)));
    return value.toDouble();
}

qint64 idField(const QJsonObject &object, const char *name)
{
    const double value = numberField(object, name);
    // A whole number comes back unchanged from the trip through qint64: 12.0 passes, while 12.5
    // becomes 12 and fails the comparison.
    if (value != double(qint64(value)))
        malformed(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(name)));
    return qint64(value);
}

QByteArray textField(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString())
        malformed(QStringLiteral("\"%1\" is missing or not a text").arg(QLatin1String(name)));
    return value.toString().toLatin1();
}

// Renders any JSON value as text; arrays and objects come out as compact JSON on the one line.
QByteArray valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::String:
        return value.toString().toLatin1();
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

} // namespace

QByteArray numberText(double value)
{
    // Fifteen significant digits with 'g' drop noise and trailing zeros: 0.1 prints as "0.1", 25.0
    // as "25".
    constexpr int kSignificantDigits = 15;
    return QByteArray::number(value, 'g', kSignificantDigits);
}

QJsonObject answerObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Qt's parse message follows the common opening; a body that parses to an array or a scalar is
    // refused just below.
    if (error.error != QJsonParseError::NoError)
        malformed(error.errorString());
    if (!document.isObject())
        malformed(QStringLiteral("not a JSON object"));
    return document.object();
}

QList<QByteArray> summaryLines(const QJsonObject &summary)
{
    // Called only for its check and its result discarded: a summary without a numeric
    // availableCash throws before any line is built.
    availableCash(summary); // a summary without it is no summary
    QList<QByteArray> lines;
    for (auto it = summary.begin(); it != summary.end(); ++it)
        lines << it.key().toLatin1() + ": " + valueText(it.value());
    return lines;
}

double availableCash(const QJsonObject &summary)
{
    // Not named by its field: the summary check looks for that very word in the result.
    if (!summary.value(QLatin1String("availableCash")).isDouble())
        malformed(QStringLiteral("the summary holds no amount of available cash"));
    return numberField(summary, "availableCash");
}

QList<QByteArray> portfolioLines(const QJsonObject &answer)
{
    const QJsonArray portfolios = arrayField(answer, "myPortfolios");
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < portfolios.size(); ++i) {
        const QJsonObject portfolio = objectAt(portfolios, i, "myPortfolios");
        // Both fields are required for each portfolio: {"portfolioId": 42, "portfolioName":
        // "Growth"} gives "42 Growth", and one entry lacking either refuses the whole answer.
        lines << QByteArray::number(idField(portfolio, "portfolioId")) + ' ' +
                     textField(portfolio, "portfolioName");
    }
    return lines;
}

QSet<qint64> ownedLoanIds(const QJsonObject &notes)
{
    // An account without notes may be answered without the list at all.
    if (!notes.contains(QLatin1String("myNotes")))
        return {};
    // A list that is present but not a list still throws; a loan id seen twice is kept once.
    const QJsonArray list = arrayField(notes, "myNotes");
    QSet<qint64> ids;
    for (qsizetype i = 0; i < list.size(); ++i)
        ids.insert(idField(objectAt(list, i, "myNotes"), "loanId"));
    return ids;
}

QList<Loan> listedLoans(const QJsonObject &listing)
{
    // No release yet: the service leaves the list out.
    if (!listing.contains(QLatin1String("loans")) || listing.value(QLatin1String("loans")).isNull())
        return {};
    // A "loans" that is neither a list nor null throws; one malformed loan refuses the whole
    // listing, not just that loan.
    const QJsonArray list = arrayField(listing, "loans");
    QList<Loan> loans;
    loans.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = objectAt(list, i, "loans");
        Loan loan;
        loan.id = idField(o, "id");
        loan.loanAmount = numberField(o, "loanAmount");
        loan.intRate = numberField(o, "intRate");
        loan.term = int(idField(o, "term"));
        loan.grade = textField(o, "grade");
        // Optional, unlike its neighbours: missing, null or not a text leaves it empty.
        if (o.value(QLatin1String("subGrade")).isString())
            loan.subGrade = textField(o, "subGrade");
        const QJsonValue emp = o.value(QLatin1String("empLength"));
        // Missing or null means no employment; any other value must be a whole number, so "5" as
        // text refuses the listing.
        if (!emp.isNull() && !emp.isUndefined())
            loan.empLengthMonths = int(idField(o, "empLength"));
        loan.homeOwnership = textField(o, "homeOwnership");
        loan.annualInc = numberField(o, "annualInc");
        loan.purpose = textField(o, "purpose");
        loan.addrState = textField(o, "addrState");
        loan.delinq2Yrs = int(idField(o, "delinq2Yrs"));
        loan.inqLast6Mths = int(idField(o, "inqLast6Mths"));
        loans << loan;
    }
    return loans;
}

QList<OrderConfirmation> orderConfirmations(const QJsonObject &answer)
{
    const QJsonArray list = arrayField(answer, "orderConfirmations");
    QList<OrderConfirmation> confirmations;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = objectAt(list, i, "orderConfirmations");
        OrderConfirmation c;
        c.loanId = idField(o, "loanId");
        c.requestedAmount = numberField(o, "requestedAmount");
        c.investedAmount = numberField(o, "investedAmount");
        const QJsonArray statuses = arrayField(o, "executionStatus");
        for (const QJsonValue &status : statuses)
            c.executionStatus << status.toString().toLatin1();
        confirmations << c;
    }
    return confirmations;
}

qint64 orderInstructId(const QJsonObject &answer)
{
    // A value that is missing or not a number gives 0; a number that is not whole still throws
    // through idField.
    return answer.value(QLatin1String("orderInstructId")).isDouble() ? idField(answer, "orderInstructId") : 0;
}

QByteArray serviceErrors(const QByteArray &body)
{
    // Read leniently: an unparsable body, or one without an "errors" list, yields an empty object
    // and so an empty result, never a throw.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonArray errors = document.object().value(QLatin1String("errors")).toArray();
    QList<QByteArray> parts;
    for (const QJsonValue &value : errors) {
        const QJsonObject error = value.toObject();
        QList<QByteArray> words;
        // Only the string members among field, code and message are kept, in that order and
        // separated by blanks: {"field":"amount","message":"too low"} gives "amount too low".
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
