// One program per folder: two copies started from the same folder would both fire every trigger.
#pragma once

#include "platform/Directories.h"
#include "platform/Seams.h"

#include <QDateTime>
#include <QLockFile>
#include <memory>
#include <optional>

inline const QString kProgramLockFileName = QStringLiteral("Quorvane.lock");

// Takes the folder's lock for the life of the returned object. When another running program holds it,
// or it cannot be made, one error box says so and nothing is returned; no other file is touched. A lock
// left by a program that no longer runs is taken over, and then leftAt (when given) gets the time that
// lock was taken, so that the start can say that the last session did not end well.
std::unique_ptr<QLockFile> takeProgramLock(const Directories &dirs, UserDialogs &dialogs,
                                           std::optional<QDateTime> *leftAt = nullptr);
