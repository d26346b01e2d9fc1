// The Prosper credentials dialog over a real store of owner-only files (no keyring), and its menu.
#include "FakeRig.h"
#include "MainControls.h"
#include "MessageLog.h"
#include "account/ProsperCredentials.h"
#include "account/ServiceSettings.h"
#include "app/MainWindow.h"
#include "app/ProsperCredentialsDialog.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

namespace {

const ProsperSecrets kSaved{QStringLiteral("cid-saved-41"), QStringLiteral("csec-saved-42"),
                            QStringLiteral("saved@example.org"), QStringLiteral("pw-saved-43")};
const ProsperSecrets kTyped{QStringLiteral("cid-typed-51"), QStringLiteral("csec-typed-52"),
                            QStringLiteral("typed@example.org"), QStringLiteral(" pw typed 53 ")};

// The order is client ID, client secret, username, password. shown() reads the edits in the same
// order, so the two lists compare element by element.
QStringList texts(const ProsperSecrets &s)
{
    return {s.clientId, s.clientSecret, s.username, s.password};
}

void type(ProsperCredentialsDialog &dialog, const ProsperSecrets &s)
{
    // Each edit is paired with its text in the same order texts() uses.
    const std::pair<QLineEdit *, QString> fields[] = {{dialog.clientIdEdit, s.clientId},
                                                      {dialog.clientSecretEdit, s.clientSecret},
                                                      {dialog.usernameEdit, s.username},
                                                      {dialog.passwordEdit, s.password}};
    for (const auto &[edit, text] : fields) {
        // Selecting everything first makes the typed text replace what the dialog loaded rather
        // than add to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
}

QStringList shown(const ProsperCredentialsDialog &dialog)
{
    return {dialog.clientIdEdit->text(), dialog.clientSecretEdit->text(), dialog.usernameEdit->text(),
            dialog.passwordEdit->text()};
}

} // namespace

class TestProsperCredentialsDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // Counts the stores made so far, so each case gets its own folder under dir_: the first call
    // names store1, the next store2.
    int folders_ = 0;

    // A store of its own per case, the files alone.
    ProsperCredentials::Options freshStore()
    {
        // The folder is only named here, not created, so storeErrorShownNothingLost can put a
        // plain file at that path first. Keyring::Skip keeps every case on the files alone.
        return {dir_.filePath(QStringLiteral("store%1").arg(++folders_)), ProsperCredentials::Keyring::Skip,
                1000};
    }

private slots:
    // Recording starts once for the whole run, so cleanup can inspect what every case logged.
    void initTestCase() { recordMessages(); }

    // Runs after each case and each data row. A logged message that contains any of the eight
    // strings of kSaved or kTyped fails that case.
    void cleanup()
    {
        for (const QString &message : takeRecordedMessages()) {
            for (const QString &secret : texts(kSaved) + texts(kTyped))
                QVERIFY2(!message.contains(secret), "a message holds a secret");
        }
    }

    // The saved values load into the edits, and the location label names the secrets file. The
    // client ID, client secret and password are masked and the username is not. The reveal box
    // switches the masking off and back on.
    void secretsMaskedUntilRevealed()
    {
        const ProsperCredentials::Options options = freshStore();
        ProsperCredentials store(options);
        store.saveSecrets(kSaved);
        ProsperCredentialsDialog dialog(store);
        dialog.show();
        QCOMPARE(shown(dialog), texts(kSaved));
        // The label shows the path with native separators, for example backslashes on Windows, so
        // the expected path is converted the same way.
        QVERIFY(dialog.whereLabel->text().contains(QDir::toNativeSeparators(store.secretsFile())));
        QVERIFY(dialog.errorLabel->isHidden());

        // The client ID counts as a secret here; only the username is shown plainly.
        QLineEdit *secret[] = {dialog.clientIdEdit, dialog.clientSecretEdit, dialog.passwordEdit};
        for (QLineEdit *edit : secret)
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.usernameEdit->echoMode(), QLineEdit::Normal);
        // Two clicks check that the box toggles in both directions rather than only unmasking.
        dialog.revealBox->click();
        for (QLineEdit *edit : secret)
            QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        dialog.revealBox->click();
        for (QLineEdit *edit : secret)
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
    }

    // Four rows cross saving against cancelling with mouse against keyboard.
    void saveStoresCancelDoesNot_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("byKey");
        QTest::addRow("Save button") << true << false;
        QTest::addRow("Enter") << true << true;
        QTest::addRow("Cancel button") << false << false;
        QTest::addRow("Escape") << false << true;
    }

    void saveStoresCancelDoesNot()
    {
        QFETCH(bool, save);
        QFETCH(bool, byKey);
        const ProsperCredentials::Options options = freshStore();
        ProsperCredentials store(options);
        store.saveSecrets(kSaved);
        // Tokens are saved beside the secrets so the last check can tell whether saving new
        // secrets removed them.
        const ProsperTokens tokens{"acc", "ref", QDateTime::currentDateTimeUtc().addSecs(3600),
                                   QDateTime::currentDateTimeUtc().addDays(1)};
        store.saveTokens(tokens);
        ProsperCredentialsDialog dialog(store);
        dialog.show();
        // Key clicks are sent only once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        type(dialog, kTyped);
        // The keys go to the password edit, the last field typed into, so the dialog's default and
        // escape handling must close it.
        if (byKey)
            QTest::keyClick(dialog.passwordEdit, save ? Qt::Key_Return : Qt::Key_Escape);
        else
            dialog.buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Cancel)->click();

        // Polls until the dialog hides, in case closing happens after the click returns.
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), save ? QDialog::Accepted : QDialog::Rejected);
        // A second store over the same options reads what is on disk, not anything the first store
        // still holds.
        const std::optional<ProsperSecrets> now = ProsperCredentials(options).readSecrets();
        QVERIFY(now);
        // The id, secret and e-mail as typed; the password too, blanks and all.
        QCOMPARE(texts(*now), texts(save ? kTyped : kSaved));
        QCOMPARE(store.loadTokens().has_value(), !save); // the old login's tokens go with it
    }

    void storeErrorShownNothingLost_data()
    {
        QTest::addColumn<bool>("blockFolder");
        // An empty field means no edit is emptied.
        QTest::addColumn<QString>("field"); // emptied before saving
        QTest::addColumn<QString>("error");
        QTest::addRow("the store's folder is a file") << true << QString() << "is not a folder";
        QTest::addRow("password left empty") << false << "PasswordEdit"
                                             << "Enter all four";
        QTest::addRow("client ID only blanks") << false << "ClientIdEdit"
                                               << "Enter all four";
    }

    void storeErrorShownNothingLost()
    {
        QFETCH(bool, blockFolder);
        QFETCH(QString, field);
        QFETCH(QString, error);
        const ProsperCredentials::Options options = freshStore();
        if (blockFolder) {
            // Opening the QFile for writing creates an empty file where the store's folder should
            // be. It closes when blocker leaves this block.
            QFile blocker(options.folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        ProsperCredentials store(options);
        ProsperCredentialsDialog dialog(store);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        type(dialog, kTyped);
        if (!field.isEmpty()) {
            // The field names are the edits' object names, found by findChild.
            auto *edit = dialog.findChild<QLineEdit *>(field);
            edit->selectAll();
            // For the client ID, three spaces replace the selection. For the password, an empty
            // string types nothing, and the Delete below clears the selected text.
            QTest::keyClicks(edit,
                             field == QLatin1String("ClientIdEdit") ? QStringLiteral("   ") : QString());
            if (field != QLatin1String("ClientIdEdit"))
                QTest::keyClick(edit, Qt::Key_Delete);
        }
        // Captured just before saving, to prove a failed save leaves every field as the user left
        // it.
        const QStringList entered = shown(dialog);
        dialog.buttons->button(QDialogButtonBox::Save)->click();

        // A failed save keeps the dialog open, with the error shown in it.
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.errorLabel->isVisible());
        QVERIFY2(dialog.errorLabel->text().contains(error), qPrintable(dialog.errorLabel->text()));
        QCOMPARE(shown(dialog), entered);
        // A fresh store over the same options still reports its place as a file after the failure.
        QCOMPARE(ProsperCredentials(options).location().place, SecretPlace::File);
        // In the two rows that leave a field empty, nothing was written, so the store reads no
        // secrets.
        if (!blockFolder)
            QCOMPARE(store.readSecrets(), std::nullopt);
    }

    // A store that refuses its file (readable by others) says why and leaves the fields empty.
    void unreadableStoreSaysWhy()
    {
        ProsperCredentials store(freshStore());
        store.saveSecrets(kSaved);
        // Adding ReadOther makes the file readable by others, so it is no longer owner-only.
        QVERIFY(QFile::setPermissions(store.secretsFile(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        ProsperCredentialsDialog dialog(store);
        dialog.show();
        QVERIFY(dialog.errorLabel->isVisible());
        QVERIFY2(dialog.errorLabel->text().contains(QLatin1String("chmod 600")),
                 qPrintable(dialog.errorLabel->text()));
        // QStringList(4) is four empty strings, one for each edit.
        QCOMPARE(shown(dialog), QStringList(4));
    }

    // Companion.cfg naming Prosper adds the menu after all the others; its item opens the dialog.
    // Anything else keeps the menu bar as it was.
    void menuOpensTheDialog_data()
    {
        QTest::addColumn<QByteArray>("companionCfg"); // empty: no file
        QTest::addColumn<bool>("menu");
        // The line ends in CRLF, the form the dialog tests elsewhere expect the file to take.
        QTest::addRow("Prosper named") << QByteArray("service=prosper\r\n") << true;
        QTest::addRow("Lending Club named") << QByteArray("service=lendingclub\r\n") << false;
        QTest::addRow("no Companion.cfg") << QByteArray() << false;
        QTest::addRow("Companion.cfg that cannot be used") << QByteArray("service=other\r\n") << false;
    }

    void menuOpensTheDialog()
    {
        QFETCH(QByteArray, companionCfg);
        QFETCH(bool, menu);
        // The form is built after Companion.cfg is written, so the menu bar it sets up reflects
        // the file.
        FakeRig rig;
        if (!companionCfg.isEmpty()) {
            QFile cfg(rig.dirs.programFile(kCompanionSettingsFile));
            QVERIFY(cfg.open(QIODevice::WriteOnly));
            cfg.write(companionCfg);
        }
        TDemoForm form(rig.services, rig.runner);
        const MainControls ui(form);
        // Even an unusable Companion.cfg raises no error box here.
        QVERIFY(rig.dialogs.errors.isEmpty());
        if (!menu) {
            QVERIFY(!ui.Prosper1 && !ui.Credentials1);
            // Without the Prosper menu, History1 stays the last menu.
            QCOMPARE(form.menuBar()->actions().last(), ui.History1);
            return;
        }
        const ProsperCredentials::Options options = freshStore();
        ProsperCredentials(options).saveSecrets(kSaved);
        // The menu item builds its store through this factory, which opens the store just filled
        // with kSaved.
        form.credentialsStore = [options] { return std::make_unique<ProsperCredentials>(options); };

        QVERIFY(ui.Prosper1);
        QCOMPARE(form.menuBar()->actions().last(), ui.Prosper1->menuAction());
        // Collects each menu's mnemonic. The set is as large as the menu list only if no two menus
        // share an access letter; two menus without a mnemonic would also collapse into one empty
        // sequence.
        QSet<QKeySequence> letters;
        for (QAction *item : form.menuBar()->actions())
            letters << QKeySequence::mnemonic(item->text());
        QCOMPARE(letters.size(), form.menuBar()->actions().size());
        // Screen readers must see the new menu as the last child of the bar, named Prosper.
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(form.menuBar());
        QCOMPARE(bar->child(bar->childCount() - 1)->text(QAccessible::Name), QStringLiteral("Prosper"));

        QStringList seen;
        // This hook runs in place of the modal dialog. It records what the edits hold and checks
        // the password is masked, so trigger() returns without user input.
        form.runCredentialsDialog = [&seen](ProsperCredentialsDialog &dialog) {
            seen = shown(dialog);
            QCOMPARE(dialog.passwordEdit->echoMode(), QLineEdit::Password);
        };
        ui.Credentials1->trigger();
        QCOMPARE(seen, texts(kSaved));
        QVERIFY(rig.dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(TestProsperCredentialsDialog)
#include "tst_prospercredentialsdialog.moc"
