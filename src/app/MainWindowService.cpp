// The service the companion tools use, as the main window follows it: the line under the grid, the
// grid's lists, the settings' captions and the fields Prosper does not use, Prosper's menu, and the
// Service dialog that writes the choice into Companion.cfg.
#include "MainWindow.h"

#include "BacktestWindow.h"
#include "ServiceDialog.h"
#include "filter/ui/CriteriaGrid.h"
#include "platform/AppError.h"
#include "platform/ui/StatusIndicator.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace {

// What the settings are for with Prosper; the amounts read as with Lending Club and keep their own.
struct ProsperField
{
    const char *label;
    const char *field;
    bool used;
    const char *caption;
    const char *hint;
};

constexpr ProsperField kProsperFields[] = {
    {"Label1", "Edit1", false, "API key: not used with Prosper",
     "Prosper signs in with what Prosper > Credentials... keeps; this line is sent nowhere"},
    {"Label5", "Edit2", true, "Account number: only shown; the sign-in names the account",
     "Numeric. With Prosper the account is its sign-in (client id and login): the order journal and the "
     "buyer lock follow it, whatever this line says. Your Prosper account number is a good choice"},
    {"Label6", "Edit3", false, "API version: not used with Prosper", "Not used with Prosper"},
    {"Label7", "Edit4", false, "Portfolio number: not used with Prosper", "Prosper keeps no portfolios"},
};

} // namespace

ServiceKind TDemoForm::serviceInUse() const
{
    return companion_ ? companion_->kind : ServiceKind::LendingClub;
}

// The grid's lists, the service line and the Prosper menu all follow the same reading.
void TDemoForm::readCompanionService()
{
    try {
        companion_ = companionService(services_.dirs);
        companionError_.clear();
    } catch (const AppError &error) {
        companion_.reset();
        companionError_ = error.text();
    }
}

// The lists the grid offers follow the service the tools speak to. A Companion.cfg that cannot be read
// leaves Lending Club's lists and says why; the tools refuse to run with it, so nothing is bought by it.
void TDemoForm::showCompanionService()
{
    xg->setService(serviceInUse());
    if (backtest_)
        backtest_->filterChanged(); // the grid's words are read as the other service's now
    const QString line = companion_
                             ? QStringLiteral("Service: %1, %2")
                                   .arg(serviceKindTitle(companion_->kind), serviceName(companion_->base))
                             : QStringLiteral("Service: %1").arg(companionError_);
    ServiceLabel->setText(line);
    ServiceLabel->setToolTip(line); // the whole line, where a long error does not fit
    ServiceLabel->setAccessibleDescription(line);
}

// With Prosper the settings it does not use are disabled and say so, and the account indicator is
// the sign-in's; with Lending Club every caption and hint is its own again.
void TDemoForm::showServiceFields()
{
    if (lendingClubTexts_.isEmpty()) {
        for (const ProsperField &texts : kProsperFields) {
            auto *label = findChild<QLabel *>(QString::fromLatin1(texts.label));
            auto *field = findChild<QLineEdit *>(QString::fromLatin1(texts.field));
            Q_ASSERT(label && field);
            lendingClubTexts_.append({label, field, label->text(), field->toolTip()});
        }
    }
    const bool prosper = serviceInUse() == ServiceKind::Prosper;
    for (qsizetype i = 0; i < lendingClubTexts_.size(); ++i) {
        const FieldTexts &own = lendingClubTexts_.at(i);
        const ProsperField &other = kProsperFields[i];
        own.label->setText(prosper ? QString::fromLatin1(other.caption) : own.caption);
        own.label->adjustSize();
        own.field->setToolTip(prosper ? QString::fromLatin1(other.hint) : own.hint);
        own.field->setEnabled(!prosper || other.used);
        own.field->setAccessibleName(own.label->text().trimmed());
        own.field->setAccessibleDescription(own.field->toolTip());
    }
    CheckBox2->setAccessibleName(prosper ? QStringLiteral("Prosper sign-in check")
                                         : QStringLiteral("Account number check"));
}

// Prosper's own menu, after all the others, while Companion.cfg names Prosper; a Companion.cfg that
// cannot be read is reported by the tools that need it, not here.
void TDemoForm::updateProsperMenu()
{
    auto *menu = menuBar()->findChild<QMenu *>(QStringLiteral("Prosper1"), Qt::FindDirectChildrenOnly);
    const bool wanted = serviceInUse() == ServiceKind::Prosper;
    if (menu && !wanted) {
        delete findChild<QAction *>(QStringLiteral("Credentials1"), Qt::FindDirectChildrenOnly);
        delete menu;
    }
    if (menu || !wanted)
        return;
    QMenu *prosper = menuBar()->addMenu(QStringLiteral("P&rosper"));
    prosper->setObjectName(QStringLiteral("Prosper1"));
    prosper->setAccessibleName(QStringLiteral("Prosper"));
    addItem(prosper, "Credentials1", QStringLiteral("&Credentials..."), &TDemoForm::Credentials1Click,
            QStringLiteral("The client ID and secret, login and password the tools sign in with"));
    prosper->setToolTipsVisible(true);
}

// Reads Companion.cfg again and brings the window in line with it. A check that said OK for one
// service says nothing of the other.
void TDemoForm::followCompanionService()
{
    const ServiceKind before = serviceInUse();
    const QString shownBefore = ServiceLabel->text();
    readCompanionService();
    showCompanionService();
    clearUnusedIndicators();
    if (ServiceLabel->text() == shownBefore && serviceInUse() == before)
        return;
    updateProsperMenu();
    showServiceFields();
    if (serviceInUse() != before) {
        for (StatusIndicator *account : {CheckBox1, CheckBox2, CheckBox3})
            account->setOk(false);
    }
}

// A field the service does not use was tested by nothing: its indicator is never ticked, whatever a check
// of another service said before Companion.cfg changed.
void TDemoForm::clearUnusedIndicators()
{
    if (serviceInUse() != ServiceKind::Prosper)
        return;
    for (StatusIndicator *unused : {CheckBox1, CheckBox3}) // the API key's and the portfolio's
        unused->setOk(false);
}

// Back from an editor that changed Companion.cfg, the window shows the service the tools will speak to. Not
// in the middle of a handler (its message box closing activates the window): the handler judges by the
// reading it began with.
void TDemoForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && handling_ == 0)
        followCompanionService();
}

void TDemoForm::Service1Click()
{
    runGuarded([this] {
        followCompanionService(); // a hand edit since the last reading counts
        ServiceDialog dialog(serviceInUse(), ServiceLabel->text(), this);
        if (runServiceDialog)
            runServiceDialog(dialog);
        else
            dialog.exec();
        if (dialog.result() != QDialog::Accepted)
            return;
        chooseCompanionService(services_.dirs, dialog.chosen());
        followCompanionService();
    });
}
