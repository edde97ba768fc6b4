// The longest stall of a running player's event loop while a slow or
// unplayable source loads. The player (a copy of the binary given) runs on
// the session bus; a 10 ms timer here asks it for its playback status over
// D-Bus, which it answers from its event loop, and the worst lateness of an
// answer (time from the timer's due moment to the reply) is the stall. Each
// row opens one source through OpenUri and probes for `window_ms`; a last
// row asks for SIGTERM 1 s into a silent source's load and times the exit.
//
// Usage: bench_loadstall VELUMO_BINARY [WINDOW_MS]   (on a display, with a
// session bus: dbus-run-session)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.velumo");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");

// Waits while the event loop runs (sleeping between events), at most
// `msec`, until `done`; `wake`, when given, ends each nap early.
bool waitFor(const std::function<bool()>& done, int msec, QObject* wake = nullptr,
             const char* wakeSignal = nullptr) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        const qint64 left = msec - timer.elapsed();
        if (left <= 0)
            return false;
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(left, 5)), &loop, &QEventLoop::quit);
        if (wake)
            QObject::connect(wake, wakeSignal, &loop, SLOT(quit()));
        loop.exec();
    }
    return true;
}

void pause(int msec) {
    waitFor([] { return false; }, msec);
}

// Servers on 127.0.0.1: `silent` accepts and sends nothing; `stalling`
// sends an MP3 (a file) 8 s after the request.
class Servers : public QObject {
public:
    explicit Servers(const QByteArray& mp3) : m_mp3(mp3) {
        m_silent.listen(QHostAddress::LocalHost, 0);
        m_stalling.listen(QHostAddress::LocalHost, 0);
        connect(&m_silent, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_silent.nextPendingConnection())
                m_held.push_back(s);
        });
        connect(&m_stalling, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_stalling.nextPendingConnection()) {
                m_held.push_back(s);
                QTimer::singleShot(8000, s, [this, s] {
                    s->write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
                    s->write(m_mp3);
                });
            }
        });
    }
    QString silentUrl() const {
        return QStringLiteral("http://127.0.0.1:%1/radio").arg(m_silent.serverPort());
    }
    QString stallingUrl() const {
        return QStringLiteral("http://127.0.0.1:%1/radio.mp3").arg(m_stalling.serverPort());
    }

private:
    QByteArray m_mp3;
    QTcpServer m_silent;
    QTcpServer m_stalling;
    std::vector<QTcpSocket*> m_held;
};

bool writeText(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = ("#EXTM3U\n" + lines.join(QLatin1Char('\n')) + "\n").toUtf8();
    return file.write(text) == text.size() && file.flush();
}

// One running player in its own folder.
class Player {
public:
    explicit Player(const QString& binary) {
        const QString exe = m_dir.filePath(QStringLiteral("velumo"));
        QFile::copy(binary, exe);
        QDir(m_dir.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(exe, {});
    }
    ~Player() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool ready() {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        return waitFor([bus] { return bus && bus->isServiceRegistered(kService).value(); }, 30000);
    }
    QProcess& process() { return m_process; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

void openUri(const QString& path) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.mpris.MediaPlayer2.Player"),
        QStringLiteral("OpenUri"));
    call << QUrl::fromLocalFile(path).toString();
    // Not awaited: a player that loads while it answers would hold it.
    QDBusConnection::sessionBus().asyncCall(call, 30000);
}

// The worst lateness, in ms, of a reply to a status request issued every
// 10 ms, over `windowMs`.
qint64 probe(int windowMs) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
    QElapsedTimer clock;
    clock.start();
    qint64 worst = 0;
    qint64 due = 10;
    while (clock.elapsed() < windowMs) {
        const qint64 now = clock.elapsed();
        if (now < due) {
            pause(static_cast<int>(due - now));
            continue;
        }
        const QDBusPendingCall reply = QDBusConnection::sessionBus().asyncCall(ask, 30000);
        QDBusPendingCallWatcher watcher(reply);
        // The servers here keep running while the answer is awaited.
        const bool answered = waitFor([&reply] { return reply.isFinished(); }, 30000, &watcher,
                                      SIGNAL(finished(QDBusPendingCallWatcher*)));
        const qint64 late = clock.elapsed() - due;
        if (answered && !reply.isError())
            worst = std::max(worst, late);
        due = std::max(due + 10, clock.elapsed());
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_loadstall VELUMO_BINARY [WINDOW_MS]\n");
        return 2;
    }
    const QString binary = args.at(1);
    const int windowMs = args.size() > 2 ? args.at(2).toInt() : 12000;
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "no session bus (run through dbus-run-session)\n");
        return 2;
    }

    QTemporaryDir work;
    const QString mp3 = work.filePath(QStringLiteral("tone.mp3"));
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=20", mp3}) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    QFile mp3File(mp3);
    mp3File.open(QIODevice::ReadOnly);
    Servers servers(mp3File.readAll());

    const QString fifo = work.filePath(QStringLiteral("fifo.mp3"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    QStringList deadLocal;
    QStringList deadUrls;
    for (int i = 0; i < 10000; ++i) {
        deadLocal.append(work.filePath(QStringLiteral("gone/%1.mp3").arg(i)));
        deadUrls.append(QStringLiteral("http://127.0.0.1:1/%1.mp3").arg(i));
    }
    struct Row {
        const char* name;
        QString path;
    };
    const auto list = [&](const QString& name, const QStringList& lines) {
        const QString path = work.filePath(name);
        writeText(path, lines);
        return path;
    };
    const std::vector<Row> rows = {
        {"silent radio (.m3u8 entry)", list("silent.m3u8", {servers.silentUrl()})},
        {"radio stalling 8 s", list("stalling.m3u8", {servers.stallingUrl()})},
        {".m3u8 listing itself", list("self.m3u8", {"self.m3u8"})},
        {"two .m3u8 listing each other", list("ping.m3u8", {"pong.m3u8"})},
        {"FIFO through an .m3u8", list("fifo.m3u8", {fifo})},
        {"10,000 dead local entries", list("dead.m3u8", deadLocal)},
        {"10,000 dead URLs", list("deadurls.m3u8", deadUrls)},
    };
    list("pong.m3u8", {"ping.m3u8"});

    int rc = 0;
    for (const Row& row : rows) {
        Player player(binary);
        if (!player.ready()) {
            std::printf("%-32s no player on the bus\n", row.name);
            rc = 1;
            continue;
        }
        pause(1000);
        const qint64 idle = probe(500);
        openUri(row.path);
        const qint64 worst = probe(windowMs);
        std::printf("%-32s worst_lateness_ms=%lld (idle %lld)\n", row.name,
                    static_cast<long long>(worst), static_cast<long long>(idle));
        std::fflush(stdout);
    }

    {
        Player player(binary);
        if (player.ready()) {
            pause(1000);
            openUri(rows.front().path);
            pause(1000);
            QElapsedTimer sinceSignal;
            sinceSignal.start();
            ::kill(static_cast<pid_t>(player.process().processId()), SIGTERM);
            const bool ended = player.process().waitForFinished(30000);
            std::printf("%-32s exit_after_sigterm_ms=%lld%s\n", "SIGTERM during a silent load",
                        static_cast<long long>(sinceSignal.elapsed()), ended ? "" : " (not ended)");
        } else {
            rc = 1;
        }
    }
    return rc;
}
