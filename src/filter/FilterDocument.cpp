// Opening and saving filter files, the caption rules and the last-filter file.
#include "FilterDocument.h"

#include "FilterFile.h"
#include "platform/AppError.h"
#include "platform/ErrorGuard.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The current filter file name is a short string. Cut, a longer path would name another file, which
// a save would then create or replace; such a path is refused instead.
bool fitsShortString(const QString &path)
{
    return path.size() <= kShortStringMax;
}

AppError pathTooLong(const QString &path)
{
    return AppError(QStringLiteral("The path of the filter file is %1 characters long; at most %2 can be "
                                   "kept, so it is not used: %3")
                        .arg(path.size())
                        .arg(kShortStringMax)
                        .arg(path));
}

} // namespace

FilterDocument::FilterDocument(FilterDocumentView &view, UserDialogs &dialogs, FileAttributes &attributes,
                               Directories dirs)
    : view_(view), dialogs_(dialogs), attributes_(attributes), dirs_(std::move(dirs))
{
}

void FilterDocument::loadIntoView(const QString &path)
{
    const GridCells before = view_.cells();
    GridCells cells = before;
    try {
        LoadStringGrid(cells, path);
    } catch (...) {
        // A failed load keeps whatever it had already changed (a column count read before a bad row count).
        if (!(cells == before))
            view_.setCells(cells);
        throw;
    }
    view_.setCells(cells);
    view_.MyHeadings();
}

void FilterDocument::Open1Click()
{
    const std::optional<QString> chosen =
        dialogs_.openFileName({QStringLiteral("Open"), kFilterNameFilter, QString(), lastOpenChoice_});
    if (!chosen)
        return;
    if (!fitsShortString(*chosen))
        throw pathTooLong(*chosen);
    lastOpenChoice_ = *chosen;
    loadIntoView(*chosen);
    fileName_ = *chosen;
    view_.setCaption(fileName_);
}

void FilterDocument::Save1Click()
{
    if (fileName_.isEmpty()) {
        SaveAs1Click();
        return;
    }
    if (!fileExists(fileName_)) {
        SaveTheFile();
        return;
    }
    if (dialogs_.askYesNo(QStringLiteral("Overwrite %1 ").arg(fileName_)))
        SaveTheFile();
}

// Where "Save As" starts: the last file chosen, else the filter being edited, else the user's documents
// folder (his home when he has none), never the program's folder, which a new user cannot see.
QString FilterDocument::saveAsStart() const
{
    if (!lastSaveChoice_.isEmpty())
        return lastSaveChoice_;
    if (!fileName_.isEmpty() && QFileInfo(fileName_).isAbsolute())
        return fileName_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return (!documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath()) +
           QLatin1Char('/');
}

void FilterDocument::SaveAs1Click()
{
    const FileDialogRequest request{QStringLiteral("Save As ") + fileName_, kFilterNameFilter, kFilterSuffix,
                                    saveAsStart()};
    const std::optional<QString> chosen = dialogs_.saveFileName(request);
    if (!chosen)
        return;
    if (!fitsShortString(*chosen))
        throw pathTooLong(*chosen);
    lastSaveChoice_ = *chosen;
    fileName_ = *chosen;
    view_.setCaption(QFileInfo(*chosen).fileName());
    SaveTheFile();
}

void FilterDocument::SaveTheFile()
{
    SaveStringGrid(view_.cells(), fileName_);
    attributes_.set(fileName_, FileAttribute::Archive);
    view_.setCaption(fileName_);
}

QByteArray lastFilterCaptionBytes(const QByteArray &content)
{
    const QByteArray text = paneText(content);
    QByteArray caption;
    caption.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            caption += "\r\n";
            ++i;
        } else if (c == '\r' || c == '\n') {
            caption += "\r\n";
        } else {
            caption += c;
        }
    }
    return caption;
}

// The last-filter file holds a path, so it is kept in the file-name encoding: the name read back
// reaches the same file.
void FilterDocument::restoreLastFilter()
{
    const QString path = dirs_.programFile(kLastFilterFileName);
    if (!fileExists(path))
        return;
    const QString caption =
        QFile::decodeName(lastFilterCaptionBytes(readWholeFile(path, FileErrors::Stream)));
    view_.setCaption(caption);
    // Too long a name is left out of the current name and not loaded, but kept in the caption, so
    // that the close writes it back whole. The rest of the creation goes on: it reads the settings.
    if (!fitsShortString(caption)) {
        dialogs_.showError(withFullStop(pathTooLong(caption).text()));
        return;
    }
    fileName_ = caption;
    if (fileExists(fileName_))
        loadIntoView(fileName_);
}

void FilterDocument::saveLastFilter()
{
    const QString caption = view_.caption();
    if (caption.isEmpty())
        return;
    writeFileAtomic(dirs_.programFile(kLastFilterFileName), QFile::encodeName(caption), FileErrors::Stream);
}
