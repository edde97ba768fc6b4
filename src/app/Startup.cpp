#include "app/Startup.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <QFile>

#include <ctime>
#include <optional>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStartup, "velumo.startup")

namespace velumo {

namespace {
// Connections that end without an answer (the player ended meanwhile) start
// the decision again at most this often.
constexpr int kMaxRounds = 16;

using Reply = IInstanceClient::Reply;

StartupDecision endWith(int exitCode) {
    StartupDecision d;
    d.exitCode = exitCode;
    return d;
}

StartupDecision run(bool holdsLock, bool addFile) {
    StartupDecision d;
    d.runAsPlayer = true;
    d.holdsLock = holdsLock;
    d.addFile = addFile;
    return d;
}

// Waits, until the deadline, for the player holding the lock to listen. A
// decision when the wait ends the start (no answer) or the lock turns out
// free for good; none once connected.
std::optional<StartupDecision> waitForListener(IInstanceLock& lock, IInstanceClient& client,
                                               const QString& file,
                                               const QDeadlineTimer& answerDeadline,
                                               const StartupTiming& timing) {
    const bool hasFile = !file.isEmpty();
    QElapsedTimer freeSince;
    while (!client.connectToRunning()) {
        if (answerDeadline.hasExpired()) {
            if (!hasFile) {
                qCInfo(lcStartup) << "another player holds the lock but does not answer; "
                                     "ending";
                return endWith(0);
            }
            qCCritical(lcStartup).noquote()
                << "another player holds the lock but does not answer; not opened:" << file;
            return endWith(1);
        }
        QThread::msleep(static_cast<unsigned long>(timing.pollMs));
        // A player that has closed names a successor, which takes the lock
        // as soon as that player has ended. The lock is kept here only once
        // it has stayed free for longer (the player ended without a
        // successor), so that waiting starts never take the successor's
        // place.
        if (lock.tryAcquire() == IInstanceLock::Result::Acquired) {
            if (!freeSince.isValid())
                freeSince.start();
            if (freeSince.elapsed() >= timing.freeLockClaimMs)
                return run(true, hasFile);
            lock.release();
        } else {
            freeSince.invalidate();
        }
    }
    return std::nullopt;
}

// This start was named the successor: it waits for the earlier player to
// end and takes the lock, or runs without it and keeps asking.
StartupDecision takeOver(IInstanceLock& lock, IInstanceClient& client, bool addFile,
                         const StartupTiming& timing) {
    if (!client.waitForPeerGone(timing.peerGoneWaitMs))
        qCWarning(lcStartup) << "the earlier player has not ended yet";
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const IInstanceLock::Result again = lock.tryAcquire();
        if (again == IInstanceLock::Result::Acquired)
            return run(true, addFile);
        if (again == IInstanceLock::Result::Failed)
            return run(false, addFile);
        if (waited.elapsed() >= timing.lockRetryMs) {
            StartupDecision d = run(false, addFile);
            d.lockPending = true;
            return d;
        }
        QThread::msleep(static_cast<unsigned long>(timing.pollMs));
    }
}

} // namespace

qint64 processStartStamp() {
    // Field 22 of /proc/self/stat: when the process was made (fork), in
    // clock ticks since boot. The command (field 2) may hold spaces and
    // parentheses; the fields after it follow the last ')'.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        bool ok = false;
        const qint64 ticks = fields.size() > 19 ? fields[19].toLongLong(&ok) : 0;
        const long hz = ::sysconf(_SC_CLK_TCK);
        if (ok && hz > 0)
            return ticks * (1000000000 / hz);
    }
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

StartupDecision decideStartup(IInstanceLock& lock, IInstanceClient& client, const QString& file,
                              qint64 startStamp, const StartupTiming& timing) {
    const bool hasFile = !file.isEmpty();
    QDeadlineTimer answerDeadline(timing.answerWaitMs);
    for (int round = 0; round < kMaxRounds; ++round) {
        const IInstanceLock::Result r = lock.tryAcquire();
        if (r == IInstanceLock::Result::Acquired)
            return run(true, hasFile);
        if (r == IInstanceLock::Result::Failed)
            return run(false, hasFile);

        // Another player holds the lock; it answers once it listens.
        if (const std::optional<StartupDecision> d =
                waitForListener(lock, client, file, answerDeadline, timing))
            return *d;
        if (!hasFile) {
            client.send(InstanceMessage::Raise);
            return endWith(0);
        }

        Reply reply = Reply::ConnectionLost;
        bool queued = false;
        if (client.offerFile(file, startStamp)) {
            reply = client.waitForAnswer(
                int(std::max<qint64>(answerDeadline.remainingTime(), timing.pollMs)));
            queued = reply == Reply::Queued;
            if (queued)
                reply = client.waitForAnswer(timing.handOverWaitMs);
        }
        switch (reply) {
        case Reply::Added:
            return endWith(0);
        case Reply::NoReply:
            if (!queued) {
                qCCritical(lcStartup).noquote()
                    << "the running player does not answer; not opened:" << file;
                return endWith(1);
            }
            qCInfo(lcStartup).noquote()
                << "the running player keeps running; the file is in its playlist:" << file;
            return endWith(0);
        case Reply::TakeOver:
        case Reply::TakeOverLast:
            return takeOver(lock, client, reply == Reply::TakeOver, timing);
        case Reply::Queued:
        case Reply::ConnectionLost:
            break; // the player ended without answering: decide again
        }
    }
    qCCritical(lcStartup).noquote() << "no running player took the file:" << file;
    return endWith(1);
}

} // namespace velumo
