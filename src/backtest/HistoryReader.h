// Reading a marketplace's loan history file into a HistoryFile.
#pragma once

#include "HistoryLoan.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Files beyond this on disk are refused before any byte is read.
constexpr qint64 kMaxHistoryFileBytes = qint64(4) << 30;
// 20 million loans of 64 bytes: 1.3 GB at most.
constexpr qint64 kMaxHistoryLoans = 20'000'000;

struct LoadCallbacks
{
    // Bytes of the file read so far and its size; called every few thousand loans.
    std::function<void(qint64 done, qint64 total)> progress;
    // Asked as often; true stops the reading.
    std::function<bool()> cancelled;
};

// Reads the history file at path (plain or gzip), recognising its kind by its header. Empty when the
// reading was cancelled; an AppError naming the reason (and the line) when it cannot be read.
std::optional<HistoryFile> loadHistoryFile(const QString &path, const LoadCallbacks &callbacks = {});

// The same for a file's bytes already in memory.
HistoryFile readHistory(const QByteArray &bytes);
