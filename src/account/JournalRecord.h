// One line of the order journal read into what it says: quickly for the plain lines the buyers write,
// with QJsonDocument for any other, to the same result.
#pragma once

#include "JsonLine.h"
#include "OrderJournal.h"

#include <QByteArrayView>
#include <QHash>
#include <optional>

struct JournalOutcome
{
    QString status;
    QList<JournalConfirmation> confirmations;
    std::optional<qint64> orderInstructId;
    QString orderId; // empty when the line names none
    QString error;
};

struct JournalRecord
{
    enum class Kind { Intent, Outcome };
    Kind kind = Kind::Intent;
    QString key;
    QDateTime time;         // invalid when it cannot be read
    JournalEntry intent;    // Intent: key, time, account, service, portfolioId and orders
    JournalOutcome outcome; // Outcome
};

class JournalLineReader
{
public:
    // What the line says, or nothing when the readers skip it: not a JSON object, another version, no
    // key, another type, or a field that is missing or out of range.
    std::optional<JournalRecord> read(QByteArrayView line);
    // The time of an intent line (any JSON object whose type is "intent"), if it can be read.
    std::optional<QDateTime> intentTime(QByteArrayView line);

private:
    QString word(const JsonLineValue &value);

    JsonLine json_;
    // Grades, purposes, statuses, accounts: the few texts repeated on every line are kept once.
    QHash<QByteArray, QString> words_;

    template <typename Value, typename Reader> friend struct JournalFields;
};

// The same reading with QJsonDocument alone, which the quick reading must match.
std::optional<JournalRecord> readJournalLineWithQt(QByteArrayView line);
std::optional<QDateTime> journalIntentTimeWithQt(QByteArrayView line);

// The journal's time text, "2026-12-16T06:00:02.125-08:00", as QDateTime::fromString with
// Qt::ISODateWithMs reads it; invalid when it cannot be read.
QDateTime journalTime(QByteArrayView text);

// Every field of a reading as one text, to compare two readings of a line.
QString journalRecordText(const std::optional<JournalRecord> &record);
