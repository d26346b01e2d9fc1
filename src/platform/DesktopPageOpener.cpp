// Starting the desktop's page opener.
#include "DesktopPageOpener.h"

#include "AppError.h"

#include <QProcess>

DesktopPageOpener::DesktopPageOpener(QString opener) : opener_(std::move(opener)) {}

void DesktopPageOpener::open(const QString &path)
{
    QProcess process;
    process.setProgram(opener_);
    process.setArguments({path});
    if (!process.startDetached())
        throw AppError(process.errorString());
}
