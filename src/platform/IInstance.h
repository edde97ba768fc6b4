#pragma once

#include <QObject>
#include <QString>

namespace velumo {

// The per-session instance lock: held by every running player.
class IInstanceLock {
public:
    enum class Result {
        Acquired,      // this process now holds the lock
        AlreadyExists, // another process holds it
        Failed,        // the lock could not be made (no single-instance protection)
    };
    virtual ~IInstanceLock() = default;
    // Non-blocking. May be called again after AlreadyExists.
    virtual Result tryAcquire() = 0;
    // Gives the lock up if held; harmless otherwise.
    virtual void release() = 0;
};

// Messages a later start sends to the running player.
enum class InstanceMessage { Close, Raise };

// A later start's side of the channel to the running player.
class IInstanceClient {
public:
    virtual ~IInstanceClient() = default;
    // Connects to the running player of this user; false when none listens
    // (or the listener belongs to another user).
    virtual bool connectToRunning() = 0;
    // Sends one message over the open connection; false if it could not be
    // written.
    virtual bool send(InstanceMessage message) = 0;
    // Waits at most `msec` until the running player's end of the channel has
    // closed, which it does when that process ends. True when it has.
    virtual bool waitForPeerGone(int msec) = 0;
};

// The running player's side. Lives on the GUI thread; signals are emitted
// from its event loop.
class IInstanceServer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts listening; false when the name is taken by a live listener.
    virtual bool listen() = 0;

signals:
    void closeRequested();
    void raiseRequested();
};

} // namespace velumo
