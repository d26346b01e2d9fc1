// Journal lines as a buyer in another zone writes them: the time's offset is the writer's, not ours.
#pragma once

#include <QByteArray>
#include <QString>

// One note of `loan` bought for $25 at `time` ("2026-11-30T18:30:00.000-08:00"), with the rate's text
// as it stands in the line.
inline QByteArray boughtAt(const QString &time, qint64 loan, const QString &rate = QStringLiteral("10.5"))
{
    const QString lines =
        QStringLiteral(
            "{\"v\":1,\"type\":\"intent\",\"time\":\"%1\",\"key\":\"k%2\",\"account\":\"1234678\","
            "\"portfolioId\":null,\"orders\":[{\"loanId\":%2,\"requestedAmount\":25,\"grade\":\"B\","
            "\"subGrade\":null,\"intRate\":%3,\"purpose\":null,\"term\":36}]}\n"
            "{\"v\":1,\"type\":\"outcome\",\"time\":\"%1\",\"key\":\"k%2\",\"status\":\"answered\","
            "\"orderInstructId\":1,\"confirmations\":[{\"loanId\":%2,\"requestedAmount\":25,"
            "\"investedAmount\":25,\"executionStatus\":[]}]}\n")
            .arg(time)
            .arg(loan)
            .arg(rate);
    return lines.toLatin1();
}
