#include "Startup.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcStartup, "velumo.startup")

namespace velumo {

StartupDecision decideStartup(IInstanceLock& lock, IInstanceClient& client, bool hasFile,
                              const StartupTiming& timing) {
    const IInstanceLock::Result first = lock.tryAcquire();
    if (first != IInstanceLock::Result::AlreadyExists)
        return {true, first == IInstanceLock::Result::Acquired};

    if (!client.connectToRunning()) {
        qCInfo(lcStartup) << "another player holds the lock but does not answer; ending";
        return {false, false};
    }
    if (!hasFile) {
        client.send(InstanceMessage::Raise);
        return {false, false};
    }

    if (!client.send(InstanceMessage::Close) || !client.waitForPeerGone(timing.handOverWaitMs))
        qCWarning(lcStartup) << "the running player did not close; starting beside it";

    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const IInstanceLock::Result r = lock.tryAcquire();
        if (r == IInstanceLock::Result::Acquired)
            return {true, true};
        if (r == IInstanceLock::Result::Failed || waited.elapsed() >= timing.lockRetryMs)
            return {true, false};
        QThread::msleep(20);
    }
}

} // namespace velumo
