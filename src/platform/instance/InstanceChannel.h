#pragma once

#include "platform/api/IInstance.h"
#include "platform/instance/ChannelLines.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>
#include <QTimer>

#include <sys/types.h>
#include <unistd.h>

namespace velumo {

// The channel's socket file in the user's runtime directory `runtimeDir`.
QString instanceChannelPath(const QString& runtimeDir);

// Whether `socketPath` lies in a directory that no other user can write to:
// an existing directory owned by `uid` without group or other write
// permission. Only there a name cannot be taken by someone else first.
bool isPrivateChannelFolder(const QString& socketPath, uid_t uid = ::getuid());

// The running player's end of the channel: a socket file in the user's
// private runtime directory, bound only by the holder of the instance lock.
// listen() never replaces a live listener; a file left by a listener that
// has died is replaced. Accepts connections only from processes of
// `acceptedUid` (SO_PEERCRED); others are closed unread. A connection that
// stays quiet for kIdleTimeoutMs with no work left is closed: one that has
// not sent a whole line since it was accepted, and one whose last line has
// been handled (a message, an ignored line, or a file offer answered
// Added). A file offer waiting for its final answer, or answered TakeOver,
// stays open. At most kMaxConnections connections with work left (not yet
// spoken, or an offer in hand) are open at once; newer ones are closed at
// once. A connection whose work is done makes room for a new one.
//
// Each connection carries lines: "close" emits closeRequested(), "raise"
// emits raiseRequested(), "file <stamp> <percent-encoded UTF-8 path>" emits
// fileOffered(); other lines are ignored. A line longer than kMaxLineLength
// or more than kMaxLinesPerConnection lines drops the connection. Answers go
// back as lines "queued", "added", "take", "take-last". Accepted connections
// stay open until the peer closes them or this object is destroyed; a client
// detects this process's end that way. GUI thread only.
class InstanceServer final : public IInstanceServer {
    Q_OBJECT
public:
    static constexpr int kMaxLineLength = ChannelLineReader::kMaxLineLength;
    static constexpr int kMaxLinesPerConnection = ChannelLineReader::kMaxLines;
    static constexpr int kMaxConnections = 64;
    static constexpr int kIdleTimeoutMs = 5000;

    explicit InstanceServer(QString path, uid_t acceptedUid = ::getuid(),
                            QObject* parent = nullptr);
    // Closes the listener and every open connection.
    ~InstanceServer() override;

    // False when another live listener holds the name, when the folder is
    // not private (isPrivateChannelFolder) or listening failed. True again
    // if already listening.
    bool listen() override;
    void stopListening() override;
    void answer(quint64 request, HandOverAnswer answer) override;

    const QString& path() const { return m_path; }
    int connectionCount() const { return static_cast<int>(m_peers.size()); }
    // Connections with work left (see above).
    int liveConnectionCount() const;

private:
    struct Peer {
        ChannelLineReader reader;
        QElapsedTimer quiet; // since accepted, or since its last line
        bool spoke = false;
        quint64 request = 0;  // the file offer made on it, 0 if none
        bool settled = false; // its offer was answered Added

        // Nothing is left to do on it: it may be closed once quiet.
        bool done() const { return spoke && (request == 0 || settled); }
    };

    void acceptPending();
    void readFrom(QLocalSocket* socket);
    // Closes and forgets the connection; logged as a warning when the peer
    // broke the rules.
    void drop(QLocalSocket* socket, const char* reason, bool misbehaved = true);
    void dropIdle();
    // Closes the connection with no work left that has been quiet longest;
    // false when every connection has work left.
    bool dropOldestDone();

    QString m_path;
    uid_t m_acceptedUid;
    QLocalServer m_server;
    QHash<QLocalSocket*, Peer> m_peers;
    QTimer m_idleSweep;
    quint64 m_nextRequest = 1;
    bool m_stopped = false;
};

// A later start's end of the channel. Every call blocks for a bounded time;
// meant for start-up before any window exists.
class InstanceClient final : public IInstanceClient {
public:
    static constexpr int kConnectTimeoutMs = 2000;
    static constexpr int kWriteTimeoutMs = 2000;

    explicit InstanceClient(QString path, uid_t expectedUid = ::getuid());
    InstanceClient(const InstanceClient&) = delete;
    InstanceClient& operator=(const InstanceClient&) = delete;

    // Waits at most kConnectTimeoutMs. Refuses (disconnects, returns false) a
    // listener whose process does not belong to `expectedUid`, and a socket
    // outside a private folder.
    bool connectToRunning() override;
    // Writes the message's line and waits at most kWriteTimeoutMs for it to
    // leave. False when not connected or the write did not complete.
    bool send(InstanceMessage message) override;
    bool offerFile(const QString& path, qint64 startStamp) override;
    Reply waitForAnswer(int msec) override;
    // True once the server's end has closed; false after `msec` without that,
    // or when connectToRunning() never succeeded. Data from the server is read
    // and discarded.
    bool waitForPeerGone(int msec) override;

private:
    bool writeLine(const QByteArray& line);

    QString m_path;
    uid_t m_expectedUid;
    QLocalSocket m_socket;
    QByteArray m_received;
    bool m_connected = false;
};

} // namespace velumo
