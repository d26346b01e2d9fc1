// The services' answers: every reader the tools apply to a JSON body, Lending Club's and Prosper's, each
// on the same bytes, the client's judging of the body under each kind of status, and the same bytes as a
// Retry-After value, an error body, an ORD0019 message and a Prosper time.
// Refusing an answer is fine; crashing, undefined behaviour or hanging on one is not.
#include "FuzzSupport.h"
#include "lendingclub/ServiceAnswers.h"
#include "lendingclub/ServiceClient.h"
#include "prosper/ProsperAnswers.h"
#include "prosper/ProsperErrors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = inputBytes(data, size);
    refusalIsFine([&] { (void)serviceErrors(body); });
    for (const int status : {200, 204, 301, 400, 401, 403, 404, 429, 500, 503, 0, -1, 999})
        refusalIsFine([&] { (void)judgeServiceAnswer(status, body); });
    const std::optional<qint64> wait = retryAfterMs(body, kRateLimitWaitCapMs);
    if (wait && (*wait < 0 || *wait > kRateLimitWaitCapMs))
        std::abort(); // a wait the client would take beyond its cap
    (void)prosperErrors(body);
    (void)unbiddableListingNumber(QString::fromUtf8(body));
    // A listing read back from a journal's refusal text is a listing number, or none.
    if (const std::optional<qint64> listing = unbiddableListingInText(QString::fromUtf8(body));
        listing && *listing <= 0)
        std::abort();
    if (const std::optional<QDateTime> time = prosperTime(body); time && !time->isValid())
        std::abort(); // a time the buyer would compare as if it were one
    QJsonObject answer;
    try {
        answer = answerObject(body);
    } catch (const AppError &) {
        return 0;
    }
    refusalIsFine([&] { (void)summaryLines(answer); });
    refusalIsFine([&] { (void)availableCash(answer); });
    refusalIsFine([&] { (void)portfolioLines(answer); });
    refusalIsFine([&] { (void)noteAmountsByLoan(answer); });
    refusalIsFine([&] { (void)portfolioIds(answer); });
    refusalIsFine([&] { (void)listedLoans(answer); });
    refusalIsFine([&] { (void)orderConfirmations(answer); });
    refusalIsFine([&] { (void)orderInstructId(answer); });
    refusalIsFine([&] { (void)prosperPage(answer); });
    refusalIsFine([&] { (void)prosperListings(answer); });
    refusalIsFine([&] { (void)prosperAccount(answer); });
    refusalIsFine([&] { (void)prosperNotes(answer); });
    refusalIsFine([&] { (void)bidConfirmations(prosperOrder(answer)); });
    refusalIsFine([&] { (void)prosperOrders(answer); });
    return 0;
}
