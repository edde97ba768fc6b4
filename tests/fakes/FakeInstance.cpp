#include "FakeInstance.h"

namespace velumo {

IInstanceLock::Result FakeInstanceLock::tryAcquire() {
    ++acquireCalls;
    const Result next = queued.isEmpty() ? result : queued.takeFirst();
    if (next == Result::Acquired)
        held = true;
    return next;
}

void FakeInstanceLock::release() {
    ++releaseCalls;
    held = false;
}

bool FakeInstanceClient::connectToRunning() {
    ++connectCalls;
    connected = runningPlayerPresent;
    return connected;
}

bool FakeInstanceClient::send(InstanceMessage message) {
    if (!connected)
        return false;
    sent.append(message);
    return sendSucceeds;
}

bool FakeInstanceClient::waitForPeerGone(int msec) {
    peerGoneWaits.append(msec);
    if (!connected || !peerGoesAway)
        return false;
    if (lockFreedWhenPeerGone) {
        lockFreedWhenPeerGone->queued.clear();
        lockFreedWhenPeerGone->result = IInstanceLock::Result::Acquired;
    }
    return true;
}

bool FakeInstanceServer::listen() {
    ++listenCalls;
    listening = listenResult;
    return listenResult;
}

} // namespace velumo
