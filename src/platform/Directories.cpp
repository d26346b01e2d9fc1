// Directories of the running process.
#include "Directories.h"

#include <QCoreApplication>
#include <QDir>

QString Directories::withSeparator(QString dir)
{
    // A '/' is added only when missing, so a bare name can be appended: "/opt/q" becomes
    // "/opt/q/", and "/opt/q/" stays as it is.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

Directories Directories::ofProcess()
{
    return {withSeparator(QCoreApplication::applicationDirPath()), withSeparator(QDir::currentPath())};
}
