#pragma once

#include "platform/api/IInstance.h"

#include <QList>
#include <QStringList>

namespace velumo {

// tryAcquire() returns the queued results in order, then `result` forever.
// `held` follows what the lock would be: true after Acquired until release().
class FakeInstanceLock final : public IInstanceLock {
public:
    Result result = Result::Acquired;
    QList<Result> queued;
    bool held = false;
    int acquireCalls = 0;
    int releaseCalls = 0;

    Result tryAcquire() override;
    void release() override;
};

// connectToRunning() returns `runningPlayerPresent` (after
// `connectFailuresFirst` failures). send() and offerFile() record the
// message or file and return `sendSucceeds`, but only once connected; before
// that they record nothing and return false. waitForAnswer() returns the
// queued `replies` in order, then ConnectionLost (and disconnects). waitForPeerGone() records its
// timeout and returns `peerGoesAway` while connected (false otherwise); when the peer goes away and
// `lockFreedWhenPeerGone` is set, that lock drops its queued results and its result becomes
// Acquired, as the running player's exit frees the real lock.
class FakeInstanceClient final : public IInstanceClient {
public:
    bool runningPlayerPresent = true;
    int connectFailuresFirst = 0;
    bool sendSucceeds = true;
    QList<Reply> replies;
    QStringList offered;
    bool peerGoesAway = true;
    FakeInstanceLock* lockFreedWhenPeerGone = nullptr;

    bool connected = false;
    int connectCalls = 0;
    QList<InstanceMessage> sent;
    QList<int> peerGoneWaits;

    bool connectToRunning() override;
    bool send(InstanceMessage message) override;
    bool offerFile(const QString& path, qint64 startStamp) override;
    Reply waitForAnswer(int msec) override;
    bool waitForPeerGone(int msec) override;
};

// listen() returns `listenResult`; requestClose()/requestRaise()/
// offer() emit the signals as a later start's messages would; answers are
// recorded.
class FakeInstanceServer final : public IInstanceServer {
    Q_OBJECT
public:
    using IInstanceServer::IInstanceServer;

    bool listenResult = true;
    bool listening = false;
    int listenCalls = 0;

    QList<std::pair<quint64, HandOverAnswer>> answers;

    bool listen() override;
    void stopListening() override { listening = false; }
    void answer(quint64 request, HandOverAnswer a) override { answers.append({request, a}); }
    void offer(quint64 request, const QString& path, qint64 stamp) {
        emit fileOffered(request, path, stamp);
    }
    void requestClose() { emit closeRequested(); }
    void requestRaise() { emit raiseRequested(); }
};

} // namespace velumo
