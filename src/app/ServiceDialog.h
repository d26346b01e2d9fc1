// The choice of the marketplace the companion tools speak to, kept in Companion.cfg.
#pragma once

#include "platform/ServiceKind.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QRadioButton;

class ServiceDialog : public QDialog
{
    Q_OBJECT

public:
    // Starts on the service in use; where names the address, or why Companion.cfg cannot be read.
    ServiceDialog(ServiceKind current, const QString &where, QWidget *parent = nullptr);

    ServiceKind chosen() const;

    QRadioButton *lendingClubButton = nullptr;
    QRadioButton *prosperButton = nullptr;
    QLabel *whereLabel = nullptr;
    QDialogButtonBox *buttons = nullptr;
};
