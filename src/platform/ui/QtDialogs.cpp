// Message boxes and file dialogs over Qt Widgets.
#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

QtDialogs::QtDialogs() = default;

QtDialogs::~QtDialogs()
{
    // Both file dialogs are made without a parent, so nothing else deletes them.
    delete openDialog_;
    delete saveDialog_;
    // Boxes already closed were deleted through WA_DeleteOnClose; their QPointer reads null, and
    // deleting null does nothing.
    for (const QPointer<QWidget> &box : std::as_const(postedBoxes_))
        delete box.data();
}

QWidget *QtDialogs::owner()
{
    // Only a visible active window becomes the owner. Otherwise the box has no parent and is
    // placed on its own.
    QWidget *active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

void QtDialogs::showError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, owner());
    // A box with no window of ours behind it (a refused start) must not open behind another program.
    if (!box.parentWidget())
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec runs a nested event loop until the box is closed, so timers and other events keep
    // running meanwhile.
    box.exec();
}

void QtDialogs::postError(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                                owner());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Unlike showError, the box returns at once and does not block the window behind it.
    box->setModal(false);
    // Pointers of boxes closed meanwhile are dropped here, so the list holds only open boxes.
    postedBoxes_.removeAll(nullptr);
    postedBoxes_.append(box);
    box->show();
}

void QtDialogs::showInformation(const QString &text)
{
    QMessageBox::information(owner(), QApplication::applicationName(), text);
}

bool QtDialogs::askYesNo(const QString &text)
{
    return QMessageBox::warning(owner(), QApplication::applicationName(), text,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::runFileDialog(QFileDialog *&dialog, bool save,
                                                const FileDialogRequest &request)
{
    // The dialog is made on first use and kept. Later calls reuse it with the state it was left
    // in, such as the folder last shown.
    if (!dialog) {
        dialog = new QFileDialog;
        dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Neither dialog asks about replacing, and the open dialog takes a name that does not exist yet.
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    }
    dialog->setWindowTitle(request.title);
    dialog->setNameFilter(request.nameFilter);
    dialog->setDefaultSuffix(request.defaultSuffix);
    // An empty initialFile leaves the selection from the dialog's previous use.
    if (!request.initialFile.isEmpty())
        dialog->selectFile(request.initialFile);
    // A cancel, or an accept with nothing selected, gives no name.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::openFileName(const FileDialogRequest &request)
{
    // The pointer is passed by reference, so the open and save dialogs each keep their own
    // instance between calls.
    return runFileDialog(openDialog_, false, request);
}

std::optional<QString> QtDialogs::saveFileName(const FileDialogRequest &request)
{
    return runFileDialog(saveDialog_, true, request);
}
