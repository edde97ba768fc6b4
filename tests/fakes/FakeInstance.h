#pragma once

#include "IInstance.h"

#include <QList>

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

// connectToRunning() returns `runningPlayerPresent`. send() records the
// message and returns `sendSucceeds`, but only once connected; before that
// it records nothing and returns false. waitForPeerGone() records its timeout
// and returns `peerGoesAway` while connected (false otherwise); when the peer
// goes away and `lockFreedWhenPeerGone` is set, that lock drops its queued
// results and its result becomes Acquired, as the running player's exit frees
// the real lock.
class FakeInstanceClient final : public IInstanceClient {
public:
    bool runningPlayerPresent = true;
    bool sendSucceeds = true;
    bool peerGoesAway = true;
    FakeInstanceLock* lockFreedWhenPeerGone = nullptr;

    bool connected = false;
    int connectCalls = 0;
    QList<InstanceMessage> sent;
    QList<int> peerGoneWaits;

    bool connectToRunning() override;
    bool send(InstanceMessage message) override;
    bool waitForPeerGone(int msec) override;
};

// listen() returns `listenResult`; requestClose()/requestRaise() emit the
// signals as a later start's messages would.
class FakeInstanceServer final : public IInstanceServer {
    Q_OBJECT
public:
    using IInstanceServer::IInstanceServer;

    bool listenResult = true;
    bool listening = false;
    int listenCalls = 0;

    bool listen() override;
    void requestClose() { emit closeRequested(); }
    void requestRaise() { emit raiseRequested(); }
};

} // namespace velumo
