// The notices of a start, told in one box.
#include "StartNotices.h"

#include "platform/ErrorGuard.h"

#include <QStringList>

void tellStartNotices(const StartNotices &notices, UserDialogs &logged, UserDialogs &shown)
{
    QStringList texts;
    // The log problem comes first and is given a full stop; the guide and the end notice follow as
    // they are, each only when not empty.
    if (!notices.logProblem.isEmpty())
        texts << withFullStop(notices.logProblem);
    for (const QString &text : {notices.guide, notices.endNotice})
        if (!text.isEmpty())
            texts << text;
    if (texts.isEmpty())
        return;
    const QString text = texts.join(QStringLiteral("\n\n"));
    // Any log problem sends the whole box through `logged` as an error; otherwise it goes through
    // `shown`.
    if (notices.logProblem.isEmpty())
        shown.showInformation(text);
    else
        logged.postError(text);
}
