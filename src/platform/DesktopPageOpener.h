// The help page and the desktop's browser that shows it.
#pragma once

#include "Directories.h"
#include "ProcessEnd.h"
#include "Seams.h"

#include <QString>
#include <list>
#include <memory>
#include <optional>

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
    ~DesktopPageOpener() override;
    DesktopPageOpener(const DesktopPageOpener &) = delete;
    DesktopPageOpener &operator=(const DesktopPageOpener &) = delete;

    // Returns as soon as the opener runs; throws AppError (with the system's text) when it cannot be
    // started. Its end is heard from the event loop, however late it comes: a failure (its exit code or
    // signal) is handed to ended with a text that says which, a clean end with an empty text.
    void open(const QString &path, Ended ended) override;

private:
    // What an opener's end says of a failure; empty for a clean end.
    QString failure(std::optional<int> waitStatus) const;

    QString opener_;
    std::list<std::unique_ptr<ProcessEndWatch>> watches_; // openers still running
};
