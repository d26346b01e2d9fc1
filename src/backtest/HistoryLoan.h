// The loans of a history file, held compactly: one small record a loan, words kept once per file.
#pragma once

#include "platform/ServiceKind.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtGlobal>
#include <vector>

// How a history file was written; see docs/backtest.md.
enum class HistoryKind { LendingClubDownload, LendingClubPlain, LendingClubFraction, Prosper };

// The words of one text column, each held once; a loan holds its word's index. Index 0 is unknown.
class WordList
{
public:
    static constexpr int kMaxWords = 255;
    WordList() { words_ << QByteArray(); }
    // The word's index, added when new; 0 for an empty word, -1 when the list is full.
    int indexOf(const QByteArray &word);
    const QByteArray &word(int index) const { return words_.at(index); }
    int size() const { return int(words_.size()); }

private:
    QList<QByteArray> words_;
};

// How a loan ended, as far as the figures ask.
enum class Outcome : quint8 { Running = 0, FullyPaid, ChargedOff };

// One loan in 64 bytes or less. Money in cents, the rate in hundredths of a percent, months counted
// from year 0 (year * 12 + month - 1); unknown numbers are the k*Unknown values.
struct HistoryLoan
{
    static constexpr quint8 kCountUnknown = 0xFF;
    static constexpr qint16 kMonthsUnknown = -1;
    static constexpr qint64 kIncomeUnknown = -1;

    qint64 annualIncCents = kIncomeUnknown;
    qint64 id = 0;
    quint32 loanAmountCents = 0;
    quint32 fundedCents = 0;
    quint32 receivedCents = 0;        // everything paid back, recoveries included
    quint32 recoveriesCents = 0;      // of receivedCents
    quint32 principalRepaidCents = 0; // of receivedCents
    quint32 issueMonth = 0;           // year * 12 + month - 1
    quint32 lastPaymentMonth = 0;     // 0 when unknown
    quint16 intRateHundredths = 0;    // 1065 for 10.65 %
    qint16 empLengthMonths = kMonthsUnknown;
    quint8 term = 0;  // months; 0 unknown
    quint8 grade = 0; // WordList indexes, 0 unknown
    quint8 homeOwnership = 0;
    quint8 purpose = 0;
    quint8 addrState = 0;
    quint8 delinq2Yrs = kCountUnknown;
    quint8 inqLast6Mths = kCountUnknown;
    Outcome outcome = Outcome::Running;
    bool outsidePolicy = false;
};
static_assert(sizeof(HistoryLoan) <= 64, "a loan of the history is held in 64 bytes or less");

struct HistoryFile
{
    HistoryKind kind = HistoryKind::LendingClubPlain;
    ServiceKind service = ServiceKind::LendingClub;
    std::vector<HistoryLoan> loans;
    WordList grades, homeOwnerships, purposes, states;
    qint64 unreadableRows = 0;
    QStringList unreadableExamples; // the first few, "line 12, column int_rate: ..."
    qint64 otherLines = 0;          // policy and footer lines passed over
    QStringList inexactCriteria;    // named next to the results
};

QString historyKindTitle(HistoryKind kind);
