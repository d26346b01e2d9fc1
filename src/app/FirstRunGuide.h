// What a new user sees at the first start, before any account is saved.
#pragma once

#include "platform/Directories.h"

#include <QString>

// The steps from a fresh folder to a first check, while config.txt is not in the working directory;
// empty once it is (also when it cannot be read: that error is the creation's to show).
QString firstRunGuide(const Directories &dirs);
