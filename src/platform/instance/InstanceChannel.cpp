/*
 * Runs both ends of the instance channel over a Unix-domain socket. InstanceServer binds the
 * socket file only in a private folder, replaces a file whose listener is dead, and checks each
 * connecting process's uid. It keeps a Peer record per connection, cuts incoming bytes into lines
 * with ChannelLineReader, and turns them into signals. answer() writes the reply to the connection
 * that made the offer, and a timer closes connections that are idle or have no work left.
 * InstanceClient connects to that file with blocking, time-bounded calls, checks that the listener
 * belongs to the expected uid, writes request lines and reads answer lines back.
 */
#include "platform/instance/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QVarLengthArray>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

Q_LOGGING_CATEGORY(lcInstanceChannel, "velumo.instance.channel")

namespace velumo {

namespace {

constexpr char kChannelFileName[] = "velumo-channel";

// SO_PEERCRED gives the credentials of the process at the other end as of connect() or listen(). A
// short or failed read gives none, and callers treat none as a refusal.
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

IInstanceClient::Reply replyOf(HandOverAnswer answer) {
    switch (answer) {
    case HandOverAnswer::Queued:
        return IInstanceClient::Reply::Queued;
    case HandOverAnswer::Added:
        return IInstanceClient::Reply::Added;
    case HandOverAnswer::TakeOver:
        return IInstanceClient::Reply::TakeOver;
    case HandOverAnswer::TakeOverLast:
        return IInstanceClient::Reply::TakeOverLast;
    }
    // Reached only for a value outside the enumerators.
    return IInstanceClient::Reply::NoReply;
}

bool unixAddress(const QString& path, sockaddr_un& address) {
    const QByteArray encoded = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so requiring the encoded size to be below sun_path's size leaves
    // room for the terminating NUL.
    if (encoded.isEmpty() || static_cast<size_t>(encoded.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    return true;
}

enum class Probe { Live, Dead, Unknown };

// Whether a listener is bound to the socket file at `address`. A full
// backlog (EAGAIN) counts as live.
Probe probeListener(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Probe::Unknown;
    // Connecting non-blocking means a listener that does not accept does not stall the probe.
    // EINTR is retried.
    int rc = -1;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    // errno is saved before close(), which may change it. When rc is 0 the saved value is never
    // read.
    const int error = errno;
    ::close(fd);
    if (rc == 0 || error == EAGAIN || error == EINPROGRESS)
        return Probe::Live;
    // ECONNREFUSED means the file exists with nothing listening on it. Any other error, such as
    // ENOENT or EACCES, stays Unknown, and listen() then refuses to unlink the file.
    if (error == ECONNREFUSED)
        return Probe::Dead;
    return Probe::Unknown;
}

// A listening socket bound to `path`, or -1 with errno set.
int bindListener(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 64) != 0) {
        // errno is restored after close() so that listen() can still tell EADDRINUSE apart from
        // other failures.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

QString instanceChannelPath(const QString& runtimeDir) {
    // An empty result later fails isPrivateChannelFolder(), so neither end uses it.
    if (runtimeDir.isEmpty())
        return {};
    return QDir(runtimeDir).filePath(QString::fromLatin1(kChannelFileName));
}

bool isPrivateChannelFolder(const QString& socketPath, uid_t uid) {
    if (socketPath.isEmpty() || !QDir::isAbsolutePath(socketPath))
        return false;
    const QString folder = QFileInfo(socketPath).absolutePath();
    struct stat st {};
    // lstat() is used so that a folder that is a symbolic link fails S_ISDIR and is not treated as
    // private.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

InstanceServer::InstanceServer(QString path, uid_t acceptedUid, QObject* parent)
    : IInstanceServer(parent), m_path(std::move(path)), m_acceptedUid(acceptedUid) {
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptPending);
    // With a sweep every kIdleTimeoutMs / 4 (1250 ms), an idle connection is closed between 5000
    // and about 6250 ms after its quiet timer started.
    m_idleSweep.setInterval(kIdleTimeoutMs / 4);
    connect(&m_idleSweep, &QTimer::timeout, this, &InstanceServer::dropIdle);
}

InstanceServer::~InstanceServer() {
    stopListening();
    // The keys are copied and the hash cleared first. Disconnecting each socket from this object
    // keeps its disconnected handler from touching m_peers while the socket is torn down.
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
    if (!isPrivateChannelFolder(m_path)) {
        qCWarning(lcInstanceChannel)
            << "not listening on" << m_path << "- its folder is missing or open to other users";
        return false;
    }
    sockaddr_un address{};
    if (!unixAddress(m_path, address)) {
        qCWarning(lcInstanceChannel) << "socket path too long:" << m_path;
        return false;
    }
    int fd = bindListener(address);
    // Only EADDRINUSE leads to the probe. Any other bind failure is reported below as it is.
    if (fd < 0 && errno == EADDRINUSE) {
        // A file is in the way: keep a live listener, replace a dead one's.
        if (probeListener(address) != Probe::Dead) {
            qCInfo(lcInstanceChannel) << "a live listener holds" << m_path;
            return false;
        }
        ::unlink(address.sun_path);
        fd = bindListener(address);
    }
    if (fd < 0) {
        qCWarning(lcInstanceChannel) << "cannot listen on" << m_path << std::strerror(errno);
        return false;
    }
    if (!m_server.listen(fd)) {
        qCWarning(lcInstanceChannel) << "cannot listen on" << m_path << m_server.errorString();
        ::close(fd);
        return false;
    }
    // Resets the flag set by stopListening(), so file offers are accepted again after listening
    // resumes.
    m_stopped = false;
    return true;
}

void InstanceServer::stopListening() {
    m_stopped = true;
    if (m_server.isListening())
        m_server.close(); // also removes the socket file
}

void InstanceServer::acceptPending() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        const std::optional<uid_t> uid = peerUid(socket->socketDescriptor());
        const char* refusal = nullptr;
        // The uid is checked before the limits, so another user's connection never makes room by
        // closing a finished one.
        if (!uid || *uid != m_acceptedUid)
            refusal = "another user";
        else if (liveConnectionCount() >= kMaxConnections)
            refusal = "too many connections";
        else if (m_peers.size() >= kMaxConnections)
            dropOldestDone();
        if (refusal) {
            qCWarning(lcInstanceChannel)
                << "refused a connection from uid"
                << (uid ? QString::number(*uid) : QStringLiteral("unknown")) << ":" << refusal;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Caps what Qt buffers for this socket at one full line plus its '\n' until readFrom()
        // drains it.
        socket->setReadBufferSize(kMaxLineLength + 1);
        Peer peer;
        peer.quiet.start();
        m_peers.insert(socket, peer);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Removing the peer here keeps m_peers from holding a socket that deleteLater() will
        // destroy.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_peers.remove(socket);
            socket->deleteLater();
        });
        // dropIdle() stops the timer once no connection is left, so each accept restarts it.
        if (!m_idleSweep.isActive())
            m_idleSweep.start();
        // Bytes may have arrived before the signal was connected.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void InstanceServer::readFrom(QLocalSocket* socket) {
    auto peer = m_peers.find(socket);
    if (peer == m_peers.end())
        return;
    struct Offer {
        quint64 request;
        QString path;
        qint64 stamp;
    };
    enum class Kind { Close, Raise, File };
    // A connection's reader delivers at most kMaxLinesPerConnection lines over its whole life, so
    // the messages of one call always fit inline.
    QVarLengthArray<std::pair<Kind, Offer>, kMaxLinesPerConnection> messages;
    ChannelLineReader::Violation violation = ChannelLineReader::Violation::None;
    QList<QByteArray> lines;
    char chunk[4096];
    qint64 count = 0;
    // Reading stops at the first violation, or once read() returns no more bytes (0) or fails
    // (-1).
    while (violation == ChannelLineReader::Violation::None &&
           (count = socket->read(chunk, sizeof(chunk))) > 0) {
        lines.clear();
        violation = peer->reader.feed(QByteArrayView(chunk, count), lines);
        for (const QByteArray& text : lines) {
            // Any whole line, even an ignored one, counts as speaking and restarts the quiet
            // timer.
            peer->spoke = true;
            peer->quiet.restart();
            const ChannelLine line = parseChannelLine(text);
            if (line.kind == ChannelLine::Kind::Close) {
                messages.append({Kind::Close, {}});
            } else if (line.kind == ChannelLine::Kind::Raise) {
                messages.append({Kind::Raise, {}});
            } else if (line.kind == ChannelLine::Kind::File && peer->request == 0 && !m_stopped) {
                peer->request = m_nextRequest++;
                messages.append({Kind::File, {peer->request, line.path, line.stamp}});
            }
        }
    }
    const bool violated = violation != ChannelLineReader::Violation::None;
    // The connection is dropped before any signal is emitted. After this the peer iterator is
    // invalid and is not used again.
    if (violated)
        drop(socket, violation == ChannelLineReader::Violation::LineTooLong ? "line too long"
                                                                            : "too many lines");
    // Receivers may run nested event loops or destroy this server.
    const QPointer<InstanceServer> self(this);
    // Signals are emitted only after reading is finished, because a receiver may change m_peers or
    // delete this server. The QPointer check after each emit stops the loop once the server is
    // gone.
    for (const auto& [kind, offer] : messages) {
        if (kind == Kind::Close)
            emit closeRequested();
        else if (kind == Kind::Raise)
            emit raiseRequested();
        else if (!violated)
            emit fileOffered(offer.request, offer.path, offer.stamp);
        if (!self)
            return;
    }
}

void InstanceServer::answer(quint64 request, HandOverAnswer answer) {
    if (request == 0)
        return;
    // Linear search by request id. If that connection has already closed or been dropped, the
    // answer is silently lost.
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if (it->request != request)
            continue;
        QLocalSocket* socket = it.key();
        // Only Added makes the connection done. Its quiet timer restarts so the idle close counts
        // from the answer. Queued, TakeOver and TakeOverLast leave it live.
        if (answer == HandOverAnswer::Added) {
            it->settled = true;
            it->quiet.restart();
        }
        const QByteArray line = answerLine(answer);
        socket->write(line);
        socket->flush();
        return;
    }
}

void InstanceServer::drop(QLocalSocket* socket, const char* reason, bool misbehaved) {
    if (misbehaved)
        qCWarning(lcInstanceChannel) << "dropped a connection:" << reason;
    else
        qCInfo(lcInstanceChannel) << "closed a connection:" << reason;
    m_peers.remove(socket);
    // Disconnecting first keeps the disconnected handler from running on abort() and removing the
    // peer or scheduling deletion a second time.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void InstanceServer::dropIdle() {
    // Candidates are collected first because drop() removes entries from m_peers, which would
    // break the iteration.
    QList<QLocalSocket*> idle;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        // A connection that has not spoken is timed from its accept, and a done one from its last
        // line or its Added answer. A connection with an offer still open is never idle.
        if ((!it->spoke || it->done()) && it->quiet.hasExpired(kIdleTimeoutMs))
            idle.append(it.key());
    }
    for (QLocalSocket* socket : idle) {
        // A connection that spoke and finished is closed with an info message. One that never sent
        // a whole line counts as misbehaving and is logged as a warning.
        if (m_peers.value(socket).spoke)
            drop(socket, "its work is done", false);
        else
            drop(socket, "sent nothing in time");
    }
    if (m_peers.isEmpty())
        m_idleSweep.stop();
}

int InstanceServer::liveConnectionCount() const {
    int live = 0;
    for (const Peer& peer : m_peers)
        live += peer.done() ? 0 : 1;
    return live;
}

bool InstanceServer::dropOldestDone() {
    QLocalSocket* oldest = nullptr;
    qint64 longest = -1;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        // Picks the done connection whose quiet timer has run longest. Ties keep the first one met
        // in hash order.
        if (it->done() && it->quiet.elapsed() > longest) {
            longest = it->quiet.elapsed();
            oldest = it.key();
        }
    }
    if (!oldest)
        return false;
    drop(oldest, "its work is done; making room for a new one", false);
    return true;
}

InstanceClient::InstanceClient(QString path, uid_t expectedUid)
    : m_path(std::move(path)), m_expectedUid(expectedUid) {}

bool InstanceClient::connectToRunning() {
    // An existing connection is reused. Otherwise any leftover socket and partial answer bytes are
    // discarded, so nothing from an earlier connection leaks into this one.
    if (m_connected && m_socket.state() == QLocalSocket::ConnectedState)
        return true;
    m_connected = false;
    m_received.clear();
    m_socket.abort();
    if (!isPrivateChannelFolder(m_path))
        return false;
    m_socket.connectToServer(m_path);
    if (!m_socket.waitForConnected(kConnectTimeoutMs)) {
        m_socket.abort();
        return false;
    }
    // On this end SO_PEERCRED gives the listening process's uid, so a socket bound by another user
    // is refused even inside a private folder.
    const std::optional<uid_t> uid = peerUid(m_socket.socketDescriptor());
    if (!uid || *uid != m_expectedUid) {
        qCWarning(lcInstanceChannel)
            << "refused a listener of uid"
            << (uid ? QString::number(*uid) : QStringLiteral("unknown")) << "on" << m_path;
        m_socket.abort();
        return false;
    }
    m_connected = true;
    return true;
}

bool InstanceClient::writeLine(const QByteArray& line) {
    if (!m_connected || m_socket.state() != QLocalSocket::ConnectedState)
        return false;
    // write() only buffers. The loop below waits until every byte has left, and all waits share
    // one deadline, so the total stays within kWriteTimeoutMs.
    if (m_socket.write(line) != line.size())
        return false;
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    while (m_socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !m_socket.waitForBytesWritten(deadline.remainingTime()))
            return false;
    }
    return true;
}

bool InstanceClient::send(InstanceMessage message) {
    return writeLine(messageLine(message));
}

bool InstanceClient::offerFile(const QString& path, qint64 startStamp) {
    const QByteArray line = fileOfferLine(path, startStamp);
    // The limit is checked before sending so the server does not drop the connection for a long
    // line. Because the count includes the '\n', this is one byte stricter than the server's own
    // limit.
    if (line.size() > InstanceServer::kMaxLineLength)
        return false;
    return writeLine(line);
}

IInstanceClient::Reply InstanceClient::waitForAnswer(int msec) {
    if (!m_connected)
        return Reply::ConnectionLost;
    const QDeadlineTimer deadline(msec);
    for (;;) {
        // Bytes already received are searched before the connection state is checked, so an answer
        // sent just before the server closed is still returned.
        m_received += m_socket.readAll();
        const qsizetype end = m_received.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_received.left(end);
            m_received.remove(0, end + 1);
            if (const std::optional<HandOverAnswer> answer = parseAnswerLine(line))
                return replyOf(*answer);
            // An unknown line is skipped and the next line in m_received is tried without waiting.
            continue;
        }
        if (m_socket.state() != QLocalSocket::ConnectedState)
            return Reply::ConnectionLost;
        if (deadline.hasExpired())
            return Reply::NoReply;
        // Waiting in slices of at most 100 ms re-checks the connection state and the deadline
        // often, even when no data arrives.
        m_socket.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

bool InstanceClient::waitForPeerGone(int msec) {
    if (!m_connected)
        return false;
    const QDeadlineTimer deadline(msec);
    for (;;) {
        // Incoming data is drained and discarded so that the socket can notice the server's end
        // closing.
        m_socket.readAll();
        if (m_socket.state() == QLocalSocket::UnconnectedState)
            return true;
        if (deadline.hasExpired())
            return false;
        m_socket.waitForReadyRead(deadline.remainingTime());
    }
}

} // namespace velumo
