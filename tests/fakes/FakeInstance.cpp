/*
 * Scripted instance-lock, client and server fakes that count their calls and take their answers
 * from public fields the test sets.
 */
#include "FakeInstance.h"

namespace velumo {

IInstanceLock::Result FakeInstanceLock::tryAcquire() {
    ++acquireCalls;
    // Queued results are consumed one per call; after that every call returns `result`.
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
    // With connectFailuresFirst = 2, calls 1 and 2 fail and call 3 connects, provided a running
    // player is present.
    connected = runningPlayerPresent && connectCalls > connectFailuresFirst;
    return connected;
}

bool FakeInstanceClient::send(InstanceMessage message) {
    if (!connected)
        return false;
    sent.append(message);
    return sendSucceeds;
}

bool FakeInstanceClient::offerFile(const QString& path, qint64) {
    if (!connected)
        return false;
    offered.append(path);
    return sendSucceeds;
}

IInstanceClient::Reply FakeInstanceClient::waitForAnswer(int) {
    // An empty reply queue counts as a lost connection and also disconnects, so later send() and
    // offerFile() calls fail.
    if (!connected || replies.isEmpty()) {
        connected = false;
        return Reply::ConnectionLost;
    }
    return replies.takeFirst();
}

bool FakeInstanceClient::waitForPeerGone(int msec) {
    peerGoneWaits.append(msec);
    if (!connected || !peerGoesAway)
        return false;
    // Clearing the queue matters: a queued non-Acquired result would otherwise still be returned
    // before the new `result`.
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
