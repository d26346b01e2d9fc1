// The real message boxes and file dialogs.
#pragma once

#include "platform/Seams.h"

#include <QList>
#include <QPointer>

class QFileDialog;
class QWidget;

class QtDialogs : public UserDialogs
{
public:
    QtDialogs();
    ~QtDialogs() override;

    void showError(const QString &text) override;
    void postError(const QString &text) override;
    void showInformation(const QString &text) override;
    bool askYesNo(const QString &text) override;
    std::optional<QString> openFileName(const FileDialogRequest &request) override;
    std::optional<QString> saveFileName(const FileDialogRequest &request) override;

private:
    std::optional<QString> runFileDialog(QFileDialog *&dialog, bool save, const FileDialogRequest &request);
    static QWidget *owner();

    // Created once and kept, so that each dialog remembers its last confirmed file for the whole run.
    QFileDialog *openDialog_ = nullptr;
    QFileDialog *saveDialog_ = nullptr;
    QList<QPointer<QWidget>> postedBoxes_; // each deletes itself when closed
};
