// The program's icon: the installed theme icon first, so a desktop's own theme may restyle it.
#include "ProgramIcon.h"

#include <QGuiApplication>

QIcon programIcon()
{
    return QIcon::fromTheme(kDesktopAppId, QIcon(QStringLiteral(":/icons/io.quorvane.Quorvane.svg")));
}

void applyProgramIdentity()
{
    QGuiApplication::setDesktopFileName(kDesktopAppId);
    QGuiApplication::setWindowIcon(programIcon());
}
