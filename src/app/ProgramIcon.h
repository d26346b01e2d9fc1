// The program's icon and desktop identity, shared by every window.
#pragma once

#include <QIcon>
#include <QString>

inline const QString kDesktopAppId = QStringLiteral("io.quorvane.Quorvane");

// The icon theme's copy that the package installs, or the copy built into the program.
QIcon programIcon();

// Sets the icon of every window and the desktop entry the windows belong to.
void applyProgramIdentity();
