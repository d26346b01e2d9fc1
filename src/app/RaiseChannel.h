// How a second start brings the running program to the front: a local socket of the running program,
// one per user and program folder, that only the same user can reach.
#pragma once

#include "platform/Directories.h"

#include <QObject>

class QLocalServer;
class QWidget;

// The socket's path: in a folder of the user's runtime directory that only the user may enter.
QString raiseChannelPath(const Directories &dirs);

// Asks the program running from the same folder to come to the front; true once it says it did.
bool askRunningProgramToRaise(const Directories &dirs, int timeoutMs = 2000);

// Brings a window to the front as the user left it: restored when minimised, a maximised one stays so.
void bringToFront(QWidget *window);

// The running program's end of the channel; it answers each request once raiseRequested() has run.
class RaiseListener : public QObject
{
    Q_OBJECT

public:
    explicit RaiseListener(const Directories &dirs, QObject *parent = nullptr);
    bool isListening() const;
    QString path() const;

signals:
    void raiseRequested();

private:
    void accept();
    QLocalServer *server_ = nullptr;
};
