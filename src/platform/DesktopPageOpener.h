// The help page and the desktop's browser that shows it.
#pragma once

#include "Directories.h"
#include "Seams.h"

#include <QString>

inline const QString kHelpPageName = QStringLiteral("Quorvane.Htm");

// The help page beside the executable, whatever the working directory.
inline QString helpPagePath(const Directories &dirs)
{
    return dirs.programFile(kHelpPageName);
}

// Opens a page in a new browser window through the desktop's opener, started detached with the
// path as its one argument (no shell, so no quoting of the path is needed). Every call starts
// another opener and so another window; nothing is kept of an earlier one.
class DesktopPageOpener : public PageOpener
{
public:
    explicit DesktopPageOpener(QString opener = QStringLiteral("xdg-open"));
    // Throws AppError with the system's text when the opener cannot be started.
    void open(const QString &path) override;

private:
    QString opener_;
};
