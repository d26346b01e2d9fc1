// The first-run guide.
#include "FirstRunGuide.h"

#include "account/AccountSettings.h"

#include <QFileInfo>

QString firstRunGuide(const Directories &dirs)
{
    // The guide is empty once the account file exists in the working folder, so it appears only
    // until the first save.
    if (QFileInfo::exists(dirs.workingFile(kConfigFileName)))
        return {};
    // The steps name menus and keys of the main window; they must be kept in step with those when
    // the menus or shortcuts change.
    return QStringLiteral(
        "Welcome to Quorvane. No account is saved in this folder yet; to get ready to invest:\n\n"
        "1. Choose the service: File > Service... (Prosper, or a service that speaks Lending Club's Investor "
        "API; Lending Club's own closed to note investors in 2020).\n"
        "2. Enter the account: with Prosper its sign-in under Prosper > Credentials..., otherwise the API "
        "key "
        "and account number on the right; then the amount per note and the most to invest per session.\n"
        "3. Save: click the panel above the settings, which writes config.txt.\n"
        "4. Check: Summary (F5), Portfolios (F6) and Test Buying Filter (F7) tick what works.\n\n"
        "Then Start Investing (F8). Help (F1) tells more.");
}
