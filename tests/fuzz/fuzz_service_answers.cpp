// The service's answers: every reader the tools apply to a JSON body, each on the same bytes. Refusing
// an answer is fine; crashing, undefined behaviour or hanging on one is not.
#include "FuzzSupport.h"
#include "common/ServiceAnswers.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = inputBytes(data, size);
    refusalIsFine([&] { (void)serviceErrors(body); });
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
    return 0;
}
