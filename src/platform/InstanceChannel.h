#pragma once

#include "IInstance.h"

#include <QByteArray>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace velumo {

// The channel's name in the abstract socket namespace: "velumo-<16 hex>-<uid>",
// the hex part taken from SHA-256 of the window title and the runtime
// directory, so sessions (and test runs) with different runtime directories
// never meet.
QString instanceChannelName(const QString& title, const QString& runtimeDir, uid_t uid);

// The running player's end of the channel. Listens in the abstract namespace,
// where a name stays taken while its listener lives and is freed by the
// kernel when that process ends. Accepts connections only from processes of
// `acceptedUid` (SO_PEERCRED); others are closed unread. Each connection
// carries ASCII lines: "close" emits closeRequested(), "raise" emits
// raiseRequested(), other lines are ignored. A line longer than
// kMaxLineLength or more than kMaxLinesPerConnection lines drops the
// connection. Accepted connections stay open until the peer closes them or
// this object is destroyed; a client detects this process's end that way.
// GUI thread only.
class InstanceServer final : public IInstanceServer {
    Q_OBJECT
public:
    static constexpr int kMaxLineLength = 64;
    static constexpr int kMaxLinesPerConnection = 4;

    explicit InstanceServer(QString name, uid_t acceptedUid = ::getuid(),
                            QObject* parent = nullptr);
    // Closes the listener and every open connection.
    ~InstanceServer() override;

    // False when another live listener holds the name (or listening failed).
    // True again if already listening.
    bool listen() override;
    const QString& name() const { return m_name; }

private:
    struct Peer {
        QByteArray partialLine;
        int lines = 0;
    };

    void acceptPending();
    void readFrom(QLocalSocket* socket);
    void drop(QLocalSocket* socket, const char* reason);

    QString m_name;
    uid_t m_acceptedUid;
    QLocalServer m_server;
    QHash<QLocalSocket*, Peer> m_peers;
};

// A later start's end of the channel. Every call blocks for a bounded time;
// meant for start-up before any window exists (GUI thread).
class InstanceClient final : public IInstanceClient {
public:
    static constexpr int kConnectTimeoutMs = 2000;
    static constexpr int kWriteTimeoutMs = 2000;

    explicit InstanceClient(QString name, uid_t expectedUid = ::getuid());
    InstanceClient(const InstanceClient&) = delete;
    InstanceClient& operator=(const InstanceClient&) = delete;

    // Waits at most kConnectTimeoutMs. Refuses (disconnects, returns false) a
    // listener whose process does not belong to `expectedUid`.
    bool connectToRunning() override;
    // Writes the message's line and waits at most kWriteTimeoutMs for it to
    // leave. False when not connected or the write did not complete.
    bool send(InstanceMessage message) override;
    // True once the server's end has closed; false after `msec` without that,
    // or when connectToRunning() never succeeded. Data from the server is read
    // and discarded.
    bool waitForPeerGone(int msec) override;

private:
    QString m_name;
    uid_t m_expectedUid;
    QLocalSocket m_socket;
    bool m_connected = false;
};

} // namespace velumo
