// The "File" menu as logic: the current filter file name, Open, Save, Save As and the last-filter file.
#pragma once

#include "GridCells.h"
#include "platform/Directories.h"
#include "platform/Seams.h"

#include <QByteArray>
#include <QString>

// What the document needs of the main window: the criteria grid's cells, the caption and the
// heading reset.
class FilterDocumentView
{
public:
    virtual ~FilterDocumentView() = default;
    virtual GridCells cells() const = 0;
    virtual void setCells(const GridCells &cells) = 0;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual void MyHeadings() = 0; // the fixed headings into row 0
};

inline const QString kLastFilterFileName = QStringLiteral("LcLastFilter.cfg");
inline const QString kFilterNameFilter = QStringLiteral("Filter Files (*.flt)");
inline const QString kFilterSuffix = QStringLiteral("flt");

// Every command runs to its end or throws AppError, which the caller's guard shows; what a command
// changed before the error stays changed.
class FilterDocument
{
public:
    FilterDocument(FilterDocumentView &view, UserDialogs &dialogs, FileAttributes &attributes,
                   Directories dirs);

    // The current filter file name: a short string, empty at start, never a cut path.
    const QString &fileName() const { return fileName_; }

    // Asks for a filter file and loads it; the name and caption become the chosen path. Cancelled, or
    // a path longer than a short string (refused with an error): nothing changes.
    void Open1Click();
    // Saves to the current name, asking "Overwrite <name> " first when the file exists; an empty
    // name runs "Save As".
    void Save1Click();
    // Asks for a name (title "Save As " + current name) and saves there without asking. A path longer
    // than a short string is refused with an error: nothing changes and nothing is written.
    void SaveAs1Click();
    // Writes the grid to the current name, marks the file archive, shows the name as the caption.
    void SaveTheFile();

    // Creation step: LcLastFilter.cfg in the program directory names the filter to load again. A name
    // longer than a short string shows as the caption only: the error is shown here, the name stays
    // empty, nothing is loaded, and the creation goes on.
    void restoreLastFilter();
    // Closing step: the caption into LcLastFilter.cfg, unless it is empty.
    void saveLastFilter();

private:
    void loadIntoView(const QString &path);

    FilterDocumentView &view_;
    UserDialogs &dialogs_;
    FileAttributes &attributes_;
    Directories dirs_;
    QString fileName_;
    // Each dialog opens on the file last confirmed in it during this run.
    QString lastOpenChoice_;
    QString lastSaveChoice_;

    QString saveAsStart() const;
};

// The whole content of a last-filter file as a caption text: a lone CR or LF becomes CR LF.
QByteArray lastFilterCaptionBytes(const QByteArray &content);
