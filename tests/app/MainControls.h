// The main window's controls, found by the object names the window gives them.
#pragma once

#include "app/ClickableLabel.h"
#include "filter/ui/CriteriaGrid.h"
#include "platform/ui/StatusIndicator.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

struct MainControls
{
    // Keeps only a reference, so the window must outlive this object; every lookup runs during
    // construction, through the member initializers below.
    explicit MainControls(QWidget &window) : window(window) {}

    // Fails the test at once when the window has no control of that name and kind.
    template <typename T> T *find(const char *name) const
    {
        // findChild searches children at any depth, and when two objects share a name, which one
        // it returns is not fixed.
        T *found = window.findChild<T *>(QString::fromLatin1(name));
        // qFatal aborts the whole test process, so the tests after this one in the run do not run
        // either.
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // Members initialize in declaration order, so this must stay above the controls: their
    // initializers call find, which would otherwise read an unbound reference.
    QWidget &window;
    CriteriaGrid *xg = find<CriteriaGrid>("xg");
    QPlainTextEdit *Memo1 = find<QPlainTextEdit>("Memo1");
    QPlainTextEdit *Memo2 = find<QPlainTextEdit>("Memo2");
    QPlainTextEdit *Memo3 = find<QPlainTextEdit>("Memo3");
    QPlainTextEdit *Memo4 = find<QPlainTextEdit>("Memo4");
    QPlainTextEdit *Memo5 = find<QPlainTextEdit>("Memo5");
    QLineEdit *Edit1 = find<QLineEdit>("Edit1");
    QLineEdit *Edit2 = find<QLineEdit>("Edit2");
    QLineEdit *Edit3 = find<QLineEdit>("Edit3");
    QLineEdit *Edit4 = find<QLineEdit>("Edit4");
    QLineEdit *Edit5 = find<QLineEdit>("Edit5");
    QLineEdit *Edit6 = find<QLineEdit>("Edit6");
    ClickableLabel *Panel1 = find<ClickableLabel>("Panel1");
    StatusIndicator *CheckBox1 = find<StatusIndicator>("CheckBox1");
    StatusIndicator *CheckBox2 = find<StatusIndicator>("CheckBox2");
    StatusIndicator *CheckBox3 = find<StatusIndicator>("CheckBox3");
    StatusIndicator *CheckBox4 = find<StatusIndicator>("CheckBox4");
    StatusIndicator *CheckBox5 = find<StatusIndicator>("CheckBox5");
    StatusIndicator *CheckBox6 = find<StatusIndicator>("CheckBox6");
    QLabel *WaitLabel = find<QLabel>("WaitLabel");
    QLabel *ServiceLabel = find<QLabel>("ServiceLabel");
    QLabel *FilterNote = find<QLabel>("FilterNote");
    QAction *Summary2 = find<QAction>("Summary2");
    QAction *About1 = find<QAction>("About1");
    QAction *History1 = find<QAction>("History1");
    // With service=prosper in Companion.cfg only.
    QMenu *Prosper1 = window.findChild<QMenu *>(QStringLiteral("Prosper1"));
    // Looked up without find, so it is null rather than fatal when the window lacks it.
    QAction *Credentials1 = window.findChild<QAction *>(QStringLiteral("Credentials1"));
};
