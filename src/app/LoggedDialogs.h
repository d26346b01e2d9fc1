// The user's dialogs with every error and message shown also written to the activity log.
#pragma once

#include "ActivityLog.h"
#include "platform/Seams.h"

// Passes every call on to the wrapped dialogs; before showing an error or a message it writes the
// text to the log, stamped with the clock's current time.
class LoggedDialogs : public UserDialogs
{
public:
    LoggedDialogs(UserDialogs &shown, ActivityLog *log, const WallClock &clock)
        : shown_(shown), log_(log), clock_(clock)
    {
    }

    void showError(const QString &text) override
    {
        record("error", text);
        shown_.showError(text);
    }
    void postError(const QString &text) override
    {
        record("error", text);
        shown_.postError(text);
    }
    void showInformation(const QString &text) override
    {
        record("message", text);
        shown_.showInformation(text);
    }
    // Questions and file choices go straight through and are never recorded.
    bool askYesNo(const QString &text) override { return shown_.askYesNo(text); }
    std::optional<QString> openFileName(const FileDialogRequest &request) override
    {
        return shown_.openFileName(request);
    }
    std::optional<QString> saveFileName(const FileDialogRequest &request) override
    {
        return shown_.saveFileName(request);
    }

private:
    void record(const QByteArray &event, const QString &text)
    {
        // With no log, nothing is recorded, but the dialogs are still shown.
        if (log_)
            log_->write(clock_.now(), event, text);
    }

    UserDialogs &shown_;
    // Not owned, and may be null.
    ActivityLog *log_;
    const WallClock &clock_;
};
