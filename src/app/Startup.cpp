#include "Startup.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcStartup, "velumo.startup")

namespace velumo {

namespace {
constexpr int kMaxHandOverRounds = 8;
}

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

    // Close the running player and take the lock over. Another start with a
    // file may take it first; then that one is closed too, so the last start
    // remains as the only player.
    for (int round = 0; round < kMaxHandOverRounds; ++round) {
        if (!client.send(InstanceMessage::Close) ||
            !client.waitForPeerGone(timing.handOverWaitMs)) {
            qCWarning(lcStartup) << "the running player did not close; starting beside it";
            return {true, false};
        }
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const IInstanceLock::Result r = lock.tryAcquire();
            if (r == IInstanceLock::Result::Acquired)
                return {true, true};
            if (r == IInstanceLock::Result::Failed)
                return {true, false};
            if (client.connectToRunning())
                break;
            if (waited.elapsed() >= timing.lockRetryMs)
                return {true, false};
            QThread::msleep(20);
        }
    }
    return {true, false};
}

} // namespace velumo
