/*
 * Tests the instance channel: an InstanceServer listening on a socket path in a private folder,
 * and an InstanceClient that connects, sends raise or close, offers files and waits for answers.
 * The same executable also runs as a child process. main sends "--serve" to serve(), which runs a
 * server and prints its events, and "--bind" to bindDirectly(), a plain bind() attempt. This lets
 * a test put the server, or another user's program, in a separate process and follow it with
 * waitForLine. Every socket name comes from uniqueName() inside one shared owner-only temporary
 * folder, so each test gets its own path. Connection, line and idle limits are read from
 * InstanceServer's constants, so the data rows follow them.
 */
#include "platform/files/PathBytes.h"
#include "platform/instance/InstanceChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using velumo::InstanceClient;
using velumo::InstanceMessage;
using velumo::InstanceServer;

// Needed so InstanceMessage can be a QTest data column and a QVariant in
// messagesArriveAsSignals_data.
Q_DECLARE_METATYPE(velumo::InstanceMessage)

namespace {

constexpr char kServeArgument[] = "--serve";
constexpr char kBindArgument[] = "--bind";
// Upper bound for every wait below; a passing test only reaches it in the waits that are meant to
// time out.
constexpr int kTimeoutMs = 5000;

// Child-process mode: runs a server on argv[2] and reports on stdout
// ("listening", "taken", "raise", "close"). A close request ends the process
// shortly after, as a player does once it has saved its state.
int serve(int argc, char** argv) {
    // The event loop started by app.exec() below is what delivers the server's signals to the
    // lambdas.
    QCoreApplication app(argc, argv);
    QFile out;
    // Each report is flushed at once, so the parent's waitForLine sees the line while this child
    // is still running.
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    const auto report = [&out](const char* line) {
        out.write(line);
        out.write("\n");
        out.flush();
    };
    // argv[2] is the socket path; main only calls serve when exactly two arguments follow the
    // program name.
    InstanceServer server(QString::fromLocal8Bit(argv[2]));
    // A failed listen, for example because a live server in another process holds the name, is
    // reported as "taken" with exit code 1.
    if (!server.listen()) {
        report("taken");
        return 1;
    }
    QObject::connect(&server, &InstanceServer::raiseRequested, [&] { report("raise"); });
    QObject::connect(&server, &InstanceServer::closeRequested, [&] {
        report("close");
        // The 100 ms delay lets "close" be written before the loop ends; exec() then returns 0,
        // which runningPlayerInAnotherProcess checks.
        QTimer::singleShot(100, &app, &QCoreApplication::quit);
    });
    // A child the parent never stops ends by itself after 30 s, with exit code 3 to set it apart
    // from a normal 0.
    QTimer::singleShot(30000, &app, [&app] { app.exit(3); });
    report("listening");
    return app.exec();
}

// A private folder (mode 0700) for the test's socket files.
const QTemporaryDir& privateFolder() {
    // Static, so one folder serves the whole run; it is created on the first call and removed when
    // the program ends.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tst-channel-XXXXXX"));
    // The folder is set to owner-only, which isPrivateChannelFolder requires (see the "owner only"
    // row of privateFolders).
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

QString uniqueName() {
    // Keeping 16 of the 32 hex digits keeps the path short; a socket path must fit in sun_path.
    return privateFolder().filePath(QUuid::createUuid().toString(QUuid::Id128).left(16));
}

// Reads the child's stdout until `line` arrives; false on timeout or exit,
// after logging what the child said and how it ended.
bool waitForLine(QProcess& process, const QByteArray& line) {
    const QDeadlineTimer deadline(kTimeoutMs);
    QByteArray seen;
    // Lines that do not match are kept in seen, so the warning below can show everything the child
    // printed.
    while (!deadline.hasExpired()) {
        while (process.canReadLine()) {
            const QByteArray got = process.readLine();
            if (got.trimmed() == line)
                return true;
            seen += got;
        }
        // The loop stops early only when the child has exited and nothing is left to read, so
        // output buffered before the exit is still scanned.
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
        // A short bounded wait, so the deadline and the child's state are checked again about
        // every 50 ms.
        process.waitForReadyRead(50);
    }
    // Also collects a last partial line that has no newline.
    seen += process.readAll();
    qWarning().noquote() << "no line" << line << "from the child; state" << process.state()
                         << "exit" << process.exitStatus() << process.exitCode() << "error"
                         << process.errorString() << "\nstdout:" << seen
                         << "\nstderr:" << process.readAllStandardError();
    return false;
}

void startServerProcess(QProcess& process, const QString& name) {
    // Starts this same test executable again in serve mode.
    process.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(kServeArgument), name});
}

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    // kill() rather than terminate(): a child that is stuck would not react to a polite request.
    process.kill();
    process.waitForFinished(kTimeoutMs);
}

// A connection that writes raw bytes, bypassing InstanceClient's checks.
std::unique_ptr<QLocalSocket> rawConnection(const QString& name) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(name);
    if (!socket->waitForConnected(kTimeoutMs))
        return nullptr;
    return socket;
}

} // namespace

// Each private slot is one test case; a slot with a _data partner runs once for each row that
// partner adds.
class TstInstanceChannel : public QObject {
    Q_OBJECT

private slots:
    void fileOfferKeepsNameBytes();
    void privateFolders_data();
    void privateFolders();
    void otherUserCannotTakeTheName();
    void silentConnectionsAreClosedAndCapped();
    void connectionsWithTheirWorkDoneDoNotBlockAnOffer_data();
    void connectionsWithTheirWorkDoneDoNotBlockAnOffer();
    void fileOffersAndAnswers();
    void messagesArriveAsSignals_data();
    void messagesArriveAsSignals();
    void severalClientsOverTime();
    void lineSplitAcrossWrites();
    void secondListenerIsRefusedWhileFirstLives();
    void nobodyListening();
    void waitForPeerGoneFollowsServerLifetime_data();
    void waitForPeerGoneFollowsServerLifetime();
    void serverRefusesOtherUser();
    void clientRefusesOtherUsersServer();
    void malformedInput_data();
    void malformedInput();
    void runningPlayerInAnotherProcess_data();
    void runningPlayerInAnotherProcess();
};

void TstInstanceChannel::privateFolders_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("usable");
    // Group or other write access makes a folder unusable; group read alone is allowed, and so is
    // owner-only.
    QTest::newRow("owner only") << 0700 << true;
    QTest::newRow("group may read") << 0750 << true;
    QTest::newRow("group may write") << 0770 << false;
    QTest::newRow("anyone may write") << 0777 << false;
    // The sticky bit does not make a world-writable folder acceptable.
    QTest::newRow("sticky, anyone may write") << 01777 << false;
}

void TstInstanceChannel::privateFolders() {
    QFETCH(int, mode);
    QFETCH(bool, usable);
    // The new folder lies inside the shared private folder, so only its own mode varies from row
    // to row.
    const QString folder = privateFolder().filePath(QUuid::createUuid().toString(QUuid::Id128));
    QVERIFY(QDir().mkdir(folder));
    // ::chmod sets the exact mode, sticky bit included, regardless of the umask that applied when
    // mkdir ran.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), static_cast<mode_t>(mode)), 0);
    const QString path = velumo::instanceChannelPath(folder);
    QCOMPARE(velumo::isPrivateChannelFolder(path), usable);

    // ignoreMessage must come before the warning that listen() emits for an open folder.
    if (!usable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("open to other")));
    InstanceServer server(path);
    QCOMPARE(server.listen(), usable);
    InstanceClient client(path);
    // The client's result follows the same rule as the server's for each row.
    QCOMPARE(client.connectToRunning(), usable);
    // A path whose folder does not exist, or a relative path, is never accepted.
    QVERIFY(!velumo::isPrivateChannelFolder(privateFolder().filePath("missing/x")));
    QVERIFY(!velumo::isPrivateChannelFolder(QStringLiteral("relative/x")));
}

void TstInstanceChannel::otherUserCannotTakeTheName() {
    // Only root can start a child under another user id through setpriv.
    if (::geteuid() != 0)
        QSKIP("needs root to run a child as another user (setpriv)");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is not installed");
    const QString path = uniqueName();
    QProcess intruder;
    const auto stop = qScopeGuard([&intruder] { stopProcess(intruder); });
    // The child runs this executable in bind mode under a different user and group id, with no
    // supplementary groups.
    intruder.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                    QString::fromLatin1(kBindArgument), path});
    // The child tries to create the socket file before any server exists. It must print "refused",
    // because the shared folder is owner-only.
    QVERIFY(waitForLine(intruder, "refused"));
    QVERIFY(intruder.waitForFinished(kTimeoutMs));

    // The name is still free afterwards, so the real server can listen and serve a client there.
    InstanceServer server(path);
    QVERIFY(server.listen());
    QSignalSpy raiseSpy(&server, &InstanceServer::raiseRequested);
    InstanceClient client(path);
    QVERIFY(client.connectToRunning());
    QVERIFY(client.send(InstanceMessage::Raise));
    QVERIFY(raiseSpy.wait(kTimeoutMs));
}

void TstInstanceChannel::silentConnectionsAreClosedAndCapped() {
    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    QSignalSpy raiseSpy(&server, &InstanceServer::raiseRequested);

    std::vector<std::unique_ptr<QLocalSocket>> silent;
    // Fills the server up to its connection cap with connections that never send anything.
    for (int i = 0; i < InstanceServer::kMaxConnections; ++i) {
        silent.push_back(rawConnection(server.path()));
        QVERIFY(silent.back());
    }
    // QTRY is needed because the server accepts connections in its own event processing, not
    // during connectToServer.
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), InstanceServer::kMaxConnections,
                              kTimeoutMs);
    // One too many is closed at once.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too many")));
    // The extra connection succeeds at the socket level; only then does the server close it, and
    // the count stays at the cap.
    const auto extra = rawConnection(server.path());
    QVERIFY(extra);
    QSignalSpy extraGone(extra.get(), &QLocalSocket::disconnected);
    QVERIFY(extraGone.wait(kTimeoutMs));
    QCOMPARE(server.connectionCount(), InstanceServer::kMaxConnections);

    // The silent ones are closed after the idle time, and so is one whose
    // line has been handled.
    silent.front()->write("raise\n");
    QVERIFY(raiseSpy.wait(kTimeoutMs));
    QCOMPARE(server.liveConnectionCount(), InstanceServer::kMaxConnections - 1);
    // One "sent nothing" warning is expected for each of the other kMaxConnections - 1 silent
    // connections.
    for (int i = 1; i < InstanceServer::kMaxConnections; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("sent nothing")));
    // Three idle periods leave room for timer delay before every connection must be gone.
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 0, InstanceServer::kIdleTimeoutMs * 3);
    QTRY_COMPARE_WITH_TIMEOUT(silent.front()->state(), QLocalSocket::UnconnectedState, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(silent.back()->state(), QLocalSocket::UnconnectedState, kTimeoutMs);

    // With all connections closed, a normal client is still served; this raise is the second one
    // counted.
    InstanceClient later(server.path());
    QVERIFY(later.connectToRunning());
    QVERIFY(later.send(InstanceMessage::Raise));
    QTRY_COMPARE_WITH_TIMEOUT(raiseSpy.count(), 2, kTimeoutMs);
}

void TstInstanceChannel::connectionsWithTheirWorkDoneDoNotBlockAnOffer_data() {
    QTest::addColumn<QByteArray>("line");
    // A known line, an unknown line and an empty line each count as "work done" for their
    // connection.
    QTest::newRow("raise") << QByteArray("raise\n");
    QTest::newRow("unknown line") << QByteArray("hello\n");
    QTest::newRow("empty line") << QByteArray("\n");
}

void TstInstanceChannel::connectionsWithTheirWorkDoneDoNotBlockAnOffer() {
    QFETCH(QByteArray, line);
    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    QSignalSpy offers(&server, &InstanceServer::fileOffered);

    // Each sends one line and stays open.
    std::vector<std::unique_ptr<QLocalSocket>> lingering;
    for (int i = 0; i < InstanceServer::kMaxConnections; ++i) {
        lingering.push_back(rawConnection(server.path()));
        QVERIFY(lingering.back());
        lingering.back()->write(line);
        // Each line is flushed before the next connection opens, so all of them have sent
        // something.
        QVERIFY(lingering.back()->waitForBytesWritten(kTimeoutMs));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), InstanceServer::kMaxConnections,
                              kTimeoutMs);
    // All connections are still open, yet none counts as live once its line has been read.
    QTRY_COMPARE_WITH_TIMEOUT(server.liveConnectionCount(), 0, kTimeoutMs);

    // A real offer still gets through, and its answered connection later
    // counts as done as well.
    InstanceClient later(server.path());
    QVERIFY(later.connectToRunning());
    // The offer gets through although the cap was already reached; the check below only requires
    // that the total stays within the cap.
    QVERIFY(later.offerFile(QStringLiteral("/media/a.mp4"), 1));
    QVERIFY(offers.wait(kTimeoutMs));
    QVERIFY(server.connectionCount() <= InstanceServer::kMaxConnections);
    // The offering connection counts as live until its offer has been answered.
    QCOMPARE(server.liveConnectionCount(), 1);
    // The first argument of fileOffered is the request id that answer() needs.
    server.answer(offers.at(0).at(0).toULongLong(), velumo::HandOverAnswer::Added);
    QCOMPARE(later.waitForAnswer(kTimeoutMs), InstanceClient::Reply::Added);
    QCOMPARE(server.liveConnectionCount(), 0);

    // None of them lingers past the idle time.
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 0, InstanceServer::kIdleTimeoutMs * 3);
    // Each client sees its end closed once its own events have run.
    for (const auto& socket : lingering)
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QLocalSocket::UnconnectedState, kTimeoutMs);
}

void TstInstanceChannel::fileOfferKeepsNameBytes() {
    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    QSignalSpy offers(&server, &InstanceServer::fileOffered);
    // The path holds bytes that are not valid UTF-8 as well as a '%'. Converting with
    // pathFromBytes and pathToBytes must give back exactly the same bytes.
    const QByteArray bytes("/m/caf\xE9 100%\xFF.mp4");
    InstanceClient client(server.path());
    QVERIFY(client.connectToRunning());
    QVERIFY(client.offerFile(velumo::pathFromBytes(bytes), 1));
    QVERIFY(offers.wait(kTimeoutMs));
    QCOMPARE(velumo::pathToBytes(offers.at(0).at(1).toString()), bytes);
}

void TstInstanceChannel::fileOffersAndAnswers() {
    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    QSignalSpy offers(&server, &InstanceServer::fileOffered);

    // Spaces, a percent escape, non-ASCII characters and a literal '%' must all arrive unchanged.
    const QString tricky = QStringLiteral("/media/a b/%41 ☆\u3042 100%.mp4");
    InstanceClient first(server.path());
    QVERIFY(first.connectToRunning());
    // The second argument is larger than 32 bits and must come through whole as a 64-bit value.
    QVERIFY(first.offerFile(tricky, 1234567890123));
    QVERIFY(offers.wait(kTimeoutMs));
    QCOMPARE(offers.at(0).at(1).toString(), tricky);
    QCOMPARE(offers.at(0).at(2).toLongLong(), 1234567890123);
    const quint64 request = offers.at(0).at(0).toULongLong();
    QVERIFY(request != 0);
    // Before any answer, a short wait returns NoReply instead of blocking or failing.
    QCOMPARE(first.waitForAnswer(100), InstanceClient::Reply::NoReply);
    server.answer(request, velumo::HandOverAnswer::Queued);
    QCOMPARE(first.waitForAnswer(kTimeoutMs), InstanceClient::Reply::Queued);
    // A second answer to the same request also reaches the client, so Queued can be followed by
    // TakeOverLast.
    server.answer(request, velumo::HandOverAnswer::TakeOverLast);
    QCOMPARE(first.waitForAnswer(kTimeoutMs), InstanceClient::Reply::TakeOverLast);

    // A second offer on one connection is not taken.
    QVERIFY(first.offerFile(QStringLiteral("/x.mp4"), 1));
    QVERIFY(!offers.wait(200));

    // Once stopped, no new connection and no further offer; the file goes.
    InstanceClient second(server.path());
    QVERIFY(second.connectToRunning());
    // stopListening removes the socket file right away, so new clients cannot connect.
    server.stopListening();
    QVERIFY(!QFile::exists(server.path()));
    // Not yet accepted, it may have been cut off with the listener.
    second.offerFile(QStringLiteral("/y.mp4"), 2);
    QVERIFY(!offers.wait(200));
    InstanceClient third(server.path());
    QVERIFY(!third.connectToRunning());
    QCOMPARE(offers.count(), 1);
}

void TstInstanceChannel::messagesArriveAsSignals_data() {
    QTest::addColumn<InstanceMessage>("message");
    QTest::newRow("close") << InstanceMessage::Close;
    QTest::newRow("raise") << InstanceMessage::Raise;
}

void TstInstanceChannel::messagesArriveAsSignals() {
    QFETCH(InstanceMessage, message);
    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    // A second listen() on a server that is already listening still returns true.
    QVERIFY(server.listen());
    QSignalSpy closeSpy(&server, &InstanceServer::closeRequested);
    QSignalSpy raiseSpy(&server, &InstanceServer::raiseRequested);

    InstanceClient client(server.path());
    QVERIFY(client.connectToRunning());
    QVERIFY(client.send(message));

    // Chooses which spy must fire and which must stay at zero for this row's message.
    QSignalSpy& expected = message == InstanceMessage::Close ? closeSpy : raiseSpy;
    QSignalSpy& unexpected = message == InstanceMessage::Close ? raiseSpy : closeSpy;
    QVERIFY(expected.wait(kTimeoutMs));
    QCOMPARE(expected.count(), 1);
    QCOMPARE(unexpected.count(), 0);
    // Handling a close request does not end the connection by itself; the client only sees the
    // peer go when the server is destroyed.
    QVERIFY(!client.waitForPeerGone(50));
}

void TstInstanceChannel::severalClientsOverTime() {
    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    QSignalSpy closeSpy(&server, &InstanceServer::closeRequested);
    QSignalSpy raiseSpy(&server, &InstanceServer::raiseRequested);

    {
        InstanceClient first(server.path());
        QVERIFY(first.connectToRunning());
        // Calling connectToRunning again on a connected client succeeds, and two sends on one
        // connection both arrive.
        QVERIFY(first.connectToRunning());
        QVERIFY(first.send(InstanceMessage::Raise));
        QVERIFY(first.send(InstanceMessage::Raise));
        QTRY_COMPARE_WITH_TIMEOUT(raiseSpy.count(), 2, kTimeoutMs);
    }
    InstanceClient second(server.path());
    QVERIFY(second.connectToRunning());
    InstanceClient third(server.path());
    QVERIFY(third.connectToRunning());
    // Both clients are open at once and send in the opposite order to the one they connected in;
    // each message still arrives.
    QVERIFY(third.send(InstanceMessage::Raise));
    QVERIFY(second.send(InstanceMessage::Close));
    QTRY_COMPARE_WITH_TIMEOUT(closeSpy.count(), 1, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(raiseSpy.count(), 3, kTimeoutMs);
}

void TstInstanceChannel::lineSplitAcrossWrites() {
    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    QSignalSpy closeSpy(&server, &InstanceServer::closeRequested);
    QSignalSpy raiseSpy(&server, &InstanceServer::raiseRequested);

    const auto socket = rawConnection(server.path());
    QVERIFY(socket);
    // A line without its newline must not be acted on yet; after 50 ms no close has been seen.
    socket->write("clo");
    QVERIFY(socket->waitForBytesWritten(kTimeoutMs));
    QTest::qWait(50);
    QCOMPARE(closeSpy.count(), 0);
    // The rest of "close" and a whole "raise" arrive in one write; once the raise is seen, the
    // close before it must have been handled.
    socket->write("se\nraise\n");
    QVERIFY(socket->waitForBytesWritten(kTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(raiseSpy.count(), 1, kTimeoutMs);
    QCOMPARE(closeSpy.count(), 1);
}

void TstInstanceChannel::secondListenerIsRefusedWhileFirstLives() {
    const QString name = uniqueName();
    auto first = std::make_unique<InstanceServer>(name);
    QVERIFY(first->listen());
    InstanceServer second(name);
    // The name is refused while another server holds it.
    QVERIFY(!second.listen());

    // Destroying the first server frees the name, so a later listen() on the same object succeeds.
    first.reset();
    QVERIFY(second.listen());
    QSignalSpy raiseSpy(&second, &InstanceServer::raiseRequested);
    InstanceClient client(name);
    QVERIFY(client.connectToRunning());
    QVERIFY(client.send(InstanceMessage::Raise));
    QVERIFY(raiseSpy.wait(kTimeoutMs));
}

void TstInstanceChannel::nobodyListening() {
    InstanceClient client(uniqueName());
    QVERIFY(!client.connectToRunning());
    QVERIFY(!client.send(InstanceMessage::Close));
    // With no connection ever made, waitForPeerGone reports false rather than a peer that has
    // gone.
    QVERIFY(!client.waitForPeerGone(50));
}

void TstInstanceChannel::waitForPeerGoneFollowsServerLifetime_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted connection") << true;
    // In the "pending" row the server may be destroyed before it has accepted the client's
    // connection.
    QTest::newRow("connection still pending") << false;
}

void TstInstanceChannel::waitForPeerGoneFollowsServerLifetime() {
    QFETCH(bool, accepted);
    auto server = std::make_unique<InstanceServer>(uniqueName());
    QVERIFY(server->listen());
    QSignalSpy closeSpy(server.get(), &InstanceServer::closeRequested);

    InstanceClient client(server->path());
    QVERIFY(client.connectToRunning());
    QVERIFY(client.send(InstanceMessage::Close));
    if (accepted) {
        QVERIFY(closeSpy.wait(kTimeoutMs));
        // After the close signal the server still exists, so the peer is not gone.
        QVERIFY(!client.waitForPeerGone(200));
    }

    server.reset();
    // Destroying the server ends the connection in both rows; afterwards the result stays true
    // even with a zero timeout, and sends fail.
    QVERIFY(client.waitForPeerGone(kTimeoutMs));
    QVERIFY(client.waitForPeerGone(0));
    QVERIFY(!client.send(InstanceMessage::Raise));
}

void TstInstanceChannel::serverRefusesOtherUser() {
    // The server is told to accept only uid + 1, so this test's own connections come from the
    // wrong user.
    InstanceServer server(uniqueName(), ::getuid() + 1);
    QVERIFY(server.listen());
    QSignalSpy closeSpy(&server, &InstanceServer::closeRequested);
    QSignalSpy raiseSpy(&server, &InstanceServer::raiseRequested);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a connection")));
    const auto socket = rawConnection(server.path());
    QVERIFY(socket);
    QSignalSpy gone(socket.get(), &QLocalSocket::disconnected);
    // The lines are written, but the connection is dropped without a single signal.
    socket->write("close\nraise\n");
    QVERIFY(gone.wait(kTimeoutMs));
    QCOMPARE(closeSpy.count(), 0);
    QCOMPARE(raiseSpy.count(), 0);

    // A connection that sends nothing is refused too, so the owner check does not wait for the
    // first line.
    const auto silent = rawConnection(server.path());
    QVERIFY(silent);
    QSignalSpy silentGone(silent.get(), &QLocalSocket::disconnected);
    // The warning is emitted while wait() runs the event loop, so registering it here is still in
    // time.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a connection")));
    QVERIFY(silentGone.wait(kTimeoutMs));
}

void TstInstanceChannel::clientRefusesOtherUsersServer() {
    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    QSignalSpy closeSpy(&server, &InstanceServer::closeRequested);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a listener")));
    // The client expects the server to belong to uid + 1, so it refuses this test's own server and
    // sends nothing.
    InstanceClient client(server.path(), ::getuid() + 1);
    QVERIFY(!client.connectToRunning());
    QVERIFY(!client.send(InstanceMessage::Close));
    QVERIFY(!client.waitForPeerGone(50));
    // The 50 ms pause gives a wrongly sent close the chance to show up before the count is
    // checked.
    QTest::qWait(50);
    QCOMPARE(closeSpy.count(), 0);
}

void TstInstanceChannel::malformedInput_data() {
    QTest::addColumn<QByteArray>("bytes");
    // dropped says whether the server ends the connection; closes and raises are the signal counts
    // expected for that row.
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("closes");
    QTest::addColumn<int>("raises");

    const int maxLength = InstanceServer::kMaxLineLength;
    const int maxLines = InstanceServer::kMaxLinesPerConnection;
    // Rows kept open end in "raise\n" so the test knows when all was read.
    QTest::newRow("unknown line") << QByteArray("hello\nraise\n") << false << 0 << 1;
    QTest::newRow("wrong case") << QByteArray("CLOSE\nRaise\nraise\n") << false << 0 << 1;
    QTest::newRow("trailing space") << QByteArray("close \nraise\n") << false << 0 << 1;
    // The explicit length of 13 keeps the NUL byte; the const char* constructor alone would stop
    // at it.
    QTest::newRow("embedded NUL") << QByteArray("clo\0se\nraise\n", 13) << false << 0 << 1;
    QTest::newRow("empty lines") << QByteArray("\n\nraise\n") << false << 0 << 1;
    // A line of exactly kMaxLineLength bytes is allowed; one more byte drops the connection before
    // the following raise is handled.
    QTest::newRow("longest allowed line") << QByteArray(maxLength, 'x') + "\nraise\n"
                                          << false << 0 << 1;
    QTest::newRow("line one byte too long") << QByteArray(maxLength + 1, 'x') + "\nraise\n"
                                            << true << 0 << 0;
    // 256 KiB with no newline is dropped even though no line ever ends.
    QTest::newRow("endless line") << QByteArray(256 * 1024, 'c') << true << 0 << 0;
    // kMaxLinesPerConnection - 1 closes plus one raise makes exactly kMaxLinesPerConnection lines,
    // which are all handled.
    QTest::newRow("lines up to the limit")
        << QByteArray("close\n").repeated(maxLines - 1) + "raise\n"
        << false << maxLines - 1 << 1;
    // With kMaxLinesPerConnection + 1 raises, the first kMaxLinesPerConnection are handled and
    // then the connection is dropped.
    QTest::newRow("one line too many")
        << QByteArray("raise\n").repeated(maxLines + 1) << true << 0 << maxLines;
    // Ten thousand unknown lines end in a drop without any signal.
    QTest::newRow("flood of junk lines") << QByteArray("x\n").repeated(10000) << true << 0 << 0;
}

void TstInstanceChannel::malformedInput() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, dropped);
    QFETCH(int, closes);
    QFETCH(int, raises);

    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    QSignalSpy closeSpy(&server, &InstanceServer::closeRequested);
    QSignalSpy raiseSpy(&server, &InstanceServer::raiseRequested);

    // Registered before connecting, since the drop can happen as soon as the bytes are read.
    if (dropped)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dropped")));
    const auto socket = rawConnection(server.path());
    QVERIFY(socket);
    QSignalSpy gone(socket.get(), &QLocalSocket::disconnected);
    socket->write(bytes);

    if (dropped) {
        QVERIFY(gone.wait(kTimeoutMs));
    } else {
        // For rows that stay open, the expected raises are awaited, then 20 ms more to make sure
        // no late disconnect follows.
        QTRY_COMPARE_WITH_TIMEOUT(raiseSpy.count(), raises, kTimeoutMs);
        QTest::qWait(20);
        QCOMPARE(gone.count(), 0);
        QCOMPARE(socket->state(), QLocalSocket::ConnectedState);
    }
    QCOMPARE(closeSpy.count(), closes);
    QCOMPARE(raiseSpy.count(), raises);

    // Whatever the bad connection did, the server still serves a fresh client afterwards.
    InstanceClient later(server.path());
    QVERIFY(later.connectToRunning());
    QVERIFY(later.send(InstanceMessage::Raise));
    QTRY_COMPARE_WITH_TIMEOUT(raiseSpy.count(), raises + 1, kTimeoutMs);
}

void TstInstanceChannel::runningPlayerInAnotherProcess_data() {
    QTest::addColumn<bool>("crash");
    QTest::newRow("asked to close") << false;
    QTest::newRow("killed") << true;
}

void TstInstanceChannel::runningPlayerInAnotherProcess() {
    QFETCH(bool, crash);
    const QString name = uniqueName();
    QProcess player;
    const auto stopPlayer = qScopeGuard([&player] { stopProcess(player); });
    // The name is held by a child process running serve().
    startServerProcess(player, name);
    QVERIFY(waitForLine(player, "listening"));

    InstanceServer here(name);
    // A live server in another process keeps this process from listening on the same name.
    QVERIFY(!here.listen());

    InstanceClient client(name);
    QVERIFY(client.connectToRunning());
    QVERIFY(client.send(InstanceMessage::Raise));
    QVERIFY(waitForLine(player, "raise"));
    // The child is still running, so the connection stays up.
    QVERIFY(!client.waitForPeerGone(200));

    if (crash) {
        // kill() stands for a crash: the child gets no chance to clean up.
        player.kill();
    } else {
        QVERIFY(client.send(InstanceMessage::Close));
        QVERIFY(waitForLine(player, "close"));
    }
    // The client notices the end of the peer in both rows.
    QVERIFY(client.waitForPeerGone(kTimeoutMs));
    QVERIFY(player.waitForFinished(kTimeoutMs));
    if (!crash) {
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
    }

    // Once the child has ended, even by being killed, this process can take the name.
    QVERIFY(here.listen());
    QProcess second;
    const auto stopSecond = qScopeGuard([&second] { stopProcess(second); });
    startServerProcess(second, name);
    // A new child now finds the name held by here and reports "taken".
    QVERIFY(waitForLine(second, "taken"));
}

// Child-process mode: tries to bind a socket file at argv[2] with a plain
// bind(), as any program of another user could; prints "bound" or "refused".
int bindDirectly(const char* path) {
    // A bare socket, bind and listen, with none of the library's checks.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address and the size minus one keep sun_path terminated; a longer path is cut
    // short.
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::listen(fd, 4) == 0;
    // The exit code is 0 either way; the parent reads the result only from stdout.
    std::puts(bound ? "bound" : "refused");
    std::fflush(stdout);
    return 0;
}

int main(int argc, char** argv) {
    // The child modes are chosen before any QCoreApplication exists; bindDirectly never creates
    // one.
    if (argc == 3 && qstrcmp(argv[1], kServeArgument) == 0)
        return serve(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kBindArgument) == 0)
        return bindDirectly(argv[2]);
    QCoreApplication app(argc, argv);
    TstInstanceChannel test;
    // Records the source folder so QFINDTESTDATA can locate files next to this test.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instance_channel.moc"
