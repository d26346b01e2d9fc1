// What a screen reader is told a control is, where Qt's own guess from the widget class is wrong.
#pragma once

// Idempotent; call before the first window is shown.
void installAccessibleRoles();
