/*
 * Carries requests from a later start of the program to the running one over a local socket. The
 * server listens on an abstract-namespace name and checks each connecting process's uid through
 * SO_PEERCRED. It gathers each peer's bytes into newline-ended lines and emits closeRequested() or
 * raiseRequested() for the lines it knows, only after reading has finished. The client connects
 * with a bounded wait, checks the listener's uid the same way, writes one line per message, and
 * can then wait for the server's end to close. Both ends derive their shared name from
 * instanceChannelName().
 */
#include "InstanceChannel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QVarLengthArray>

#include <optional>
#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcInstanceChannel, "velumo.instance.channel")

namespace velumo {

namespace {

constexpr char kCloseLine[] = "close";
constexpr char kRaiseLine[] = "raise";

// Gives the uid of the process at the other end of a connected Unix socket. It returns nullopt for
// a negative descriptor, a failed getsockopt or a reply of unexpected size, and both callers
// refuse the connection on nullopt.
std::optional<uid_t> peerUid(qintptr descriptor) {
    if (descriptor < 0)
        return std::nullopt;
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) !=
            0 ||
        size != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

} // namespace

// Title and runtime directory are joined by a newline and hashed. The first 16 hex digits of the
// 64 are kept, so uid 1000 gives "velumo-<16 hex>-1000".
QString instanceChannelName(const QString& title, const QString& runtimeDir, uid_t uid) {
    const QByteArray digest = QCryptographicHash::hash(
        (title + QLatin1Char('\n') + runtimeDir).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("velumo-%1-%2")
        .arg(QString::fromLatin1(digest.toHex().left(16)))
        .arg(static_cast<qulonglong>(uid));
}

InstanceServer::InstanceServer(QString name, uid_t acceptedUid, QObject* parent)
    : IInstanceServer(parent), m_name(std::move(name)), m_acceptedUid(acceptedUid) {
    // The client sets the same option; both ends must use the abstract namespace for their names
    // to meet.
    m_server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptPending);
}

// Each socket is detached from this object before abort(), so its disconnected handler does not
// run. The socket is deleted at once, not later, because this object is ending.
InstanceServer::~InstanceServer() {
    m_server.close();
    const QList<QLocalSocket*> sockets = m_peers.keys();
    m_peers.clear();
    for (QLocalSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool InstanceServer::listen() {
    if (m_server.isListening())
        return true;
    if (m_server.listen(m_name))
        return true;
    qCInfo(lcInstanceChannel) << "cannot listen on" << m_name << m_server.errorString();
    return false;
}

// One newConnection signal may stand for several pending connections, so all of them are taken
// here.
void InstanceServer::acceptPending() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        const std::optional<uid_t> uid = peerUid(socket->socketDescriptor());
        if (!uid || *uid != m_acceptedUid) {
            qCWarning(lcInstanceChannel)
                << "refused a connection from uid"
                << (uid ? QString::number(*uid) : QStringLiteral("unknown"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Limits what Qt buffers per connection to one longest line plus its newline (65 bytes).
        socket->setReadBufferSize(kMaxLineLength + 1);
        m_peers.insert(socket, Peer{});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_peers.remove(socket);
            socket->deleteLater();
        });
    }
}

// Reads in 128-byte chunks until the socket is empty or a limit is broken. For example,
// "raise\nclose\n" yields Raise then Close. Messages complete before a violation are still
// emitted, after the drop. The array's inline size equals the line limit, so it needs no heap.
void InstanceServer::readFrom(QLocalSocket* socket) {
    auto peer = m_peers.find(socket);
    if (peer == m_peers.end())
        return;
    QVarLengthArray<InstanceMessage, kMaxLinesPerConnection> messages;
    const char* violation = nullptr;
    char chunk[128];
    qint64 count = 0;
    while (!violation && (count = socket->read(chunk, sizeof(chunk))) > 0) {
        for (qint64 i = 0; i < count && !violation; ++i) {
            if (chunk[i] != '\n') {
                // A line of exactly 64 bytes is accepted; a 65th byte before the newline breaks
                // the limit.
                if (peer->partialLine.size() >= kMaxLineLength)
                    violation = "line too long";
                else
                    peer->partialLine.append(chunk[i]);
            } else if (++peer->lines > kMaxLinesPerConnection) {
                violation = "too many lines";
            } else {
                if (peer->partialLine == kCloseLine)
                    messages.append(InstanceMessage::Close);
                else if (peer->partialLine == kRaiseLine)
                    messages.append(InstanceMessage::Raise);
                peer->partialLine.clear();
            }
        }
    }
    if (violation)
        drop(socket, violation);
    // Receivers may run nested event loops or destroy this server.
    const QPointer<InstanceServer> self(this);
    for (InstanceMessage message : messages) {
        if (message == InstanceMessage::Close)
            emit closeRequested();
        else
            emit raiseRequested();
        if (!self)
            return;
    }
}

// Detaching before abort() keeps the disconnected handler from removing the socket a second time.
// deleteLater() is used because this can run inside the socket's own readyRead.
void InstanceServer::drop(QLocalSocket* socket, const char* reason) {
    qCWarning(lcInstanceChannel) << "dropped a connection:" << reason;
    m_peers.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

InstanceClient::InstanceClient(QString name, uid_t expectedUid)
    : m_name(std::move(name)), m_expectedUid(expectedUid) {
    m_socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
}

// m_connected becomes true only after the listener's uid has matched, so send() and
// waitForPeerGone() never act on an unchecked listener.
bool InstanceClient::connectToRunning() {
    if (m_connected && m_socket.state() == QLocalSocket::ConnectedState)
        return true;
    m_connected = false;
    m_socket.abort();
    m_socket.connectToServer(m_name);
    if (!m_socket.waitForConnected(kConnectTimeoutMs)) {
        m_socket.abort();
        return false;
    }
    const std::optional<uid_t> uid = peerUid(m_socket.socketDescriptor());
    if (!uid || *uid != m_expectedUid) {
        qCWarning(lcInstanceChannel)
            << "refused a listener of uid"
            << (uid ? QString::number(*uid) : QStringLiteral("unknown")) << "on" << m_name;
        m_socket.abort();
        return false;
    }
    m_connected = true;
    return true;
}

// The line is "close\n" or "raise\n". write() only buffers it, so the loop waits until the buffer
// is empty. It uses one deadline, so the whole wait stays within kWriteTimeoutMs.
bool InstanceClient::send(InstanceMessage message) {
    if (!m_connected || m_socket.state() != QLocalSocket::ConnectedState)
        return false;
    const QByteArray line =
        QByteArray(message == InstanceMessage::Close ? kCloseLine : kRaiseLine) + '\n';
    if (m_socket.write(line) != line.size())
        return false;
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    while (m_socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !m_socket.waitForBytesWritten(deadline.remainingTime()))
            return false;
    }
    return true;
}

// Discarding incoming data keeps the read buffer from filling. waitForReadyRead() returns on data,
// on disconnection or at the deadline, and the loop then checks the state again.
bool InstanceClient::waitForPeerGone(int msec) {
    if (!m_connected)
        return false;
    const QDeadlineTimer deadline(msec);
    for (;;) {
        m_socket.readAll();
        if (m_socket.state() == QLocalSocket::UnconnectedState)
            return true;
        if (deadline.hasExpired())
            return false;
        m_socket.waitForReadyRead(deadline.remainingTime());
    }
}

} // namespace velumo
