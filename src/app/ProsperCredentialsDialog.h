// The four secrets Prosper's tools sign in with, entered and kept where ProsperCredentials keeps them.
#pragma once

#include <QDialog>
#include <functional>

class ProsperCredentials;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class ProsperCredentialsDialog : public QDialog
{
    Q_OBJECT

public:
    // Fills the fields from the store; a store that cannot be read shows its error and leaves them empty.
    explicit ProsperCredentialsDialog(ProsperCredentials &store, QWidget *parent = nullptr);

    // Save: stores the four (the tokens of the old login go) and closes; an error of the store is shown
    // here, the dialog stays open and keeps what was entered.
    void accept() override;

    // Asked when the keyring, which the dialog said would keep the secrets, does not answer at the save:
    // true lets them go into the owner-only file. A message box unless a test answers.
    std::function<bool(const QString &question)> askFileFallback;

    QLineEdit *clientIdEdit = nullptr;
    QLineEdit *clientSecretEdit = nullptr;
    QLineEdit *usernameEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QCheckBox *revealBox = nullptr;
    QLabel *whereLabel = nullptr;
    QLabel *errorLabel = nullptr;
    QDialogButtonBox *buttons = nullptr;

private:
    void showWhere();
    void showError(const QString &text);

    ProsperCredentials &store_;
};
