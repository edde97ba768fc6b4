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

// What the running player answers to a file offered by a later start.
enum class HandOverAnswer {
    // The file is in the running player's playlist; a final answer follows.
    Queued,
    // The running player goes on running with the file in its playlist (it
    // is saved with the playlist); the start ends.
    Added,
    // The running player has closed without saving the file; the start
    // becomes the player and adds its file itself.
    TakeOver,
    // The running player has closed and saved its playlist with the file as
    // the last entry; the start becomes the player and plays that entry.
    TakeOverLast,
};

// A later start's side of the channel to the running player.
class IInstanceClient {
public:
    // What waitForAnswer() saw.
    enum class Reply { Queued, Added, TakeOver, TakeOverLast, NoReply, ConnectionLost };

    virtual ~IInstanceClient() = default;
    // Connects to the running player of this user; false when none listens
    // (or the listener belongs to another user).
    virtual bool connectToRunning() = 0;
    // Sends one message over the open connection; false if it could not be
    // written.
    virtual bool send(InstanceMessage message) = 0;
    // Offers `path` to the running player. `startStamp` orders offers by the
    // time their processes were made (nanoseconds since boot). False if it
    // could not be written.
    virtual bool offerFile(const QString& path, qint64 startStamp) = 0;
    // Waits at most `msec` for the running player's next answer. NoReply on
    // timeout; ConnectionLost when the connection has ended without one.
    virtual Reply waitForAnswer(int msec) = 0;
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
    // Stops accepting connections; files offered on connections already
    // open are no longer reported. Open connections stay until this object
    // is destroyed, so their peers see this process's end.
    virtual void stopListening() = 0;
    // Answers the offer `request` of fileOffered(). Unknown or closed
    // requests are ignored.
    virtual void answer(quint64 request, HandOverAnswer answer) = 0;

signals:
    void closeRequested();
    void raiseRequested();
    // A later start offers `path`; `startStamp` as given to offerFile().
    // `request` names the offer for answer().
    void fileOffered(quint64 request, const QString& path, qint64 startStamp);
};

} // namespace velumo
