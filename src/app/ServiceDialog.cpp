// The service dialog: two choices, what each means, OK and Cancel.
#include "ServiceDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// Opens with the button of `current` checked, so one of the two is always checked at the start;
// `where` is shown as given, whether it is the address or a read error.
ServiceDialog::ServiceDialog(ServiceKind current, const QString &where, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ServiceDialog"));
    setWindowTitle(QStringLiteral("Service"));
    // The accessible name is the title just set, so a screen reader names the dialog by it.
    setAccessibleName(windowTitle());

    auto *intro = new QLabel(
        QStringLiteral("The marketplace the companion tools buy at. The choice is kept in Companion.cfg "
                       "beside the program; its other lines stay as they are."),
        this);
    intro->setWordWrap(true);
    lendingClubButton = new QRadioButton(QStringLiteral("&Lending Club (the API key in the settings)"), this);
    lendingClubButton->setObjectName(QStringLiteral("LendingClubButton"));
    prosperButton =
        new QRadioButton(QStringLiteral("&Prosper (signed in with Prosper > Credentials...)"), this);
    prosperButton->setObjectName(QStringLiteral("ProsperButton"));
    // The group keeps the two buttons exclusive: checking one unchecks the other, so chosen()
    // reads a single choice.
    auto *group = new QButtonGroup(this);
    group->addButton(lendingClubButton);
    group->addButton(prosperButton);
    (current == ServiceKind::Prosper ? prosperButton : lendingClubButton)->setChecked(true);

    whereLabel = new QLabel(where, this);
    whereLabel->setObjectName(QStringLiteral("WhereLabel"));
    whereLabel->setWordWrap(true);
    // The address or error can be selected and copied with mouse or keyboard, but not edited.
    whereLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK and Cancel only close the dialog: nothing is written here, and chosen() is what is left
    // to read afterwards.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(lendingClubButton);
    layout->addWidget(prosperButton);
    layout->addWidget(whereLabel);
    layout->addWidget(buttons);
}

ServiceKind ServiceDialog::chosen() const
{
    // Anything but a checked Prosper button counts as Lending Club.
    return prosperButton->isChecked() ? ServiceKind::Prosper : ServiceKind::LendingClub;
}
