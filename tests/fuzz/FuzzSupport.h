// What every fuzz target shares: Qt kept quiet and the input as an owned, terminated QByteArray.
#pragma once

#include "platform/AppError.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// Millions of inputs each warning about bad data would drown the fuzzer's own output. A fatal message
// still aborts after the handler returns, and that is a finding.
inline void silenceQt()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// A copy, as a file read gives: the readers may rely on the terminating zero a QByteArray keeps.
inline QByteArray inputBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Runs one reader; an AppError is how a reader refuses bad bytes, so it is a fine outcome.
template <typename F> void refusalIsFine(F &&read)
{
    try {
        read();
    } catch (const AppError &) {
    }
}
