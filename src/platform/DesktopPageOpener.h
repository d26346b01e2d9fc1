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

// Opens a page in a new browser window through the desktop's opener, started in its own session
// with the path as its one argument (no shell, so no quoting of the path is needed). Every call starts
// another opener and so another window; nothing is kept of an earlier one.
class DesktopPageOpener : public PageOpener
{
public:
    explicit DesktopPageOpener(QString opener = QStringLiteral("xdg-open"));
    // Throws AppError when the opener cannot be started (with the system's text) or when it ends with
    // a failure within a short wait (with its exit code). An opener still running after the wait has
    // become the browser and counts as success.
    void open(const QString &path) override;

private:
    QString opener_;
};
