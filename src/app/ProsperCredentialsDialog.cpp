// The credentials dialog: a form of four fields, the secret ones masked until the user reveals them.
#include "ProsperCredentialsDialog.h"

#include "account/ProsperCredentials.h"
#include "platform/AppError.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the four fields, the reveal box, the place line and a hidden error line, then fills the
// fields from the store's saved secrets. A store that cannot be read leaves the fields empty and
// shows its error, so the dialog still opens and a new set can be saved.
ProsperCredentialsDialog::ProsperCredentialsDialog(ProsperCredentials &store, QWidget *parent)
    : QDialog(parent), store_(store)
{
    setObjectName(QStringLiteral("ProsperCredentialsDialog"));
    setWindowTitle(QStringLiteral("Prosper Credentials"));
    setAccessibleName(windowTitle());

    // Each edit is owned by the dialog and findable by its object name; the client ID counts as
    // secret here, so it starts masked like the client secret and the password.
    auto field = [this](const char *name, const QString &accessibleName, bool secret) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAccessibleName(accessibleName);
        edit->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
        edit->setMinimumWidth(320);
        return edit;
    };
    clientIdEdit = field("ClientIdEdit", QStringLiteral("Client ID"), true);
    clientSecretEdit = field("ClientSecretEdit", QStringLiteral("Client secret"), true);
    usernameEdit = field("UsernameEdit", QStringLiteral("Login e-mail"), false);
    passwordEdit = field("PasswordEdit", QStringLiteral("Password"), true);
    // Secrets are not for the clipboard's history nor for an input method's memory.
    for (QLineEdit *edit : {clientIdEdit, clientSecretEdit, passwordEdit})
        edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);

    // Unmasks or masks the three secret fields together; the login e-mail is never masked, so it
    // is left out of the loop.
    revealBox = new QCheckBox(QStringLiteral("S&how the secrets"), this);
    revealBox->setObjectName(QStringLiteral("RevealBox"));
    connect(revealBox, &QCheckBox::toggled, this, [this](bool shown) {
        for (QLineEdit *edit : {clientIdEdit, clientSecretEdit, passwordEdit})
            edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });

    // Selectable so that the file path it may name can be copied.
    whereLabel = new QLabel(this);
    whereLabel->setObjectName(QStringLiteral("WhereLabel"));
    whereLabel->setWordWrap(true);
    whereLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Hidden until showError gets a non-empty text.
    errorLabel = new QLabel(this);
    errorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    errorLabel->setWordWrap(true);
    errorLabel->setAccessibleName(QStringLiteral("Error"));
    errorLabel->setStyleSheet(QStringLiteral("color: #b00020"));
    errorLabel->hide();

    auto *form = new QFormLayout;
    // The ampersand in each caption gives its Alt letter, and the buddy set below moves focus to
    // the matching field.
    const std::pair<const char *, QLineEdit *> rows[] = {{"Client &ID:", clientIdEdit},
                                                         {"Client &secret:", clientSecretEdit},
                                                         {"&Login e-mail:", usernameEdit},
                                                         {"&Password:", passwordEdit}};
    for (const auto &[caption, edit] : rows) {
        auto *label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(edit); // the Alt letter moves there
        form->addRow(label, edit);
    }
    // An empty caption puts the box in the fields' column, under the password.
    form->addRow(QString(), revealBox);

    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    // Save reaches the accept override below through the virtual call, so the dialog closes only
    // after the secrets are saved.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(whereLabel);
    layout->addWidget(errorLabel);
    layout->addWidget(buttons);

    try {
        // An empty result means nothing is saved yet, and the fields stay blank.
        if (const std::optional<ProsperSecrets> secrets = store_.readSecrets()) {
            clientIdEdit->setText(secrets->clientId);
            clientSecretEdit->setText(secrets->clientSecret);
            usernameEdit->setText(secrets->username);
            passwordEdit->setText(secrets->password);
        }
    } catch (const AppError &e) {
        showError(e.text());
    }
    // Runs after the read, so an error from the location replaces one from the read: showError
    // keeps only the last text.
    showWhere();
}

void ProsperCredentialsDialog::showWhere()
{
    try {
        const SecretLocation where = store_.location();
        // Said before anything is saved: where Save will put the secrets.
        whereLabel->setText(where.place == SecretPlace::Keyring
                                ? QStringLiteral("Kept in the desktop keyring.")
                                : QStringLiteral("Kept in %1, readable by you alone (no desktop keyring "
                                                 "answered).")
                                      .arg(where.describe()));
    } catch (const AppError &e) {
        whereLabel->clear();
        showError(e.text());
    }
    // Follows the text, so it is empty when the location could not be read.
    whereLabel->setAccessibleName(whereLabel->text());
}

void ProsperCredentialsDialog::showError(const QString &text)
{
    errorLabel->setText(text);
    errorLabel->setAccessibleDescription(text);
    // An empty text hides the line again.
    errorLabel->setVisible(!text.isEmpty());
}

void ProsperCredentialsDialog::accept()
{
    // Blanks around a pasted id, secret or e-mail are never part of it; a password is taken as typed.
    const ProsperSecrets secrets{clientIdEdit->text().trimmed(), clientSecretEdit->text().trimmed(),
                                 usernameEdit->text().trimmed(), passwordEdit->text()};
    // Any of the four left blank keeps the dialog open with this message and saves nothing.
    if (!secrets.complete()) {
        showError(QStringLiteral("Enter all four: client ID, client secret, login e-mail and password."));
        return;
    }
    try {
        try {
            // With AskFirst the store does not fall back to the file on its own; a keyring that
            // does not answer comes back as KeyringUnavailableError.
            store_.saveSecrets(secrets, ProsperCredentials::FileFallback::AskFirst);
        } catch (const KeyringUnavailableError &e) {
            // The dialog said the keyring: the file is another place, taken only when the user says so.
            showWhere();
            const QString question =
                QStringLiteral("The desktop keyring did not answer. Save the secrets in %1, readable by you "
                               "alone, instead?")
                    .arg(QDir::toNativeSeparators(store_.secretsFile()));
            // A set askFileFallback answers in place of the message box.
            const bool yes = askFileFallback
                                 ? askFileFallback(question)
                                 : QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
            if (!yes) {
                showError(e.text() + QLatin1Char('.'));
                return;
            }
            // Saved again only after the user said yes, this time without AskFirst. An error here
            // goes to the outer catch.
            store_.saveSecrets(secrets);
        }
    } catch (const AppError &e) {
        // Refreshes the place line, since the failed save may have changed where the store would
        // put the secrets.
        showWhere();
        showError(e.text());
        return;
    }
    // Reached only when one of the saves succeeded.
    QDialog::accept();
}
