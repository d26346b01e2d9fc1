// The guards at the edge of every handler: an AppError ends only the running handler and is shown.
#pragma once

#include "Seams.h"

#include <QString>
#include <functional>

// The error message box adds a full stop when the text's last character sorts after '.'.
QString withFullStop(const QString &text);

// Runs a command or window event handler; an error ends it and is shown. Returns false on error.
bool guardHandler(UserDialogs &dialogs, const std::function<void()> &handler);

// Runs a change event raised by a control; an error ends only this event, so the operation that
// changed the control goes on once the box is closed.
bool guardChangeEvent(UserDialogs &dialogs, const std::function<void()> &handler);
