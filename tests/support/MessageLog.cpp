// One message handler for the whole test program, in front of the one Qt had.
#include "MessageLog.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>
#include <utility>

namespace {

QMutex recordedLock;
QStringList recorded;
QtMessageHandler previousHandler = nullptr;

// Qt may log from its own threads (D-Bus, keychain jobs).
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        const QMutexLocker locker(&recordedLock);
        recorded << text;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

void recordMessages()
{
    previousHandler = qInstallMessageHandler(recordMessage);
}

QStringList takeRecordedMessages()
{
    const QMutexLocker locker(&recordedLock);
    return std::exchange(recorded, {});
}
