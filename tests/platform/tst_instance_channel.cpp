#include "InstanceChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <memory>
#include <unistd.h>

using velumo::InstanceClient;
using velumo::InstanceMessage;
using velumo::InstanceServer;

Q_DECLARE_METATYPE(velumo::InstanceMessage)

namespace {

constexpr char kServeArgument[] = "--serve";
constexpr int kTimeoutMs = 5000;

// Child-process mode: runs a server on argv[2] and reports on stdout
// ("listening", "taken", "raise", "close"). A close request ends the process
// shortly after, as a player does once it has saved its state.
int serve(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    const auto report = [&out](const char* line) {
        out.write(line);
        out.write("\n");
        out.flush();
    };
    InstanceServer server(QString::fromLocal8Bit(argv[2]));
    if (!server.listen()) {
        report("taken");
        return 1;
    }
    QObject::connect(&server, &InstanceServer::raiseRequested, [&] { report("raise"); });
    QObject::connect(&server, &InstanceServer::closeRequested, [&] {
        report("close");
        QTimer::singleShot(100, &app, &QCoreApplication::quit);
    });
    QTimer::singleShot(30000, &app, [&app] { app.exit(3); });
    report("listening");
    return app.exec();
}

QString uniqueName() {
    return velumo::instanceChannelName(QStringLiteral("tst_instance_channel"),
                                       QUuid::createUuid().toString(), ::getuid());
}

// Reads the child's stdout until `line` arrives; false on timeout or exit,
// after logging what the child said and how it ended.
bool waitForLine(QProcess& process, const QByteArray& line) {
    const QDeadlineTimer deadline(kTimeoutMs);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        while (process.canReadLine()) {
            const QByteArray got = process.readLine();
            if (got.trimmed() == line)
                return true;
            seen += got;
        }
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
        process.waitForReadyRead(50);
    }
    seen += process.readAll();
    qWarning().noquote() << "no line" << line << "from the child; state" << process.state()
                         << "exit" << process.exitStatus() << process.exitCode() << "error"
                         << process.errorString() << "\nstdout:" << seen
                         << "\nstderr:" << process.readAllStandardError();
    return false;
}

void startServerProcess(QProcess& process, const QString& name) {
    process.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(kServeArgument), name});
}

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(kTimeoutMs);
}

// A connection that writes raw bytes, bypassing InstanceClient's checks.
std::unique_ptr<QLocalSocket> rawConnection(const QString& name) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket->connectToServer(name);
    if (!socket->waitForConnected(kTimeoutMs))
        return nullptr;
    return socket;
}

} // namespace

class TstInstanceChannel : public QObject {
    Q_OBJECT

private slots:
    void channelNames_data();
    void channelNames();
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

void TstInstanceChannel::channelNames_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QString>("otherTitle");
    QTest::addColumn<QString>("otherRuntimeDir");
    QTest::addColumn<uint>("otherUid");
    QTest::addColumn<bool>("same");

    const QString title = QStringLiteral("Velumo");
    const QString dir = QStringLiteral("/run/user/1000");
    QTest::newRow("identical") << title << dir << 1000u << title << dir << 1000u << true;
    QTest::newRow("runtime dir") << title << dir << 1000u << title << QStringLiteral("/tmp/x")
                                 << 1000u << false;
    QTest::newRow("uid") << title << dir << 1000u << title << dir << 1001u << false;
    QTest::newRow("title") << title << dir << 1000u << QStringLiteral("Other") << dir << 1000u
                           << false;
}

void TstInstanceChannel::channelNames() {
    QFETCH(QString, title);
    QFETCH(QString, runtimeDir);
    QFETCH(uint, uid);
    QFETCH(QString, otherTitle);
    QFETCH(QString, otherRuntimeDir);
    QFETCH(uint, otherUid);
    QFETCH(bool, same);

    const QString name = velumo::instanceChannelName(title, runtimeDir, uid);
    const QString other = velumo::instanceChannelName(otherTitle, otherRuntimeDir, otherUid);
    QCOMPARE(name == other, same);
    const QRegularExpression format(QStringLiteral("^velumo-[0-9a-f]{16}-%1$").arg(uid));
    QVERIFY2(format.match(name).hasMatch(), qPrintable(name));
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
    QVERIFY(server.listen());
    QSignalSpy closeSpy(&server, &InstanceServer::closeRequested);
    QSignalSpy raiseSpy(&server, &InstanceServer::raiseRequested);

    InstanceClient client(server.name());
    QVERIFY(client.connectToRunning());
    QVERIFY(client.send(message));

    QSignalSpy& expected = message == InstanceMessage::Close ? closeSpy : raiseSpy;
    QSignalSpy& unexpected = message == InstanceMessage::Close ? raiseSpy : closeSpy;
    QVERIFY(expected.wait(kTimeoutMs));
    QCOMPARE(expected.count(), 1);
    QCOMPARE(unexpected.count(), 0);
    QVERIFY(!client.waitForPeerGone(50));
}

void TstInstanceChannel::severalClientsOverTime() {
    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    QSignalSpy closeSpy(&server, &InstanceServer::closeRequested);
    QSignalSpy raiseSpy(&server, &InstanceServer::raiseRequested);

    {
        InstanceClient first(server.name());
        QVERIFY(first.connectToRunning());
        QVERIFY(first.connectToRunning());
        QVERIFY(first.send(InstanceMessage::Raise));
        QVERIFY(first.send(InstanceMessage::Raise));
        QTRY_COMPARE_WITH_TIMEOUT(raiseSpy.count(), 2, kTimeoutMs);
    }
    InstanceClient second(server.name());
    QVERIFY(second.connectToRunning());
    InstanceClient third(server.name());
    QVERIFY(third.connectToRunning());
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

    const auto socket = rawConnection(server.name());
    QVERIFY(socket);
    socket->write("clo");
    QVERIFY(socket->waitForBytesWritten(kTimeoutMs));
    QTest::qWait(50);
    QCOMPARE(closeSpy.count(), 0);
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
    QVERIFY(!second.listen());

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
    QVERIFY(!client.waitForPeerGone(50));
}

void TstInstanceChannel::waitForPeerGoneFollowsServerLifetime_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted connection") << true;
    QTest::newRow("connection still pending") << false;
}

void TstInstanceChannel::waitForPeerGoneFollowsServerLifetime() {
    QFETCH(bool, accepted);
    auto server = std::make_unique<InstanceServer>(uniqueName());
    QVERIFY(server->listen());
    QSignalSpy closeSpy(server.get(), &InstanceServer::closeRequested);

    InstanceClient client(server->name());
    QVERIFY(client.connectToRunning());
    QVERIFY(client.send(InstanceMessage::Close));
    if (accepted) {
        QVERIFY(closeSpy.wait(kTimeoutMs));
        QVERIFY(!client.waitForPeerGone(200));
    }

    server.reset();
    QVERIFY(client.waitForPeerGone(kTimeoutMs));
    QVERIFY(client.waitForPeerGone(0));
    QVERIFY(!client.send(InstanceMessage::Raise));
}

void TstInstanceChannel::serverRefusesOtherUser() {
    InstanceServer server(uniqueName(), ::getuid() + 1);
    QVERIFY(server.listen());
    QSignalSpy closeSpy(&server, &InstanceServer::closeRequested);
    QSignalSpy raiseSpy(&server, &InstanceServer::raiseRequested);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a connection")));
    const auto socket = rawConnection(server.name());
    QVERIFY(socket);
    QSignalSpy gone(socket.get(), &QLocalSocket::disconnected);
    socket->write("close\nraise\n");
    QVERIFY(gone.wait(kTimeoutMs));
    QCOMPARE(closeSpy.count(), 0);
    QCOMPARE(raiseSpy.count(), 0);

    const auto silent = rawConnection(server.name());
    QVERIFY(silent);
    QSignalSpy silentGone(silent.get(), &QLocalSocket::disconnected);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a connection")));
    QVERIFY(silentGone.wait(kTimeoutMs));
}

void TstInstanceChannel::clientRefusesOtherUsersServer() {
    InstanceServer server(uniqueName());
    QVERIFY(server.listen());
    QSignalSpy closeSpy(&server, &InstanceServer::closeRequested);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a listener")));
    InstanceClient client(server.name(), ::getuid() + 1);
    QVERIFY(!client.connectToRunning());
    QVERIFY(!client.send(InstanceMessage::Close));
    QVERIFY(!client.waitForPeerGone(50));
    QTest::qWait(50);
    QCOMPARE(closeSpy.count(), 0);
}

void TstInstanceChannel::malformedInput_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("closes");
    QTest::addColumn<int>("raises");

    const int maxLength = InstanceServer::kMaxLineLength;
    const int maxLines = InstanceServer::kMaxLinesPerConnection;
    // Rows kept open end in "raise\n" so the test knows when all was read.
    QTest::newRow("unknown line") << QByteArray("hello\nraise\n") << false << 0 << 1;
    QTest::newRow("wrong case") << QByteArray("CLOSE\nRaise\nraise\n") << false << 0 << 1;
    QTest::newRow("trailing space") << QByteArray("close \nraise\n") << false << 0 << 1;
    QTest::newRow("embedded NUL") << QByteArray("clo\0se\nraise\n", 13) << false << 0 << 1;
    QTest::newRow("empty lines") << QByteArray("\n\nraise\n") << false << 0 << 1;
    QTest::newRow("longest allowed line") << QByteArray(maxLength, 'x') + "\nraise\n"
                                          << false << 0 << 1;
    QTest::newRow("line one byte too long") << QByteArray(maxLength + 1, 'x') + "\nraise\n"
                                            << true << 0 << 0;
    QTest::newRow("endless line") << QByteArray(256 * 1024, 'c') << true << 0 << 0;
    QTest::newRow("lines up to the limit")
        << QByteArray("close\n").repeated(maxLines - 1) + "raise\n"
        << false << maxLines - 1 << 1;
    QTest::newRow("one line too many")
        << QByteArray("raise\n").repeated(maxLines + 1) << true << 0 << maxLines;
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

    if (dropped)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dropped")));
    const auto socket = rawConnection(server.name());
    QVERIFY(socket);
    QSignalSpy gone(socket.get(), &QLocalSocket::disconnected);
    socket->write(bytes);

    if (dropped) {
        QVERIFY(gone.wait(kTimeoutMs));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(raiseSpy.count(), raises, kTimeoutMs);
        QTest::qWait(20);
        QCOMPARE(gone.count(), 0);
        QCOMPARE(socket->state(), QLocalSocket::ConnectedState);
    }
    QCOMPARE(closeSpy.count(), closes);
    QCOMPARE(raiseSpy.count(), raises);

    InstanceClient later(server.name());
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
    startServerProcess(player, name);
    QVERIFY(waitForLine(player, "listening"));

    InstanceServer here(name);
    QVERIFY(!here.listen());

    InstanceClient client(name);
    QVERIFY(client.connectToRunning());
    QVERIFY(client.send(InstanceMessage::Raise));
    QVERIFY(waitForLine(player, "raise"));
    QVERIFY(!client.waitForPeerGone(200));

    if (crash) {
        player.kill();
    } else {
        QVERIFY(client.send(InstanceMessage::Close));
        QVERIFY(waitForLine(player, "close"));
    }
    QVERIFY(client.waitForPeerGone(kTimeoutMs));
    QVERIFY(player.waitForFinished(kTimeoutMs));
    if (!crash) {
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
    }

    QVERIFY(here.listen());
    QProcess second;
    const auto stopSecond = qScopeGuard([&second] { stopProcess(second); });
    startServerProcess(second, name);
    QVERIFY(waitForLine(second, "taken"));
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], kServeArgument) == 0)
        return serve(argc, argv);
    QCoreApplication app(argc, argv);
    TstInstanceChannel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instance_channel.moc"
