// Error guards and the full-stop rule of the error message box.
#include "ErrorGuard.h"

#include "AppError.h"

QString withFullStop(const QString &text)
{
    // A last character sorting after '.' gets a stop: "Out of memory" gains one, while text ending
    // in '.' or ')' is left as it is.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

namespace {

bool runShowingErrors(UserDialogs &dialogs, const std::function<void()> &handler)
{
    // Only AppError and std::bad_alloc are caught and shown; any other exception passes to the
    // caller.
    try {
        handler();
        return true;
    } catch (const AppError &error) {
        dialogs.showError(withFullStop(error.text()));
    } catch (const std::bad_alloc &) {
        dialogs.showError(withFullStop(QStringLiteral("Out of memory")));
    }
    return false;
}

} // namespace

bool guardHandler(UserDialogs &dialogs, const std::function<void()> &handler)
{
    return runShowingErrors(dialogs, handler);
}

// The same body as guardHandler: the difference lies only in which events call it.
bool guardChangeEvent(UserDialogs &dialogs, const std::function<void()> &handler)
{
    return runShowingErrors(dialogs, handler);
}
