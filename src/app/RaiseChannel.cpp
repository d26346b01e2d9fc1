// The raise channel between a second start and the running program.
#include "RaiseChannel.h"

#include "platform/LocalPeer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace {

const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaisedAnswer = "raised\n";
constexpr int kRequestWaitMs = 2000;

QString channelFolder()
{
    // Qt makes the runtime directory the user's alone (0700) or refuses it.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/quorvane");
}

// Only the user who runs the program may ask it for anything.
bool peerIsThisUser(const QLocalSocket *socket)
{
    return socketPeerIsThisUser(socket->socketDescriptor());
}

} // namespace

QString raiseChannelPath(const Directories &dirs)
{
    // One channel per program folder: programs in other folders run on their own.
    const QByteArray folder = QDir(dirs.program).canonicalPath().toUtf8();
    return channelFolder() + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16));
}

bool askRunningProgramToRaise(const Directories &dirs, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(raiseChannelPath(dirs));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer == kRaisedAnswer;
}

void bringToFront(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

RaiseListener::RaiseListener(const Directories &dirs, QObject *parent) : QObject(parent)
{
    const QString folder = channelFolder();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = raiseChannelPath(dirs);
    // The caller holds the folder's lock, so a socket already there was left by a program that ended.
    QLocalServer::removeServer(path);
    // Without the channel a second start is still refused; it only cannot bring this one forward.
    if (server_->listen(path))
        connect(server_, &QLocalServer::newConnection, this, &RaiseListener::accept);
}

bool RaiseListener::isListening() const
{
    return server_->isListening();
}

QString RaiseListener::path() const
{
    return server_->fullServerName();
}

void RaiseListener::accept()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            continue;
        }
        auto *request = new QByteArray;
        connect(socket, &QObject::destroyed, [request] { delete request; });
        auto read = [this, socket, request] {
            *request += socket->read(kRaiseRequest.size() - request->size());
            if (request->size() < kRaiseRequest.size())
                return;
            if (*request == kRaiseRequest) {
                emit raiseRequested();
                socket->write(kRaisedAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        if (socket->bytesAvailable() > 0)
            read();
        // A peer that never says anything is not waited for.
        QTimer::singleShot(kRequestWaitMs, socket, [socket] { socket->abort(); });
    }
}
