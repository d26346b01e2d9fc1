// config.txt: the six account settings the companion tools read, in the working directory.
#pragma once

#include "platform/Directories.h"

#include <QByteArray>
#include <QList>
#include <optional>

constexpr int kSettingCount = 6; // API key, account number, API version, portfolio, amount per note, maximum
inline const QString kConfigFileName = QStringLiteral("config.txt");

// The six lines of a config.txt text by the line reader: missing lines are empty, byte 26 ends the data.
QList<QByteArray> parseAccountSettings(const QByteArray &data);

// Reads config.txt from the working directory; nothing when there is none. Errors carry the
// input/output texts ("File access denied", ...).
std::optional<QList<QByteArray>> loadAccountSettings(const Directories &dirs);

// Writes the six texts as they stand, CR LF after each, replacing config.txt in one step and readable by
// its owner alone (it holds the API key); then opens it again for reading to prove it is there.
void writeAccountSettings(const Directories &dirs, const QList<QByteArray> &settings);
